#pragma once
// One segment of the segmented control: its id and its interaction over the
// rectangle the control gives it.

#include <cstddef>

#include "kavri/kit_context.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri::detail {

// The segment's id: the control's id with "seg" and the index.
KitId segment_id(KitId control, std::size_t index);

// Click and focus sensing over `rect`; a disabled segment is sensed inside a
// disabled scope, so that it cannot be chosen or focused.
Interaction show_segment_body(KitContext& context, KitId control, std::size_t index, const Rect& rect, bool enabled);

}  // namespace kavri::detail
