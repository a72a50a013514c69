#pragma once
// The text columns of the start-up stage: the stage's heading block and the
// hero's text column. (The title block of sheet headers and notice rows is
// show_sheet_header_texts, sheet_pieces.hpp.)
//
// [UI thread]

#include <functional>
#include <optional>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/shapes.hpp"

namespace kavri {

// A block exactly `width` wide at the cursor: the heading at 16.5 points in
// `heading_color`, wrapped, then 5 points below the line at 12.5 points in
// `line_color`, when given. Returns the block.
Rect show_stage_text_block(float width, std::string_view heading, std::optional<std::string_view> line,
                           Color heading_color, Color line_color);

// The hero's column exactly `width` wide at the cursor, items 4 points
// apart: `first_part` (the hero's own texts), then the note at 12.5 points
// in `note_color`, wrapped, when given. Returns the column.
Rect show_startup_hero_text_column(float width, const std::function<void()>& first_part,
                                   std::optional<std::string_view> note, Color note_color);

}  // namespace kavri
