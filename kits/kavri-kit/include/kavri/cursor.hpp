#pragma once
// The pointer shapes a kit widget may ask for in a frame. The window shell
// shows the last request of a frame as the system cursor; without one the
// arrow stays.

#include <cstdint>

namespace kavri {

enum class CursorIcon : std::uint8_t {
    Arrow,
    ResizeHorizontal,  // west-east
    ResizeVertical,    // north-south
    ResizeNwse,        // north-west / south-east diagonal
    ResizeNesw,        // north-east / south-west diagonal
    Hand,
    Text,
};

}  // namespace kavri
