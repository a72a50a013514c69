#pragma once
// The small labels and drawing pieces the status bar and the workspace
// share: the transport's time text, signed numbers, a separator row, a
// section heading.
//
// [UI thread] for the drawing functions.

#include <cstdint>
#include <string>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/ui_language.hpp"

namespace app::views {

// "MM:SS.ss" of max(seconds, 0) (NaN as 0); the minutes at least two
// digits, limited to 4294967295; 65.25 gives "01:05.25".
std::string format_minutes_seconds(double seconds);

// `value` with its sign and `decimals` decimals ("+1.50", "-0.25"); a value
// that rounds to zero, negative or NaN, reads "+0.00", never "-0.00".
std::string signed_number_text(double value, int decimals);

// A row as wide as the available width (at least 1) and 1 high, filled with `color`.
void paint_row_separator(kavri::Color color);

// 4 points of space, a row with `text` at 10.5 points in `heading` and,
// when more than 16 points remain, a 1-point rule in `rule` from 6 points
// after the text to the right edge at the text's centre, then 2 points.
void show_section_heading(std::string_view text, kavri::Color heading, kavri::Color rule);

}  // namespace app::views
