/*
 * Counts down kStatusMessageSeconds for the current status message, restarting when its content
 * changes, and returns true on expiry.
 */
#include "kavri/status_message.hpp"

#include <algorithm>
#include <cmath>

namespace kavri {

bool expire_status_message(StatusMessageTimer& timer, KitContext& context, const std::optional<StatusMessage>& current) {
    if (!current) {
        timer.message.reset();
        return false;
    }
    const double now = context.now();
    if (!std::isfinite(now)) {
        return false;
    }
    if (!timer.message || *timer.message != *current) {
        timer.message = *current;
        timer.deadline = now + kStatusMessageSeconds;
    }
    const double remaining = timer.deadline - now;
    if (remaining <= 0.0) {
        // The caller must now drop the message; passing it again would start a new countdown.
        timer.message.reset();
        return true;
    }
    context.request_repaint_after(std::min(remaining, kStatusMessageSeconds));
    return false;
}

}  // namespace kavri
