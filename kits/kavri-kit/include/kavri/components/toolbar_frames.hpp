#pragma once
// Frames of toolbars and panels: the group frame around a toolbar's tools
// and a panel of a fixed size.
//
// [UI thread, inside a pass]

#include <functional>

#include "kavri/color.hpp"
#include "kavri/shapes.hpp"

namespace kavri {

// `contents` at the cursor inside 2 points on every side, on `surface`
// with corner radius 7, as large as the contents. Returns the frame.
Rect fill_toolbar_group(Color surface, const std::function<void()>& contents);

// The region held at exactly `width` x `height`: `contents` run at vertical
// spacing 0 inside margins of 10 on every side when `width` < 312, else 12
// left and right and 10 above and below, with no fill or outline. Returns
// the panel's rectangle.
Rect show_fixed_size_panel(float width, float height, const std::function<void()>& contents);

}  // namespace kavri
