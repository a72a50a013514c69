#pragma once
// The two timelines of the kit's dialogs, kept in UI memory: a sheet's
// entrance ("dk-entrance" under the dialog id) and a row's or tile's hover
// progress ("dk-hover" under the widget id). Both run on the context's input
// time (a negative or non-finite time counts as 0), ask for repaints only
// while they move and jump to their end under reduced motion.
//
// [UI thread]

#include <cstdint>

#include "kavri/dialogs/state_records.hpp"
#include "kavri/kit_id.hpp"

namespace kavri {

class KitContext;

// Where a sheet's entrance stands in this pass.
struct SheetEntrance {
    float elapsed = 0.0f;  // seconds since the entrance began, never negative
    float fade = 0.0f;     // 0..1, ease-out cubic over 0.17 s: the scrim
    float reveal = 0.0f;   // 0..1, ease-out cubic over 0.13 s: content, outline, close button
    float settle = 0.0f;   // 0..1, critically damped over 0.23 s: the shadow
    float slide = 0.0f;    // points of downward offset: 12 × (1 − settle)
    bool finished = false; // set only when the entrance was skipped
};

// When a sheet's entrance began and the last pass that showed it.
struct EntranceState {
    double start_time = 0.0;      // input-clock seconds
    std::uint64_t last_pass = 0;  // the context's pass number
};

// The hover timeline's record: the time of the last step and the progress.
using HoverState = SmoothedValue;

// The entrance of the sheet `dialog` in this pass; repaints are requested
// while less than 0.348 s have passed. With `skip` or reduced motion: the
// finished record (elapsed 1, fade, reveal and settle 1, slide 0), nothing
// read or stored and no repaint.
SheetEntrance sheet_entrance(KitContext& context, KitId dialog, bool skip);

// The start time of the entrance under `entrance`: the stored start when the
// sheet was shown in this pass or the one before (`pass` ≤ last pass + 1),
// else `now`; stores {start, pass} either way, in one locked step.
double read_sheet_entrance_state(KitContext& context, KitId entrance, std::uint64_t pass, double now);

// The hover progress 0..1 of `widget`: smooth_toward 1 while hovered (else
// 0) under the widget's "dk-hover" id, repainting while it is 0.004 or more
// from its target. A widget without a record starts at its target. Under
// reduced motion exactly 0 or 1, nothing stored.
float dialog_hover_progress(KitContext& context, KitId widget, bool hovered);

}  // namespace kavri
