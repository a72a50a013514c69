/*
 * Gates mono audio or reduces a harsh band in it, working in place. In each processor, configure
 * turns control values into filter and smoothing coefficients, and process_mono follows a filtered
 * copy of the signal to derive a gain per sample. The gate scales the whole signal by its gain,
 * while the band processors can instead subtract a share of the detected band. Filter and follower
 * states carry over from block to block, and configure leaves them alone; only reset clears them.
 */
#include "rack/service/modules/level_modules.hpp"

#include <algorithm>
#include <cmath>

#include "fx/fast_math.hpp"
#include "fx/subnormal.hpp"

namespace rack {
namespace {

struct GateMode {
    // Multiplies the release after its clamp, so the effective time can leave the 20 to 500 ms
    // range: 20 ms at 0.65 becomes 13 ms.
    float release_scale;
    float side_highpass_hz;
    float knee_db;
};

// "Breath", "Smooth", "Tight"; other values as "Breath".
constexpr GateMode kGateModes[] = {{1.0f, 140.0f, 9.0f}, {1.25f, 100.0f, 14.0f}, {0.65f, 180.0f, 3.0f}};

const GateMode& gate_mode(std::int32_t index) { return kGateModes[index >= 0 && index < 3 ? index : 0]; }

// Band Q of the de-harsh modes "Warm", "Silk", "Crisp"; other values 2.2.
float deharsh_q(std::int32_t index) {
    constexpr float kQ[] = {1.5f, 2.2f, 3.4f};
    return index >= 0 && index < 3 ? kQ[index] : 2.2f;
}

// level_db and db_to_gain of the sample loops: the same results to within
// an ulp, from the inline f64 logarithm and exponential.
[[gnu::always_inline]] inline float sample_level_db(float value) noexcept {
    const float magnitude = std::fabs(value);
    // The negated comparison catches NaN as well as zero, so both read as the -120 dB floor, as
    // does infinity.
    if (!(magnitude > 0.0f) || !std::isfinite(magnitude)) return -120.0f;
    return std::max(static_cast<float>(fx::fast_gain_to_db(magnitude)), -120.0f);
}

[[gnu::always_inline]] inline float sample_db_to_gain(float db) noexcept {
    return std::isfinite(db) ? static_cast<float>(fx::fast_db_to_gain(db)) : 0.0f;
}

// The reduction a band level calls for: the overshoot times `ratio`,
// limited to `largest` (which a NaN takes too).
float band_overshoot(float band, float threshold_db, float ratio, float largest) {
    // A band at -20 dB over a threshold of -30 dB with ratio 0.72 asks for 7.2 dB. std::max
    // returns its first argument when that is NaN, so a NaN threshold survives to the test below.
    const float over = std::max(sample_level_db(band) - threshold_db, 0.0f) * ratio;
    return std::isnan(over) ? largest : std::min(over, largest);
}

}  // namespace

// Takes the level's distance from the threshold in dB and eases from floor to 1 across the knee
// with a smoothstep, which has zero slope at both ends. With knee 9, d = -4.5 gives l = 0.5 and a
// weight of 0.5, so a floor of 0.1 yields 0.55. A zero knee returns before the division.
float gate_target_gain(float d, float floor, float knee_db) noexcept {
    if (d >= 0.0f) return 1.0f;
    if (d <= -knee_db) return floor;
    const float l = std::clamp((d + knee_db) / knee_db, 0.0f, 1.0f);
    return floor + (1.0f - floor) * l * l * (3.0f - 2.0f * l);
}

GateProcessor::GateProcessor(float rate_hz) : rate_(processor_rate(rate_hz)) {}

void GateProcessor::configure(const ModuleValues& values, const ModuleSpec& spec) {
    const GateMode& mode = gate_mode(choice_index(read_control(values, spec, "mode")));
    side_ = fx::highpass_coefficients(mode.side_highpass_hz, rate_, 0.707f);
    open_coefficient_ =
        one_pole_coefficient_floored(clamp_control(read_control(values, spec, "attack"), 0.5f, 40.0f), rate_);
    const float release = clamp_control(read_control(values, spec, "release"), 20.0f, 500.0f);
    close_coefficient_ = one_pole_coefficient_floored(release * mode.release_scale, rate_);
    threshold_db_ = read_control(values, spec, "threshold");
    // The range is a gain in dB, so -60 leaves a thousandth of the signal when closed and 0
    // disables the gating.
    floor_ = db_to_gain(clamp_control(read_control(values, spec, "range"), -60.0f, 0.0f));
    knee_db_ = mode.knee_db;
}

void GateProcessor::process_mono(std::span<float> samples) {
    const float env_attack = one_pole_coefficient(2.0f, rate_);
    const float env_release = one_pole_coefficient(35.0f, rate_);
    // The states run in locals during the loop and must be written back after it, or the next
    // block would restart from old values.
    SectionState side = side_state_;
    float e = envelope_;
    float g = gain_;
    for (float& x : samples) {
        // Only the detector hears the high-pass; the gain is applied to the unfiltered sample.
        const float s = std::fabs(run_section(side_, side, x));
        e = fx::flush_subnormal(one_pole_step(e, s, s > e ? env_attack : env_release));
        const float target = gate_target_gain(sample_level_db(e) - threshold_db_, floor_, knee_db_);
        // A rising gain uses the attack time and a falling one the release time, separately from
        // the envelope's own fixed 2 and 35 ms.
        g = fx::flush_subnormal(one_pole_step(g, target, g < target ? open_coefficient_ : close_coefficient_));
        x = fx::flush_subnormal(x * g);
    }
    side_state_ = side;
    envelope_ = e;
    gain_ = g;
}

// The lower limit on the gain caps the reported reduction at 80 dB, and the outer maximum keeps it
// from going negative.
float GateProcessor::reduction_db() const noexcept { return std::max(-level_db(std::max(gain_, 1e-4f)), 0.0f); }

void GateProcessor::reset() noexcept {
    side_state_ = {};
    envelope_ = 0.0f;
    // Starts open, so the first samples pass at nearly full level and silence then closes the gate
    // at the release speed.
    gain_ = 1.0f;
}

DeEsserProcessor::DeEsserProcessor(float rate_hz)
    : rate_(processor_rate(rate_hz)),
      rise_(one_pole_coefficient(1.2f, rate_)),
      fall_(one_pole_coefficient(28.0f, rate_)) {}

void DeEsserProcessor::configure(const ModuleValues& values, const ModuleSpec& spec) {
    // The upper limit follows the rate to keep the centre below Nyquist: at 16000 Hz it is 7040
    // Hz, not 12000.
    const float centre = clamp_control(read_control(values, spec, "freq"), 2500.0f, std::min(0.44f * rate_, 12000.0f));
    const float q = clamp_control(read_control(values, spec, "width"), 0.5f, 4.0f);
    band_ = bandpass_coefficients(centre, rate_, q);
    // The corner sits below the band centre, for example 4680 Hz for a centre of 6000 Hz.
    silk_ = fx::highpass_coefficients(clamp_control(0.78f * centre, 1800.0f, 0.44f * rate_), rate_, 0.707f);
    threshold_db_ = clamp_control(read_control(values, spec, "threshold"), -50.0f, 0.0f);
    range_db_ = clamp_control(read_control(values, spec, "range"), 0.0f, 20.0f);
    const std::int32_t mode = choice_index(read_control(values, spec, "mode"));
    mode_ = mode >= 0 && mode < 3 ? mode : 0;
}

void DeEsserProcessor::process_mono(std::span<float> samples) {
    // With practically no range the samples stay untouched and the filter states stand still; the
    // reduction is zeroed so that none is carried into later blocks.
    if (range_db_ <= 0.05f) {
        reduction_ = 0.0f;
        return;
    }
    SectionState band = band_state_;
    SectionState silk = silk_state_;
    float r = reduction_;
    for (float& x : samples) {
        const float b = run_section(band_, band, x);
        r = follow_toward(r, band_overshoot(b, threshold_db_, 0.72f, range_db_), rise_, fall_);
        // The followed reduction is in dB: 6 dB gives a gain near 0.5, so cut is near 0.5 too.
        const float g = sample_db_to_gain(-r);
        const float cut = 1.0f - g;
        float y;
        // Mode 1 turns down the whole signal, while the other modes take away only filtered parts
        // of it.
        if (mode_ == 1) {
            y = x * g;
        } else if (mode_ == 2) {
            // This mode alone runs the high-pass, so its state advances only here.
            y = x - (0.15f * run_section(silk_, silk, x) + 0.65f * b) * cut;
        } else {
            y = x - cut * b;
        }
        x = fx::flush_subnormal(y);
    }
    band_state_ = band;
    silk_state_ = silk;
    reduction_ = r;
}

void DeEsserProcessor::reset() noexcept {
    band_state_ = {};
    silk_state_ = {};
    reduction_ = 0.0f;
}

DeHarshProcessor::DeHarshProcessor(float rate_hz) : rate_(processor_rate(rate_hz)) {}

void DeHarshProcessor::configure(const ModuleValues& values, const ModuleSpec& spec) {
    const float centre = clamp_control(read_control(values, spec, "freq"), 1400.0f, std::min(0.42f * rate_, 5500.0f));
    band_ = bandpass_coefficients(centre, rate_, deharsh_q(choice_index(read_control(values, spec, "mode"))));
    const float speed = clamp_control(read_control(values, spec, "speed"), 5.0f, 120.0f);
    // The rise is a quarter of the speed and the fall 1.4 times it: 40 gives 10 ms and 56 ms. At
    // the lowest speed, 5, the quarter is 1.25 ms and the 1.5 ms floor applies.
    rise_ = one_pole_coefficient(std::max(0.25f * speed, 1.5f), rate_);
    fall_ = one_pole_coefficient(1.4f * speed, rate_);
    threshold_db_ = clamp_control(read_control(values, spec, "threshold"), -48.0f, 0.0f);
    depth_db_ = clamp_control(read_control(values, spec, "depth"), 0.0f, 15.0f);
}

void DeHarshProcessor::process_mono(std::span<float> samples) {
    if (depth_db_ <= 0.05f) {
        reduction_ = 0.0f;
        return;
    }
    SectionState band = band_state_;
    float r = reduction_;
    for (float& x : samples) {
        const float b = run_section(band_, band, x);
        r = follow_toward(r, band_overshoot(b, threshold_db_, 0.65f, depth_db_), rise_, fall_);
        // Subtracting a share of the band leaves the signal unchanged when the reduction is zero,
        // since the gain is then 1.
        x = fx::flush_subnormal(x - (1.0f - sample_db_to_gain(-r)) * b);
    }
    band_state_ = band;
    reduction_ = r;
}

void DeHarshProcessor::reset() noexcept {
    band_state_ = {};
    reduction_ = 0.0f;
}

}  // namespace rack
