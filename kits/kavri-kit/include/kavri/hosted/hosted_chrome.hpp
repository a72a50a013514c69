#pragma once
// The hosted window's own chrome: its title bar (badge, title, subtitle
// pill, bypass status chip, reset-size and close buttons), the placeholder
// body shown until the editor is attached, and the frame with its grip.
//
// [UI thread, inside a pass]

#include <cstdint>
#include <string_view>

#include "kavri/hosted/hosted_window.hpp"
#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

// The hosted insert's bypass state: 0 active, 1 bypassed, 2 none (no chip).
inline constexpr std::uint8_t kBypassActive = 0;
inline constexpr std::uint8_t kBypassBypassed = 1;
inline constexpr std::uint8_t kBypassNone = 2;

inline constexpr float kHostedTitleBarHeight = 38.0f;

// What the title bar saw in one pass.
struct HostedTitleBarResult {
    bool close_clicked = false;
    bool bypass_toggle_clicked = false;
    bool reset_requested = false;
};

// A 24 × 24 icon button at the cursor with `tooltip`; true on a primary click.
bool show_chrome_icon_button(KitContext& context, const ThemePalette& palette, IconId icon, std::string_view tooltip,
                             bool danger);

// The "ACTIVE" / "BYPASSED" chip at the cursor; true when clicked.
bool show_chrome_status_chip(KitContext& context, const ThemePalette& palette, std::uint8_t bypass,
                             const HostedChromeTexts& texts);

// The subtitle pill's width for a text `text_width` wide: 14 more, within 28..200.
float hosted_subtitle_pill_width(float text_width);

// The title bar at the cursor, 38 high across the available width. A double
// click on it asks for the default size.
HostedTitleBarResult paint_window_chrome_controls(KitContext& context, const ThemePalette& palette, IconId icon,
                                                  std::string_view title, std::string_view subtitle,
                                                  std::uint8_t bypass, const HostedChromeTexts& texts);

// The body until the editor is attached: the window colour, a sweep line
// along the top (not under reduced motion, nor for a body 60 wide or less;
// it asks for the next pass), a badge with `icon` and `caption` below it.
// True when the sweep line was drawn.
bool paint_hosted_placeholder(KitContext& context, const Painter& painter, const Rect& body, CornerRadius radius,
                              const ThemePalette& palette, IconId icon, std::string_view caption);

// The window's outlines over its contents and the resize grip's three lines.
void paint_hosted_window_frame(const Painter& painter, const Rect& window, const ThemePalette& palette);

}  // namespace kavri
