#pragma once
// The body inside the select's popup: the optional filter field, the
// filtered option list or the no-match text.

#include <span>
#include <string_view>

#include "kavri/components/select.hpp"
#include "kavri/kit_context.hpp"

namespace kavri::detail {

// The filter's texts with the kit's defaults in the active language.
struct SelectTexts {
    std::string_view hint;
    std::string_view empty;
    std::string_view clear;
};
SelectTexts select_texts(const KitContext& context, const SelectFilter* filter);

// Whether `option` passes `query`: every space-separated word of it occurs
// in the label or the description, ASCII letters compared without case.
bool passes_select_filter(const SelectOption& option, std::string_view query);

struct SelectBodyResult {
    bool changed = false;  // the selection changed (keys or a click)
    bool chosen = false;   // a row was clicked: the popup closes
};

// Runs inside the open popup `popup`; `opening` on its first frame, when the
// filter field takes the keyboard focus.
SelectBodyResult show_select_popup_body(KitContext& context, KitId popup, float popup_width, const SelectFilter* filter,
                                        std::span<const SelectOption> options, SelectSelection& selection,
                                        const ThemePalette& palette, bool opening);

}  // namespace kavri::detail
