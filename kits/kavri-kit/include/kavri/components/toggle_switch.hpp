#pragma once
// An on/off switch: a 32 × 18 track with a sliding knob, optionally followed
// by a label. A click or Enter/Space on the focused switch flips the
// caller's boolean in place. Kept in UI memory: the "checked" (0.16 s) and
// "hover" (0.1 s) transitions under the switch's id.
//
// [UI thread]

#include <string_view>

#include "kavri/buttons.hpp"
#include "kavri/response.hpp"

namespace kavri {

struct ToggleSwitch {
    std::string_view label;    // borrowed; also the id salt
    bool* value = nullptr;     // the caller's value; null draws an inert switch
    ButtonSize size = ButtonSize::Auto;
    bool show_label = true;    // drawn only when set and the label is not empty
};

// Heights 24 / 28 / 34 points (Auto: 28 with large controls, else 24) and
// the label's size, points.
struct ToggleMetrics {
    float height = 24.0f;
    float label_size = 12.0f;
};
ToggleMetrics toggle_switch_metrics(ButtonSize size, bool large_controls);

struct ToggleResponse {
    KitResponse response;
    bool changed = false;  // the value flipped in this frame
};

// Lays the switch out at the cursor: label width + 49 wide with a shown
// label, else 38; reports a checkbox with the label and state to accessibility.
ToggleResponse show_toggle_switch(const ToggleSwitch& toggle);

}  // namespace kavri
