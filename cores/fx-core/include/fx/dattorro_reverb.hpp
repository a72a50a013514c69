#pragma once
// Plate reverb of the track strip: a mono sum through a pre-delay and four
// input diffusers into a tank of four modulated all-pass lanes and four delay
// lines with damping and a Householder feedback, two output all-pass chains,
// a wet stage (optional low cut, high cut and width) and the dry/wet blend.
// Built on the main thread (allocates every ring), then [audio-thread]:
// processing and the setters allocate nothing.

#include <array>
#include <cstddef>
#include <utility>

#include "fx/history/sample_history.hpp"

namespace fx {

// A value that glides towards its target with a one-pole step.
struct Glide {
    float value;
    float target;
};

// Trapezoidal one-pole used as the wet low cut (high-pass) or high cut
// (low-pass); its coefficient and amount glide, and it is off while its
// target amount is 0 and its amount has fallen to 1e-10.
struct ReverbWetFilter {
    Glide coefficient{0.0f, 0.0f};
    Glide amount{0.0f, 0.0f};
    std::array<float, 2> state{};  // left, right
};

struct DattorroReverb {
    float rate_hz = 48000.0f;  // 8000..384000
    SampleHistory pre_delay;
    std::array<SampleHistory, 4> input_diffusers;
    std::array<SampleHistory, 4> lane_allpasses;
    std::array<std::size_t, 4> lane_allpass_base{};
    std::array<SampleHistory, 4> lane_delays;
    std::array<SampleHistory, 2> left_outputs;
    std::array<SampleHistory, 2> right_outputs;
    std::size_t modulation_depth = 4;  // samples

    float decay = 0.8f;    // 0..0.999
    float damping = 0.4f;  // 0..0.999
    float mix = 0.3f;      // wet share, 0..1
    float pre_delay_ms = 20.0f;
    Glide input_diffusion{1.0f, 1.0f};
    Glide tank_diffusion{1.0f, 1.0f};
    float diffusion_smoothing = 0.0f;  // 18 ms
    float damping_coefficient = 0.0f;
    float dc_coefficient = 0.0f;  // 25 Hz tank DC block

    std::array<float, 4> lfo_phase{};
    std::array<float, 4> lfo_increment{};
    std::array<float, 4> damping_state{};
    std::array<float, 4> dc_state{};

    ReverbWetFilter low_cut;
    ReverbWetFilter high_cut;
    Glide width{1.0f, 1.0f};
    float wet_glide = 0.0f;  // 12 ms

    bool started = false;
};

// Rate limited to 8000..384000 Hz (48000 when not finite); ring lengths scale
// from their 48000 Hz values.
DattorroReverb new_dattorro_reverb(float rate_hz);

// One stereo frame in, one out.
std::pair<float, float> process_reverb_sample(DattorroReverb& reverb, float left, float right) noexcept;

// A finite value limited to 0..0.999 becomes the decay; others are ignored.
void set_reverb_decay(DattorroReverb& reverb, float value) noexcept;

// A finite value limited to 0..0.999 becomes the damping; the damping
// coefficient is computed again either way.
void set_reverb_damping(DattorroReverb& reverb, float value) noexcept;

// Clears every ring and filter state and snaps the gliding values to their
// targets, as freshly built apart from the parameters.
void reset_reverb(DattorroReverb& reverb) noexcept;

}  // namespace fx
