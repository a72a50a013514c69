#pragma once
// The overlay panel over a view and its centred message pill.
//
// [UI thread]

#include <cstdint>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"

namespace kavri {

// Paints the tinted panel over `rect` and, for a non-empty message, the
// 15-point message on a shadowed pill (text + 40) × (text + 22) at its centre.
void paint_toast(const Painter& painter, const Rect& rect, std::uint8_t radius, bool dark, Color tint,
                 std::string_view message);

}  // namespace kavri
