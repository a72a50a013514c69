#pragma once
// The kit's progress bar: a rounded track filled from the left in a tone
// colour up to the fraction, or crossed by a moving segment while the
// progress is unknown; above it an optional row with a label at the left and
// a value text or percentage at the right. The fill glides to a new fraction
// over 0.14 s ("fill" under the bar's id); the busy segment ("busy", 1.2 s)
// and the sheen ("sheen", 1.35 s) loop under the same id.
//
// [UI thread]

#include <optional>
#include <string>

#include "kavri/response.hpp"
#include "kavri/tone.hpp"

namespace kavri {

struct ProgressBar {
    std::optional<std::string> label;       // left of the header row
    std::optional<std::string> value_text;  // right of the header row, in place of the percentage
    std::string id = "progress";            // id salt within the current region
    float fraction = 0.0f;                  // 0..1; drawn clamped
    float height = 6.0f;                    // points, 3..14 through progress_bar_with_height
    Tone tone = Tone::Accent;               // fill: weak text, accent, success, warning, danger
    bool indeterminate = false;             // unknown progress: the moving segment, no percentage
    bool show_percent = false;              // the percentage when there is no value text
};

// `height` = clamp(h, 3, 14) for a finite h; otherwise the bar is unchanged.
ProgressBar progress_bar_with_height(ProgressBar bar, float h);

// The bar at the cursor, as wide as the available width (at least 32); the
// response covers the track.
KitResponse show_progress_bar(const ProgressBar& bar);

}  // namespace kavri
