#pragma once
// A popup opened and closed by a button: it stands under the button's
// rectangle, is at least `min_width` wide, at most as tall as the window
// below the button (its body scrolls when longer) and runs `body` while open.
//
// [UI thread]

#include <functional>
#include <string_view>

#include "kavri/response.hpp"

namespace app::views {

// `button` is this frame's response of the opening button: its click opens
// the popup, or closes it when open. The popup is `min_width` to `max_width`
// wide. Returns whether the popup is open after the frame.
bool show_button_popover(std::string_view id, const kavri::KitResponse& button, float min_width,
                         const std::function<void()>& body, float max_width = 10000.0f);

// Closes the popup `body` runs in.
void close_current_popover();

}  // namespace app::views
