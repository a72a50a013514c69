#include "kavri/input_event.hpp"

#include <algorithm>

namespace kavri {

namespace {

bool plain_press(const InputEvent& e, Key key) {
    const auto* k = std::get_if<KeyEvent>(&e);
    return k != nullptr && k->pressed && k->key == key && !any(k->modifiers & (Modifiers::Ctrl | Modifiers::Command));
}

}  // namespace

bool InputEventList::key_pressed(Key key) const {
    return std::any_of(events_.begin(), events_.end(), [key](const InputEvent& e) { return plain_press(e, key); });
}

bool InputEventList::consume_key(Key key) {
    const auto it = std::find_if(events_.begin(), events_.end(), [key](const InputEvent& e) { return plain_press(e, key); });
    if (it == events_.end()) {
        return false;
    }
    events_.erase(it);
    return true;
}

bool InputEventList::consume_key_with(Key key, Modifiers modifiers) {
    const auto it = std::find_if(events_.begin(), events_.end(), [&](const InputEvent& e) {
        const auto* k = std::get_if<KeyEvent>(&e);
        return k != nullptr && k->pressed && k->key == key && k->modifiers == modifiers;
    });
    if (it == events_.end()) {
        return false;
    }
    events_.erase(it);
    return true;
}

float wheel_points(float delta, WheelUnit unit) {
    switch (unit) {
        case WheelUnit::Line: return delta * kWheelStepPoints;
        case WheelUnit::Point: return delta;
        case WheelUnit::Page: return delta * kWheelStepPoints * 10.0f;
    }
    return delta;
}

}  // namespace kavri
