#pragma once
// Two pieces of a hosted window's title bar: its label and its group of
// controls. The controls themselves are the chrome's buttons, handed in.
//
// [UI thread]

#include <cstdint>
#include <functional>
#include <string_view>

namespace kavri {

// A single unwrapped label at the cursor in the style's text colour, no
// wider than the current item width; a longer text is cut with "…".
void show_hosted_window_label(std::string_view text);

struct HostedControlFlags {
    bool close = false;
    bool second = false;
    bool third = false;
};

// Each control draws itself at the cursor and returns true when pressed
// (the third: when it changed).
struct HostedControls {
    std::function<bool()> close;   // icon 76
    std::function<bool()> second;  // icon 23
    std::function<bool()> third;
    std::uint8_t third_state = 0;  // 2: the third control is hidden
};

// The group at the cursor, items 4 points apart: close, second and, unless
// hidden, 2 more points and the third. Returns which were pressed.
HostedControlFlags show_hosted_window_controls(const HostedControls& controls);

}  // namespace kavri
