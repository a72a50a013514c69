#pragma once
// One line of text as a layout item at the cursor of the current window.
//
// [UI thread]

#include <string_view>

#include "kavri/color.hpp"
#include "kavri/shapes.hpp"
#include "kavri/text_layout.hpp"

namespace app::views {

// Takes the text's size from the layout and paints it; returns the item's rectangle.
kavri::Rect show_text_line(std::string_view text, kavri::TextFont font, kavri::Color color);

}  // namespace app::views
