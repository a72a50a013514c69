/*
 * Turns a window error into text for people: a fixed sentence for its kind, followed by the detail
 * when there is one.
 */
#include "kavri/window/window_error.hpp"

namespace kavri {

const char* window_error_text(WindowError::Kind kind) {
    switch (kind) {
        case WindowError::Kind::VideoUnavailable: return "the display could not be opened";
        case WindowError::Kind::WindowNotCreated: return "the window could not be created";
        case WindowError::Kind::GlContextNotCreated: return "no OpenGL 3.3 context could be created for the window";
        case WindowError::Kind::BackendNotStarted: return "the drawing backend could not be started";
    }
    // Reached only by a value outside the listed kinds; without a default above, compilers can
    // warn about a new kind left out.
    return "the window could not be opened";
}

std::string WindowError::message() const {
    std::string text = window_error_text(kind);
    if (!detail.empty()) {
        text += ": " + detail;
    }
    return text;
}

}  // namespace kavri
