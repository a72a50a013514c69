#pragma once
// The kit's drop-down choice: a trigger showing the chosen option (or a
// placeholder) with a chevron, and a popup below it listing the options in a
// scroll area, optionally under a filter field. A click or Enter on a row,
// and Up or Down anywhere in the popup, write the caller's selection; a
// choice, Escape or a press outside closes the popup.
//
// Ids under the select's id: "popup" (the popup window, with "search" for
// its filter field and "options-scroll" for the list), "hover" (the
// trigger's hover transition).
//
// [UI thread]

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavri/buttons.hpp"
#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/response.hpp"
#include "kavri/theme.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

struct SelectOption {
    std::optional<std::string_view> description;  // a second line under the label
    std::string_view label;
    IconId icon = kNoIcon;
    bool enabled = true;
};

// The key of the chosen option (its index in the caller's list), if any.
using SelectSelection = std::optional<std::uint64_t>;

// The caller's filter text and its texts; absent texts read as the kit's
// "search.placeholder", "select.empty" and "search.clear".
struct SelectFilter {
    std::string* text = nullptr;
    std::optional<std::string_view> hint;
    std::optional<std::string_view> empty_text;  // shown when no option passes
    std::optional<std::string_view> clear_label;
};

struct Select {
    std::optional<float> width;        // the trigger's preferred width; unset 180, NaN the available width
    std::optional<float> popup_width;  // unset: max(trigger width, 220)
    std::string_view id;               // salt combined with ImGui's id stack
    std::optional<std::string_view> placeholder;  // unset: the kit's "select.prompt"
    std::optional<SelectFilter> filter;
    ButtonSize size = ButtonSize::Auto;
    IconId icon = kNoIcon;  // shown without a selection, and for an option without an icon
};

// `width` = max(w, 72) for a finite w; otherwise unchanged.
Select select_with_width(Select select, float w);
// `popup_width` = max(w, 140) for a finite w; otherwise unchanged.
Select select_with_popup_width(Select select, float w);

// One option as the popup lists it.
struct SelectRow {
    std::uint64_t key = 0;
    const SelectOption* option = nullptr;
};

// The trigger's response, `changed` when an option was chosen in this frame.
KitResponse show_select_popup(const Select& select, SelectSelection& selection, std::span<const SelectOption> options);

struct TriggerLook {
    Rect rect;
    KitId id;
    std::uint8_t radius = 5;
    float label_size = 12.0f;
    bool open = false;
    bool hovered = false;
    bool focused = false;
    bool has_selection = false;
    IconId icon = kNoIcon;
    std::string_view label;
};
void paint_select_trigger(KitContext& context, const Painter& painter, const ThemePalette& palette,
                          const TriggerLook& look);

struct OptionResult {
    bool clicked = false;
    bool changed = false;
};

// One 28-point row (40 with a description) at the cursor.
OptionResult show_select_option(KitContext& context, const SelectRow& row, SelectSelection& selection,
                                const ThemePalette& palette);

// The rows one under the other, 2 points apart.
OptionResult show_select_option_rows(KitContext& context, std::span<const SelectRow> rows, SelectSelection& selection,
                                     const ThemePalette& palette);

// The rows in a scroll area ("options-scroll" under `parent`) at most 256
// high; `reveal_selection` scrolls the selected row into view (to the top
// when it is not listed).
OptionResult show_select_options(KitContext& context, KitId parent, std::span<const SelectRow> rows,
                                 SelectSelection& selection, const ThemePalette& palette,
                                 bool reveal_selection = false);

// Up and Down (no modifiers) step the selection over the enabled rows,
// wrapping; without a selection in the list Down takes the first and Up the
// last. The key is consumed; true when the selection changed.
bool select_option_keys(KitContext& context, std::span<const SelectRow> rows, SelectSelection& selection);

// The popup look of a select: the menu popup style with an inner margin of
// 5, the raised fill and the level-2 elevation shadow.
std::shared_ptr<const ThemeStyle> select_popup_style(const KitContext& context, const ThemePalette& palette);

// Runs `body` inside a region carrying the select popup's scoped theme;
// returns its chosen flag.
template <class Body>
bool show_select_options_scoped(KitContext& context, const ThemePalette& palette, Body&& body) {
    return scoped_theme(context, palette, select_popup_style(context, palette), std::forward<Body>(body));
}

// Options for a select over `texts`: {label, detail} first, then one per
// text. The options borrow the strings.
std::vector<SelectOption> build_select_options(std::string_view label, std::optional<std::string_view> detail,
                                               std::span<const std::string> texts);
// The 1-based position of the first text equal to `value`; 0 when none is.
std::uint64_t find_option_index(std::span<const std::string> texts, std::string_view value);

}  // namespace kavri
