#pragma once
// A large clickable row of the dialogs: an icon badge, a title, an optional
// subtitle and a chevron that slides on hover. The hover progress lives under
// the tile's id salted with "dk-hover".
//
// [UI thread]

#include <optional>
#include <string>

#include "kavri/icons.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

struct ActionTileSpec {
    std::string title;
    std::optional<std::string> subtitle;
    IconId icon = kNoIcon;
    bool emphasised = false;  // an accent icon badge
};

// A `width` × 56 tile at the cursor; true in the frame it is clicked or
// activated from the keyboard.
bool show_action_tile(const ThemePalette& palette, KitId id, const ActionTileSpec& spec, float width);

}  // namespace kavri
