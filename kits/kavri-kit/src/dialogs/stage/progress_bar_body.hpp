#pragma once
// The inside of the kit's progress bar: the header row, the track, the busy
// segment or the determinate fill with its halo, and the sheen.

#include <optional>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"

namespace kavri::detail {

// What the progress-bar component hands its body each pass.
struct ProgressBarSpec {
    float value = 0.0f;  // the displayed (animated) progress; clamped for drawing
    bool busy = false;
    std::optional<std::string_view> label;
    std::optional<std::string_view> value_text;
    bool show_percent = false;
    float track_height = 6.0f;
    KitId id;
    Color track_a;  // mixed with track_b for the track
    Color track_b;
    Color label_color;
    Color value_color;
    Color fill;
    bool reduced_motion = false;
    bool dark = false;
};

// The span [start, end] lit on the track as fractions of its width: the busy
// segment at `phase` (0.35..0.65 when `moving` is false), or 0..value.
struct FillSpan {
    float start = 0.0f;
    float end = 0.0f;
};
FillSpan progress_fill_span(bool busy, float value, float phase, bool moving);

// The right-hand text: the value text, else (not busy, show_percent) the
// percentage of round(value × 100) in the active language; empty for none.
std::string progress_value_text(const KitContext& context, const ProgressBarSpec& spec);

// Lays the body out at the cursor; the response covers the track.
KitResponse show_progress_bar_body(KitContext& context, const ProgressBarSpec& spec);

}  // namespace kavri::detail
