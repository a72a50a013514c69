#pragma once
// The row inside a kit surface frame: the tone chip, the title block and the
// close button.
//
// [UI thread]

#include <optional>
#include <string_view>

#include "kavri/icons.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri/tone.hpp"

namespace kavri {

struct Notice {
    Tone tone = Tone::None;  // None: no chip
    IconId icon = kNoIcon;   // the chip's icon; kNoIcon: the tone's default icon
    std::string_view title;
    std::optional<std::string_view> subtitle;
    bool closable = false;
    std::string_view close_label;  // the close button's hover text and accessible name
};

// The title block's width in a frame whose content is `width` wide, at item
// spacing `spacing`: the row (width - 36) less the close button (30 +
// spacing) when closable and the chip (44 + 2 × spacing) when toned; at
// least 32.
float notice_title_width(float width, float spacing, bool closable, bool toned);

// The row for content width `width` (the row itself max(width - 36, 40)
// wide) at the cursor; the close button sets `dismissed` when clicked (and
// never clears it). Returns the title block.
Rect show_notice_row(const ThemePalette& palette, float width, const Notice& notice, bool& dismissed);

}  // namespace kavri
