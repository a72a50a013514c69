#pragma once
// Captions of control rows: a control's caption with its reset button, a
// caption with trailing contents at the row's right end, the header row of
// an inspector control (dot or chip by mode) and a section caption with a
// rule after it.
//
// [UI thread, inside a pass]

#include <cstdint>
#include <functional>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

// One control's caption, as its control row describes it.
struct ControlCaption {
    std::string_view caption;
    bool changed = false;  // the value differs from its default
    std::string_view reset_hint;
    Color caption_color;
    Color reset_color;  // the reset icon, not hovered
    Color hover_fill;   // the hovered reset button's fill, taken at 0.22
    Color highlight;    // a changed control's caption and the hovered reset icon
    IconId reset_icon = 93;
};

// Left to right at 5 points apart, vertically centred on each other: when
// changed, a 16 x 16 reset button (hover fill radius 4, the icon shrunk by
// 2.5, reported as a button named by `reset_hint`), then the caption at 11
// points. A click or keyboard activation of the button sets `reset_request`.
void show_control_caption(KitContext& context, const ControlCaption& caption, bool& reset_request);

// The caption at 11.5 points, then `trailing` with its right edge at the
// row's right end, vertically centred on a row `height` high. `id` keys the
// trailing contents' size between passes.
void show_caption_with_trailing(KitContext& context, std::string_view id, std::string_view caption, Color color,
                                float height, const std::function<void()>& trailing);

// The header row of an inspector control.
struct InspectorRowHeader {
    std::string_view id;  // keys the parts placed by their size in the last pass
    std::string_view caption;
    std::uint8_t mode = 2;  // 1: a dot and the first caption colour; 0: a chip; else neither
    Color first_caption;
    Color second_caption;
    Color dot;
    float height = 18.0f;
};

// A row `height` high, items 5 apart and vertically centred: in mode 1 a
// 6 x 12 cell with a dot of radius 2.8; the caption at 11.5 points; in mode
// 0 a chip (the palette's surface, radius 4, 4 points either side of `chip`
// and 2 above and below it); then `trailing`'s control caption with its
// right edge at the row's end. Sets `reset_request` as the control caption
// does.
void show_inspector_row_header(KitContext& context, const InspectorRowHeader& row, const ThemePalette& palette,
                               const std::function<void()>& chip, const ControlCaption& trailing, bool& reset_request);

// The caption at 10.5 points, then, when more than 16 points are left in the
// row, a 1-point rule from 6 points after it to the row's end at its middle,
// in `rule` with its channels at 0.75.
void show_section_caption(std::string_view caption, Color caption_color, Color rule);

}  // namespace kavri
