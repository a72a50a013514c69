#pragma once
// The kit's link: a label at 11 points that opens an https address, shared
// by the about sheet's footer and the about links line.

#include <string_view>

#include "kavri/color.hpp"
#include "kavri/dialogs/about_pieces.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri/widget_interaction.hpp"

namespace kavri::detail {

inline constexpr float kKitLinkMinHeight = 18.0f;

// The label under `ids` in `rest`, blending to the accent text while
// hovered and underlined then; a click hands `url` to `launch` only when it
// is an https address, any other address shows the link disabled.
KitResponse show_kit_link(KitContext& context, const ThemePalette& palette, const WidgetIds& ids,
                          std::string_view label, std::string_view url, Color rest, const LinkLauncher& launch);

}  // namespace kavri::detail
