#pragma once
// The live strip of one playback track: its clamped controls, the low-cut
// high-pass designed from them and the equal-power pan gains. The renderer
// runs the filter and the gains per sample.

#include "fx/biquad.hpp"
#include "fx/track_strip.hpp"

#include <array>

namespace playback {

struct LiveStrip {
    float rate_hz = 48000.0f;  // output rate
    fx::LiveStripControls controls;  // clamped; low cut 0 means the filter is skipped
    fx::BiquadCoefficients32 low_cut;
    float low_cut_design_hz = 0.0f;  // cutoff `low_cut` was designed at; 0 before the first design
    std::array<fx::BiquadState<float>, 2> low_cut_state{};  // left, right
    float pan_left = 0.70710677f;
    float pan_right = 0.70710677f;
};

// A centred strip with its low cut off, at `rate_hz` (48000 when not finite
// or not positive).
LiveStrip new_live_strip(float rate_hz);

// [audio-thread] Adopts new controls: clamps them, designs the low cut (Q
// 0.707, cutoff at most 0.44 x the output rate) only when its cutoff moved by
// more than 0.25 Hz from the designed one, and sets the pan gains to
// cos/sin((pan + 1) x pi/4). Allocates nothing, never blocks.
void update_live_strip(LiveStrip& strip, const fx::LiveStripControls& settings) noexcept;

}  // namespace playback
