#pragma once
// The time step of the grid's lines and the ruler's ticks.

#include <cstdint>
#include <functional>

namespace kavri_pitch::canvas {

struct TimeStep {
    double lines = 3.0;  // lines wanted across the width, 3..16
    double step = 1.0;   // seconds between major lines
};

// lines = clamp(width / 90, 3, 16); the step is the first of 0.05, 0.1, 0.25,
// 0.5, 1, 2, 5, 10, 15, 30, 60 s that is at least span / lines, else 60.
TimeStep time_grid_step(float width, double span);

// The ruler's tick and label step over a note area `width` points wide
// showing [start, start + span): the first of the grid's step and its
// multiples among 60, 120, 300, 600, 900, 1800 and 3600 s at which each label
// (`label_width` in points of the label at the window's end, the widest),
// drawn 4 points right of its tick, ends at least 8 points before the next
// tick; the longest step when none does.
double ruler_label_step(float width, double start, double span,
                        const std::function<float(double seconds, double step)>& label_width);

// The multiples k of the step from floor(start / step) to ceil((start + span)
// / step), those below time 0 left out; empty for non-finite windows.
struct TickRange {
    std::int64_t first = 0;
    std::int64_t last = -1;
};
TickRange time_grid_ticks(double start, double span, double step);

}  // namespace kavri_pitch::canvas
