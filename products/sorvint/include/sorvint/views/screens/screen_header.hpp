#pragma once
// Small widgets the effect screens and the rack share: the chain overview
// header ("Vocal Chain" and its count of active modules), the header row of
// an effect-screen card with its selector chips, and the description of the
// polish strip's macros. Immediate mode: nothing is kept between frames.
//
// [editor-thread, inside a pass] for the widgets; the builders are pure.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kavri/color.hpp"
#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"

namespace sorvint {

// The title at up to 15 points, shrinking with the width down to 11, and
// "{active} of {total} active" or, when that does not fit, "{active}/{total}".
void modules_overview_panel(kavri::KitContext& kit, std::string_view title, std::size_t active, std::size_t total);

struct SelectorChip {
    std::string text;
    std::optional<std::string> hover_text;
    bool selected = false;
};

// Which chip of a header row was clicked this frame.
struct ChipClick {
    bool clicked = false;
    std::size_t index = 0;
};

struct ScreenHeaderRow {
    kavri::IconId icon = kavri::kNoIcon;
    std::string title;
    std::optional<std::string> badge;
    std::optional<std::string> subtitle;  // shown only in a header wider than 360 points
    kavri::Color accent;
    std::vector<SelectorChip> chips;  // read left to right at the row's right end
};

// One chip at the cursor; true for a primary click or an accessibility activation.
bool show_selector_chip(kavri::KitContext& kit, const SelectorChip& chip, kavri::Color accent);

// The row inside the caller's horizontal layout, `width` points wide; a
// clicked chip is written into `click`.
void show_screen_header_row(kavri::KitContext& kit, const ScreenHeaderRow& row, float width, ChipClick& click);

// The polish strip's macros for the studio kit's macro strip.
struct MacroItem {
    std::string label;
    float value = 0.0f;             // 0..1
    float default_position = 0.5f;  // 0..1
};
struct MacroStripDescription {
    std::vector<MacroItem> items;
    float amount = 0.0f;      // the master amount, 0..1
    float width = 220.0f;     // points, 120..320
    float height = 72.0f;     // points, 48..110
    float dial_size = 36.0f;  // points, 28..48
};

// The value clamped to 0..1 (not finite: 0), default position 0.5.
MacroItem macro_item(std::string label, float value);
// Each ignores a non-finite value and clamps: the default position to 0..1,
// the amount to 0..1, the size to 120..320 by 48..110 (both finite or both
// ignored), the dial size to 28..48.
MacroItem macro_item_default(MacroItem item, float position);
MacroStripDescription macro_strip_amount(MacroStripDescription strip, float amount);
MacroStripDescription macro_strip_size(MacroStripDescription strip, float width, float height);
MacroStripDescription macro_strip_dial_size(MacroStripDescription strip, float size);

}  // namespace sorvint
