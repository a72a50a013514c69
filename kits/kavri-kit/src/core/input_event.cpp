/*
 * Queries and consumes the input events of a pass. Handlers share one ordered list: a peek leaves
 * an event for others, while a consume erases it, so whoever asks first gets it. Pointer queries
 * only read, scanning forwards for presses and backwards for releases and moves.
 */
#include "kavri/input_event.hpp"

#include <algorithm>

namespace kavri {

namespace {

constexpr Modifiers kCommandKeys = Modifiers::Ctrl | Modifiers::Command;

// Only the pressed edge counts. Modifiers outside `blocking` are tolerated, so with kCommandKeys a
// Shift+Enter still matches Enter but Ctrl+Enter does not.
bool press_without(const InputEvent& e, Key key, Modifiers blocking) {
    const auto* k = std::get_if<KeyEvent>(&e);
    return k != nullptr && k->pressed && k->key == key && !any(k->modifiers & blocking);
}

}  // namespace

// Out of line: inlined where the alternative is known, GCC 12 takes the
// variant's move for a read of strings it never initialised.
void InputEventList::push(InputEvent event) { events_.push_back(std::move(event)); }

bool InputEventList::key_pressed(Key key) const {
    return std::any_of(events_.begin(), events_.end(),
                       [key](const InputEvent& e) { return press_without(e, key, kCommandKeys); });
}

bool InputEventList::consume_key(Key key) { return consume_key_without(key, kCommandKeys); }

// Takes the first matching press alone; a second press of the same key in the list stays for the
// next call.
bool InputEventList::consume_key_without(Key key, Modifiers blocking) {
    const auto it = std::find_if(events_.begin(), events_.end(),
                                 [&](const InputEvent& e) { return press_without(e, key, blocking); });
    if (it == events_.end()) {
        return false;
    }
    events_.erase(it);
    return true;
}

InputEventList::WheelTravel InputEventList::consume_wheel() {
    float vertical = 0.0f;
    float horizontal = 0.0f;
    Modifiers modifiers = Modifiers::None;
    // Each wheel event is removed whatever its axis, so a caller that uses only the vertical
    // travel still swallows the horizontal one.
    std::erase_if(events_, [&](const InputEvent& e) {
        const auto* wheel = std::get_if<WheelEvent>(&e);
        if (wheel == nullptr) return false;
        vertical += wheel_points(wheel->dy, wheel->unit) / kWheelStepPoints;
        horizontal += wheel_points(wheel->dx, wheel->unit) / kWheelStepPoints;
        modifiers = modifiers | wheel->modifiers;
        return true;
    });
    // Travel is in wheel steps, since the division cancels kWheelStepPoints: two events of 1 and 2
    // lines give 3. Horizontal travel is reported only when the vertical sum is exactly zero,
    // which includes opposite turns that cancel.
    return {vertical != 0.0f ? vertical : horizontal, modifiers};
}

// Unlike consume_key_without, the modifiers must match exactly: asking for Ctrl does not take a
// Ctrl+Shift press.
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

namespace {

std::optional<Point> first_press(const std::vector<InputEvent>& events, PointerButton button, std::uint8_t min_clicks) {
    for (const InputEvent& e : events) {
        const auto* b = std::get_if<ButtonEvent>(&e);
        // The click count is a minimum, so a triple click also answers double_press_position, and
        // a double click also answers press_position.
        if (b != nullptr && b->pressed && b->button == button && b->clicks >= min_clicks) {
            return Point{b->x, b->y};
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Point> InputEventList::press_position(PointerButton button) const {
    return first_press(events_, button, 1);
}

std::optional<Point> InputEventList::double_press_position(PointerButton button) const {
    return first_press(events_, button, 2);
}

// Searches from the back, so after several releases in one pass the latest position wins.
std::optional<Point> InputEventList::release_position(PointerButton button) const {
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
        const auto* b = std::get_if<ButtonEvent>(&*it);
        if (b != nullptr && !b->pressed && b->button == button) {
            return Point{b->x, b->y};
        }
    }
    return std::nullopt;
}

std::optional<Point> InputEventList::last_pointer_move() const {
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
        if (const auto* move = std::get_if<PointerMoved>(&*it)) {
            return Point{move->x, move->y};
        }
    }
    return std::nullopt;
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
