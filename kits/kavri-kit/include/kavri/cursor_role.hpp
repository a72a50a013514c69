#pragma once
// The pointer shape a widget asks for in one frame. The window shell maps each
// role to a system cursor; roles the system lacks take the nearest shape.

#include <cstdint>

namespace kavri {

enum class CursorRole : std::uint8_t {
    Default,
    PointingHand,
    Text,
    Crosshair,
    VerticalResize,
    HorizontalResize,
    DiagonalResizeNwSe,  // north-west and south-east corners
    DiagonalResizeNeSw,  // north-east and south-west corners
    Grab,
    Grabbing,
    ZoomIn,
};

}  // namespace kavri
