#pragma once
// A row of mutually exclusive choices on one rounded track, with a raised
// pill easing in behind the selected segment. The selection is the caller's
// index, changed by a click, Enter or Space, or Left, Right, Home and End
// while a segment holds the keyboard focus (disabled segments are skipped).
// Segment i has the id of the control with "seg" and i; kept in UI memory:
// each segment's "selection" transition under its id.
//
// [UI thread]

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "kavri/buttons.hpp"
#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/response.hpp"

namespace kavri {

struct SegmentedControl {
    std::optional<float> width;  // preferred width, points; unset: the natural width
    std::string_view id;         // salt combined with ImGui's id stack
    bool focus_on_click = false;  // a pointer click leaves the focus on the segment
    ButtonSize size = ButtonSize::Auto;
};

struct Segment {
    std::string_view label;
    IconId icon = kNoIcon;
    bool enabled = true;
};

// `width` = max(w, 0) for a finite w; otherwise unchanged.
SegmentedControl segmented_control_with_width(SegmentedControl control, float w);

// Height and label size of a size class (Auto: 28 and 12.5 with large controls, else 24 and 12), points.
struct SegmentMetrics {
    float height = 24.0f;
    float label_size = 12.0f;
};
SegmentMetrics segment_metrics(ButtonSize size, bool large_controls);

struct SegmentedResponse {
    KitResponse response;  // the whole control
    bool changed = false;  // the caller's index changed in this frame
};

// Lays the control out at the cursor: the natural width (labels + 22, + 38
// with an icon, + 4) or the preferred one, never wider than the space left;
// an empty list draws a 4-wide track.
SegmentedResponse show_segmented_control(const SegmentedControl& control, std::size_t& selected,
                                         std::span<const Segment> segments);

// The label's width on one line at `size` points in the proportional family.
float segment_label_width(const Painter& painter, std::string_view label, float size);

// The focused control's key step from `position` among `count` enabled
// segments: Right, Left (both wrapping), Home, End, tested in this order
// without modifiers; the first present press is consumed. None: no step.
std::optional<std::size_t> step_segment_selection(KitContext& context, std::size_t position, std::size_t count);

// The sum of the widths (-0 for none).
float sum_segment_widths(std::span<const float> widths);

// A 13 × 18 cell at the cursor with a 1-point vertical line in `edge`.
void add_vertical_divider();

}  // namespace kavri
