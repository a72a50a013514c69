#pragma once
// One-line text: laid out in a kit font, measured, shortened with a "…" at
// its end or its front to fit a slot, and painted in one colour.
//
// [UI thread]

#include <span>
#include <string>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/font_table.hpp"
#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"

namespace kavri {

struct TextFont {
    FontFamily family = FontFamily::Proportional;
    float size = 13.0f;  // points
};

// A text laid out on one line without wrapping; width and height in points.
struct LaidOutText {
    std::string text;
    TextFont font;
    float width = 0.0f;
    float height = 0.0f;
};

struct ElidedText {
    LaidOutText text;
    bool elided = false;
};

LaidOutText layout_plain_text(const Painter& painter, std::string_view text, TextFont font);
float measure_text_width(const Painter& painter, std::string_view text, TextFont font);

// The whole text when it is at most `max_width` + 0.5 wide, else the longest
// prefix of whole characters (Unicode scalar values) followed by "…" that
// fits, else "…" alone.
ElidedText layout_elided_text(const Painter& painter, std::string_view text, TextFont font, float max_width);

// The whole text when it is at most `max_width` + 0.5 wide, else "…"
// followed by the longest suffix of whole characters that fits `max_width`,
// else "…" alone.
ElidedText layout_front_elided_text(const Painter& painter, std::string_view text, TextFont font, float max_width);

// The width of `labels` laid out as one row of menu titles: each label's
// width in the button face at 14 points, 7 points of room on either side
// of each, 1 point between neighbours; 0 for no label.
float measure_label_row_width(const Painter& painter, std::span<const std::string_view> labels);

// Paints `text` with its top-left corner at (x, y), all of it in `color`.
void paint_text_galley(const Painter& painter, float x, float y, const LaidOutText& text, Color color);

// `text` wrapped at word boundaries into a block `width` wide at the cursor
// of the current window, in `color`; returns the block. [inside a pass]
Rect show_wrapped_label(std::string_view text, TextFont font, float width, Color color);

}  // namespace kavri
