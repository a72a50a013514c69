#pragma once
// The current notice as a chip: its dot, its text and a close button.
//
// [UI thread]

#include <string_view>

#include "app/state/app_action.hpp"
#include "kavri/color.hpp"
#include "kavri/i18n/text_catalog.hpp"

namespace app::views {

// Across the available width, 8 apart: an 8 x 18 cell with the dot (each
// channel of `dot` times `opacity`), the text at 12.5 points from the
// cell's first line on, wrapped before the close button and cut to
// kNoticeMaxLines lines with "…", and the close button on the first line,
// faded by `opacity` like the dot, queuing DismissNotice. The chip is as
// high as the cell or the text, the button hanging over it. Returns whether
// the text was cut.
bool show_notice_chip(kavri::Color dot, float opacity, std::string_view text, kavri::Color text_color,
                      const kavri::TextCatalog& texts, AppActionList& actions);

// show_notice_chip in a horizontal row of its own, as the status area holds it.
bool show_notice_chip_row(kavri::Color dot, float opacity, std::string_view text, kavri::Color text_color,
                          const kavri::TextCatalog& texts, AppActionList& actions);

}  // namespace app::views
