#pragma once
// The signal processor of one rack module kind and the conventions every kind
// shares: reading controls by id, choice rounding, dB conversions, one-pole
// smoothing coefficients and dry/wet mixing.
//
// A processor allocates only when it is created. configure, process_*,
// reduction_db, band_levels and reset never allocate, lock or call the system.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "fx/subnormal.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/domain/rack/rack_state.hpp"

namespace rack {

// How the chain feeds a processor: one channel, left and right, or whichever
// the signal currently is.
enum class ChannelMode : std::uint8_t { Mono = 0, Stereo = 1, Either = 2 };

struct BandLevel {
    float centre_hz = 0.0f;
    float cut_db = 0.0f;
};
using BandLevels = std::array<BandLevel, 4>;

// Sample rates below this are raised to it before a processor sees them.
inline constexpr float kMinProcessorRate = 8000.0f;

class ModuleProcessor {
public:
    virtual ~ModuleProcessor() = default;

    // Constant for a kind. [any-thread]
    virtual ChannelMode channel_mode() const noexcept = 0;
    // Computes every DSP parameter from the module's stored control values;
    // signal state is kept. [audio-thread & processing]
    virtual void configure(const ModuleValues& values, const ModuleSpec& spec) = 0;
    // In place; a no-op for a Stereo kind. [audio-thread & processing]
    virtual void process_mono(std::span<float> samples) = 0;
    // In place over the shorter length; a no-op for a Mono kind.
    // [audio-thread & processing]
    virtual void process_stereo(std::span<float> left, std::span<float> right) = 0;
    // The current gain reduction in dB, >= 0; 0 for kinds without one.
    // [audio-thread & processing]
    virtual float reduction_db() const noexcept { return 0.0f; }
    // Four {centre, cut} pairs; all zero for kinds without bands.
    // [audio-thread & processing]
    virtual void band_levels(BandLevels& out) const noexcept { out = BandLevels{}; }
    // Clears every signal state and keeps the configuration.
    // [audio-thread & processing]
    virtual void reset() noexcept = 0;
};

// The base of a kind that always runs on one channel.
class MonoModuleProcessor : public ModuleProcessor {
public:
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Mono; }
    void process_stereo(std::span<float>, std::span<float>) override {}
};

// The base of a kind that always runs on left and right.
class StereoModuleProcessor : public ModuleProcessor {
public:
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Stereo; }
    void process_mono(std::span<float>) override {}
};

// The value of the control `id` in `values`; 0 for an id the kind does not
// list, and 0 when the control is flagged off-at-default and sits at its
// default. Throws ContractFailure for a control index of 18 or more. [any-thread]
float read_control(const ModuleValues& values, const ModuleSpec& spec, std::string_view id);

// A choice value rounded to nearest (halves away from zero), saturated to
// 32 bits; NaN gives 0. [any-thread]
std::int32_t choice_index(float value) noexcept;

// 10^(dB/20); a non-finite dB gives 0. [any-thread]
float db_to_gain(float db) noexcept;

// 20·log10|v| floored at -120 dB; 0, negative and non-finite values give -120.
// [any-thread]
float level_db(float value) noexcept;

// exp(-1 / (ms · rate / 1000)); 0 ms gives 0. [any-thread]
float one_pole_coefficient(float ms, float rate_hz) noexcept;
// The same with the time floored at 0.1 ms. [any-thread]
float one_pole_coefficient_floored(float ms, float rate_hz) noexcept;

// y moved toward t: (1 - c)·t + c·y. [any-thread]
inline float one_pole_step(float y, float target, float c) noexcept { return (1.0f - c) * target + c * y; }

// y moved toward t by one_pole_step with `rise` while y < t and `fall`
// otherwise, a subnormal result flushed to 0. [any-thread]
inline float follow_toward(float y, float target, float rise, float fall) noexcept {
    return fx::flush_subnormal(one_pole_step(y, target, y < target ? rise : fall));
}

// dry + (wet - dry)·mix. [any-thread]
inline float mix_dry_wet(float dry, float wet, float mix) noexcept { return dry + (wet - dry) * mix; }

// The processor's own sample rate: non-finite or below 8000 Hz gives 8000.
// [any-thread]
float processor_rate(float rate_hz) noexcept;

// 2^(semitones/12) with the shift limited to -24..24; a non-finite shift
// gives 1. [any-thread]
float semitone_ratio(float semitones) noexcept;

// `value` limited to lo..hi, lo winning when hi < lo; NaN gives lo. [any-thread]
float clamp_control(float value, float lo, float hi) noexcept;

}  // namespace rack
