#pragma once
// The pointer shape a widget asks for in one frame. The window shell maps each
// role to a system cursor; roles the system lacks take the nearest shape.

#include <cstdint>

namespace kavri {

enum class CursorRole : std::uint8_t {
    Default,
    PointingHand,
    Crosshair,
    VerticalResize,
    HorizontalResize,
    Grab,
    Grabbing,
    ZoomIn,
};

}  // namespace kavri
