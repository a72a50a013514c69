#pragma once
// The wet stage shared by the delay, the plate reverb and the chorus: the
// smoothed filter pair (wet low cut, then wet high cut) and a gliding stereo
// width. All f64; nothing allocates. [audio-thread] after construction.

#include "fx/filters/filter_pair.hpp"
#include "fx/filters/one_pole_smoother.hpp"

namespace fx {

struct WetFilterAndWidth {
    FilterPair filter;       // both stages off until a corner is set
    OnePoleSmoother width;   // 0 mono .. 1 as is .. 2 wider; glides over 12 ms
    bool started = false;    // set by the first frame, cleared by a reset
};

// Filters off, width 1, at `sample_rate` (already raised to at least
// 8000 Hz by the owner).
WetFilterAndWidth new_wet_filter_and_width(double sample_rate) noexcept;

// Corners as set_filter_pair_corners takes them (0 = off); a finite width is
// limited to 0..2 and becomes the target, and the current width too before
// the first frame. A width that is not finite is ignored.
void set_wet_filters_and_width(WetFilterAndWidth& group, double low_cut_hz, double high_cut_hz,
                               double width) noexcept;

// One wet frame: both filter stages, then the width: w = 0 gives both
// channels their mean, otherwise s = (w - 1)(L - R)/2 moves them to
// (L + s, R - s); w = 1 leaves them alone.
StereoFrame64 apply_wet_filter_and_width(WetFilterAndWidth& group, StereoFrame64 frame) noexcept;

// True when the filter pair's stages and the width are settled: a frame is
// then apply_settled_wet_filter_and_width's.
bool wet_filter_and_width_settled(const WetFilterAndWidth& group) noexcept;

// apply_wet_filter_and_width of a settled group: the same frame, nothing
// stepped.
StereoFrame64 apply_settled_wet_filter_and_width(WetFilterAndWidth& group, StereoFrame64 frame) noexcept;

// Not started; filters and width at their targets with cleared states.
void settle_wet_filter_and_width(WetFilterAndWidth& group) noexcept;

}  // namespace fx
