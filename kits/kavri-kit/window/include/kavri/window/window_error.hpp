#pragma once
// Why the window shell could not open.

#include <cstdint>
#include <string>

namespace kavri {

struct WindowError {
    enum class Kind : std::uint8_t { VideoUnavailable, WindowNotCreated, GlContextNotCreated, BackendNotStarted };

    Kind kind = Kind::VideoUnavailable;
    std::string detail;  // the window system's own words

    // The fixed text of the kind, followed by ": " and the detail when there is one.
    std::string message() const;
};

// The fixed English text of a kind.
const char* window_error_text(WindowError::Kind kind);

}  // namespace kavri
