/*
 * Tracks which widget has keyboard focus and moves it with Tab. Widgets register through
 * add_focusable, and the order of those calls is the Tab order that end_frame steps through, so
 * end_frame must come after them.
 */
#include "kavri/focus.hpp"

#include <algorithm>

#include "kavri/input_event.hpp"

namespace kavri {

void KitFocus::surrender(KitId id) {
    if (focused_ == id) {
        focused_.reset();
    }
}

bool KitFocus::add_focusable(KitId id) {
    order_.push_back(id);
    return focused_ == id;
}

void KitFocus::end_frame(InputEventList& events) {
    // With nothing to focus, Tab is left unconsumed.
    if (order_.empty()) {
        return;
    }
    const bool forward = events.consume_key_with(Key::Tab, Modifiers::None);
    const bool backward = !forward && events.consume_key_with(Key::Tab, Modifiers::Shift);
    if (!forward && !backward) {
        return;
    }
    const auto n = static_cast<std::ptrdiff_t>(order_.size());
    const auto it = focused_ ? std::find(order_.begin(), order_.end(), *focused_) : order_.end();
    std::ptrdiff_t next = 0;
    // With no focus, or a focused widget that did not register, Tab starts at the first widget and
    // Shift+Tab at the last.
    if (it == order_.end()) {
        next = forward ? 0 : n - 1;
    } else {
        // Stepping back adds n - 1 to avoid a negative remainder: with three widgets, position 0
        // goes to (0 + 2) % 3 = 2.
        next = ((it - order_.begin()) + (forward ? 1 : n - 1)) % n;
    }
    focused_ = order_[static_cast<std::size_t>(next)];
}

}  // namespace kavri
