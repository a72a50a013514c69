#pragma once
// Text wrapped at word boundaries into lines of a given width, for the
// cards' titles and bodies.

#include <optional>
#include <string_view>
#include <vector>

#include "kavri/shapes.hpp"
#include "kavri/text_layout.hpp"

namespace kavri::detail {

// The lines of `text`, each at most `width` wide unless a single word is
// wider; none for an empty text.
std::vector<LaidOutText> layout_wrapped_text(const Painter& painter, std::string_view text, TextFont font, float width);

// The lines laid out at the cursor in a block `width` wide (each line at
// least the font size high), painted in `color`; returns the block.
Rect show_wrapped_text(std::string_view text, TextFont font, float width, Color color);

// One text of a block: its font and colour.
struct TextBlockLine {
    std::string_view text;
    TextFont font;
    Color color;
};

// A column exactly `width` wide (at least 1) at the cursor: `first` wrapped,
// then `spacing` points below it `second_text` wrapped in `second_font` and
// `second_color`, when given; the colours follow the style's alpha. Returns
// the block.
Rect show_text_block(float width, float spacing, const TextBlockLine& first,
                     std::optional<std::string_view> second_text, TextFont second_font, Color second_color);

}  // namespace kavri::detail
