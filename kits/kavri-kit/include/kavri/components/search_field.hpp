#pragma once
// The kit's single-line search field: a search icon, the caller's text with
// a placeholder, a clear button while there is text, an optional shortcut
// key cap, and a focus glow. Escape clears the text, a second Escape gives
// up the focus; during an input-method composition Escape is left to it.
//
// Ids under the field's id: "input" (with "ime-composition" under it),
// "edit", "clear", "lead" and "focus" (the focus transition).
//
// [UI thread]

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kavri/buttons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"

namespace kavri {

struct SearchField {
    std::optional<float> width;  // preferred width, points; unset: 280
    std::string_view id;         // salt combined with ImGui's id stack
    std::string* text = nullptr;  // the caller's text; null draws nothing
    std::string_view hint;        // shown while the text is empty
    std::string_view clear_label;  // the clear button's hover text and accessible name
    std::optional<std::string_view> accessible_name;  // absent: the hint
    std::optional<std::string_view> shortcut_hint;    // a key cap at the field's end
    ButtonSize size = ButtonSize::Auto;
};

// Height, text size and corner radius of a size class, points.
struct SearchFieldMetrics {
    float height = 24.0f;
    float text_size = 12.0f;
    std::uint8_t radius = 5;
};
SearchFieldMetrics search_field_metrics(ButtonSize size, bool large_controls);

struct SearchFieldResponse {
    KitResponse response;  // the editor's
    bool changed = false;  // typing, the clear button or Escape changed the text
    bool focused = false;  // the editor holds the keyboard focus
};

SearchFieldResponse show_search_field(const SearchField& field);

// Empties `text` and drops the editor's cursor and selection, so that the
// field under `input` starts afresh.
void clear_search_text(KitContext& context, KitId input, std::string& text);

// Whether an input-method composition runs in the field whose "input" id is
// `input`; absent when nothing was ever recorded.
std::optional<bool> read_ime_composition(const KitContext& context, KitId input);

// Reports the field `id` to accessibility as a text input named `name`, with
// the editor's rect, value and enabled state.
void describe_search_field(KitContext& context, KitId id, std::string_view name, const KitResponse& editor,
                           std::string_view value);

}  // namespace kavri
