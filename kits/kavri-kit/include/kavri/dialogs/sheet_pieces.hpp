#pragma once
// The small pieces the kit's sheets draw inside their own layouts: header
// texts and buttons, the confirm dialog's header, buttons and body steps,
// its status badge and the sheets' card frame. Each lays out at the cursor
// of the current window.
//
// [UI thread]

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "kavri/buttons.hpp"
#include "kavri/color.hpp"
#include "kavri/icons.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri/tone.hpp"

namespace kavri {

// A block exactly `width` wide: the title at 15.5 points in `title_color`,
// wrapped, then 2 points below the subtitle at 12 points in
// `subtitle_color`, when given. Returns the block.
Rect show_sheet_header_texts(float width, std::string_view title, std::optional<std::string_view> subtitle,
                             Color title_color, Color subtitle_color);

// The dialog close button (icon 76, named `label`); a click sets
// `close_requested` (never clears it, so several controls combine).
void show_sheet_close_control(std::string_view label, bool& close_requested);

// An icon button with `icon` at `size`, named `label`; a click sets `flag`.
void show_sheet_header_button(IconId icon, IconButtonSize size, std::string_view label, bool& flag);

// The icon in an 18 × 18 square in `color`; then, when `close_label` is
// given, the close control on the same row.
void show_sheet_title_icon(IconId icon, Color color, std::optional<std::string_view> close_label,
                           bool& close_requested);

// The confirm dialog's header: a 42-point badge with `icon` and `tone`, then
// 14 points to its right the text column the dialog draws.
void show_confirm_header(const ThemePalette& palette, IconId icon, Tone tone, const std::function<void()>& text_column);

// Two small buttons 8 points apart; returns 2 when the first was clicked, 3
// for the second, else 0.
std::uint8_t show_confirm_buttons(std::string_view first_label, std::string_view second_label);

// The confirm body: vertical item spacing `spacing` and a column exactly
// `width` wide, in which the dialog's fields are drawn by `fields`.
void show_confirm_body(float spacing, float width, const std::function<void()>& fields);

// The status badge with `text` in `tone`.
void show_dialog_status_badge(std::string_view text, Tone tone);

// The card of a sheet: a frame without margins filled with the raised
// colour, corners 12, no outline, holding `column`. Returns the card. One
// instance each for the startup, about and shortcuts sheets.
Rect show_sheet_body_frame(const ThemePalette& palette, float width, const std::function<void()>& column);

}  // namespace kavri
