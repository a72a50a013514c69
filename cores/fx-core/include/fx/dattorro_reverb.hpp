#pragma once
// Plate reverb of the track strip and of the plug-in: a mono sum through a
// pre-delay of up to 200 ms and four input diffusers into a tank of four
// modulated all-pass lanes and four delay lines with damping and a
// Householder feedback, two output all-pass chains, a wet stage (optional low
// cut, high cut and width) and the dry/wet blend.
// Built on the main thread (allocates every ring), then [audio-thread]:
// processing and the setters allocate nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>

#include "fx/filters/wet_filter_and_width.hpp"
#include "fx/history/sample_history.hpp"
#include "fx/history/storage.hpp"

namespace fx {

// A value that glides towards its target with a one-pole step.
struct Glide {
    float value;
    float target;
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
    float pre_delay_ms = 20.0f;  // 0..200
    Glide input_diffusion{1.0f, 1.0f};
    Glide tank_diffusion{1.0f, 1.0f};
    float diffusion_smoothing = 0.0f;  // 18 ms
    float damping_coefficient = 0.0f;
    float dc_coefficient = 0.0f;  // 25 Hz tank DC block

    std::array<float, 4> lfo_phase{};
    std::array<float, 4> lfo_increment{};
    // Each lane's read offset from its LFO and how many more frames it is
    // certain to keep it (0: read the LFO again): a cache of that rounding.
    std::array<std::size_t, 4> lane_offset{};
    std::array<std::uint32_t, 4> lane_offset_frames{};
    std::array<float, 4> damping_state{};
    std::array<float, 4> dc_state{};

    WetFilterAndWidth wet;

    bool started = false;
};

// Every ring's samples at `rate_hz` (limited as new_dattorro_reverb does),
// 4 bytes a sample and one allocation per ring; CapacityOverflow when a ring
// or a sum does not fit.
[[nodiscard]] std::expected<StorageSize, StorageLayoutError> dattorro_reverb_storage(float rate_hz) noexcept;

// Rate limited to 8000..384000 Hz (48000 when not finite); ring lengths scale
// from their 48000 Hz values. Throws ContractFailure ("reverb histories must
// have addressable storage layouts: " and the layout error) when the layout
// cannot be formed.
DattorroReverb new_dattorro_reverb(float rate_hz);

// One stereo frame in, one out.
std::pair<float, float> process_reverb_sample(DattorroReverb& reverb, float left, float right) noexcept;

// process_reverb_sample over the shorter of the two slices, in place.
void process_reverb_block(DattorroReverb& reverb, std::span<float> left, std::span<float> right) noexcept;

// A finite value limited to 0..0.999 becomes the decay; others are ignored.
void set_reverb_decay(DattorroReverb& reverb, float value) noexcept;

// A finite value limited to 0..0.999 becomes the damping; the damping
// coefficient is computed again either way.
void set_reverb_damping(DattorroReverb& reverb, float value) noexcept;

// Finite values limited to 0..200 ms; others are ignored. Applies from the
// next frame.
void set_reverb_predelay(DattorroReverb& reverb, float ms) noexcept;

// Wet share 0 (dry) .. 1 (wet only); values that are not finite are ignored.
void set_reverb_mix(DattorroReverb& reverb, float mix) noexcept;

// Input and tank diffusion targets, each limited to 0..1 (NaN keeps the
// target); before the first frame they apply at once.
void set_reverb_diffusion(DattorroReverb& reverb, float input_diffusion, float tank_diffusion) noexcept;

// Wet low cut and high cut in Hz (0 = off) and wet width 0..2 (ignored when
// not finite); before the first frame they apply at once.
void set_reverb_filters_and_width(DattorroReverb& reverb, double low_cut_hz, double high_cut_hz,
                                  double width) noexcept;

// Clears every ring and filter state and snaps the gliding values to their
// targets, as freshly built apart from the parameters.
void reset_reverb(DattorroReverb& reverb) noexcept;

}  // namespace fx
