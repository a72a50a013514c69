#pragma once
// When a transient status message has been shown long enough: 5 seconds from
// the frame it first appeared in or last changed.
//
// [UI thread]

#include <optional>
#include <string>

#include "kavri/kit_context.hpp"

namespace kavri {

struct StatusMessage {
    std::string text;
    std::string secondary;
    friend bool operator==(const StatusMessage&, const StatusMessage&) = default;
};

// Kept by the caller across frames.
struct StatusMessageTimer {
    std::optional<StatusMessage> message;  // the message last seen
    double deadline = 0.0;                 // frame-clock seconds at which it expires
};

inline constexpr double kStatusMessageSeconds = 5.0;

// True when `current` has expired and the caller must remove it. No message
// resets the timer; while one is up a repaint is requested for its expiry.
bool expire_status_message(StatusMessageTimer& timer, KitContext& context, const std::optional<StatusMessage>& current);

}  // namespace kavri
