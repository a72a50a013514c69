/*
 * Turns child window errors into text: fixed wording for each kind, with the carried message or
 * the pixel counts added where the error has them.
 */
#include <fmt/format.h>

#include "kavri/shell/child_window.hpp"

namespace kavri {

const char* child_window_error_text(ChildWindowError::Kind kind) {
    using Kind = ChildWindowError::Kind;
    switch (kind) {
        case Kind::WrongThread: return "Child window used from another thread than its owner";
        case Kind::ForeignParent: return "Child window parent is not a window of the display";
        case Kind::InvalidSize: return "Child window size out of range";
        case Kind::InvalidScale: return "Invalid child window content scale";
        case Kind::FrameSizeMismatch: return "Child frame size mismatch";
        case Kind::WindowGone: return "Child window is gone";
        case Kind::FrameAllocationFailed: return "Child frame allocation failed";
        // Empty because the wording lives in the error object, where message() reads it.
        case Kind::Message: return "";
    }
    return "";
}

// A mismatch of 100 expected and 90 given pixels reads "Child frame size mismatch: 100 pixels
// expected, 90 given".
std::string ChildWindowError::message() const {
    if (kind == Kind::Message) return text;
    if (kind == Kind::FrameSizeMismatch) {
        return fmt::format("{}: {} pixels expected, {} given", child_window_error_text(kind), expected_pixels,
                           given_pixels);
    }
    return child_window_error_text(kind);
}

}  // namespace kavri
