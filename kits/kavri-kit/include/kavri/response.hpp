#pragma once
// What an interactive kit widget reports about itself for one frame.

#include <optional>

#include "kavri/kit_id.hpp"
#include "kavri/shapes.hpp"

namespace kavri {

struct KitResponse {
    KitId id;
    Rect rect;
    bool hovered = false;
    bool held = false;              // the primary button is down on the widget
    bool clicked = false;           // primary click released this frame, or Enter/Space while focused
    bool simulated_click = false;   // the click came from the keyboard
    bool focused = false;
    bool enabled = true;
    std::optional<Point> pointer;   // pointer position at the time of the response
    bool changed = false;           // the widget wrote the value it edits in this frame
    // An edit gesture of a value control began or ended in this frame: a
    // drag, a wheel burst or a typed value (which begins and ends at once).
    bool edit_started = false;
    bool edit_ended = false;
};

}  // namespace kavri
