/*
 * Applies the master gain and the final limiter to two channels in place.
 * configure_master_output_stage sets the targets, ramp_master_gain glides the gain towards its
 * target, and run_master_limiter sends the block through either the live guard or the look-ahead
 * limiter, whose output comes kTruePeakLatency frames late. Both paths keep state in
 * MasterOutputStage from block to block, so a change of mode clears them. The true-peak path also
 * measures its own output with a short interpolating filter.
 */
#include "fx/outputdynamics/rack.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "fx/subnormal.hpp"

namespace fx {

namespace {

double sinc(double x) {
    if (std::fabs(x) < 1e-8) return 1.0;
    return std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

// Phase i estimates the signal i / kReconstructionPhases of a sample before the centre tap, with a
// windowed sinc divided by its sum so that a constant input keeps its level. Phase 0 is an exact 1
// at tap 12, so the plain sample is among the measured values.
ReconstructionFilter new_reconstruction_filter() {
    ReconstructionFilter f;
    for (std::uint32_t i = 0; i < kReconstructionPhases; ++i) {
        const double a = static_cast<double>(i) / kReconstructionPhases;
        double taps[kReconstructionTaps];
        double sum = 0.0;
        for (std::uint32_t k = 0; k < kReconstructionTaps; ++k) {
            const double t = static_cast<double>(k) - 12.0;
            const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / 24.0);
            taps[k] = i == 0 ? (k == 12 ? 1.0 : 0.0) : sinc(a + t) * window;
            sum += taps[k];
        }
        for (std::uint32_t k = 0; k < kReconstructionTaps; ++k) {
            f.coefficients[k][i] = static_cast<float>(std::fabs(sum) > 1e-9 ? taps[k] / sum : taps[k]);
        }
    }
    return f;
}

// Pushes one output sample; the largest magnitude of its four phases.
float reconstruct(ReconstructionFilter& f, float x) {
    // Each sample is stored twice, kReconstructionTaps apart, so the taps can read one unbroken
    // run from the oldest sample wherever the position stands.
    f.history[f.position] = x;
    f.history[f.position + kReconstructionTaps] = x;
    f.position = (f.position + 1) % kReconstructionTaps;
    const float* oldest = &f.history[f.position];
    std::array<float, kReconstructionPhases> sums{};
    for (std::uint32_t k = 0; k < kReconstructionTaps; ++k) {
        for (std::uint32_t i = 0; i < kReconstructionPhases; ++i) sums[i] += oldest[k] * f.coefficients[k][i];
    }
    float peak = 0.0f;
    for (const float s : sums) peak = std::max(peak, std::fabs(s));
    return peak;
}

float finite_sample(float x) { return std::isfinite(x) ? flush_subnormal(x) : 0.0f; }

// A dry sample at or below 1e-12 gives no usable ratio and counts as gain 1. Ratios over 1 are cut
// to 1, so only reduction is reported: 0.4 out of 0.8 gives 0.5.
float channel_gain(float limited, float dry) {
    return std::fabs(dry) > 1e-12f ? std::min(std::fabs(limited / dry), 1.0f) : 1.0f;
}

// The list is positional and must follow the field order of TruePeakLimiterSettings. Percent
// becomes a share here: 35 gives 0.35.
TruePeakLimiterSettings limiter_settings(const PeakGuardSettings& s) {
    return {0.0f, s.ceiling_db, s.release_ms, s.hold_ms, s.auto_release_percent / 100.0f, 1.0f, 1.0f, 0.65f};
}

// Puts back the resting state that guard_passes tests for; ceiling and coefficients stay.
void restart_guard(PeakGuard& g) {
    g.gain = 1.0f;
    g.hold_counter = 0;
    g.adaptive_state = 0.0f;
}

// Drops the signal memory but keeps the filter coefficients, which are computed only when the
// stage is made.
void clear_true_peak(TruePeakState& tp) {
    tp.ring.fill({});
    tp.ring_position = 0;
    reset_true_peak_limiter(tp.limiter);
    tp.left.history.fill(0.0f);
    tp.left.position = 0;
    tp.right.history.fill(0.0f);
    tp.right.position = 0;
}

// Whether the guard, at rest (gain 1, no hold, no auto release moving), would
// pass every frame of the block unchanged but for the zeroing of values that
// are not finite or subnormal: no sample reaches past the ceiling.
bool guard_passes(const PeakGuard& g, std::span<const float> left, std::span<const float> right,
                  std::size_t frames) noexcept {
    if (!(g.gain == 1.0f && g.hold_counter == 0 && (g.adaptive_amount <= 0.0f || g.adaptive_state == 0.0f))) {
        return false;
    }
    bool within = true;
    // A NaN fails the comparison too, so a block that holds one goes through the guard frame by
    // frame.
    for (std::size_t n = 0; n < frames; ++n) {
        within &= std::fabs(left[n]) <= g.ceiling;
        within &= std::fabs(right[n]) <= g.ceiling;
    }
    return within;
}

MasterLimiterReport run_live(MasterOutputStage& stage, std::span<float> left, std::span<float> right,
                             std::size_t frames) {
    MasterLimiterReport report;
    if (guard_passes(stage.guard, left, right, frames)) {
        for (std::size_t n = 0; n < frames; ++n) {
            left[n] = flush_subnormal(left[n]);
            right[n] = flush_subnormal(right[n]);
        }
        return report;
    }
    for (std::size_t n = 0; n < frames; ++n) {
        const OutputFrame out = apply_peak_guard(stage.guard, left[n], right[n]);
        left[n] = out.left;
        right[n] = out.right;
        report.lowest_gain = std::min(report.lowest_gain, stage.guard.gain);
    }
    return report;
}

MasterLimiterReport run_true_peak(TruePeakState& tp, std::span<float> left, std::span<float> right, std::size_t frames,
                                  bool limited) {
    MasterLimiterReport report;
    report.true_peak_measured = true;
    for (std::size_t n = 0; n < frames; ++n) {
        LookAheadFrame& slot = tp.ring[tp.ring_position];
        // The old frame must be copied before its slot is overwritten. It went in kTruePeakLatency
        // calls ago, the same delay as inside the limiter, so dry and wet line up. The limited
        // flag travels with the frame, so a change of bypass lands on the frames that came in with
        // it.
        const LookAheadFrame old = slot;
        slot = {finite_sample(left[n]), finite_sample(right[n]), static_cast<std::uint8_t>(limited)};
        tp.ring_position = (tp.ring_position + 1) % kTruePeakLatency;

        // The limiter is fed even for frames that will not be limited; otherwise its delay and
        // gains would hold stale audio when limiting comes back.
        const OutputFrame wet = true_peak_limiter_sample(tp.limiter, slot.left, slot.right);
        float gain = 1.0f;
        OutputFrame out{old.left, old.right};
        if (old.limited != 0) {
            out = wet;
            gain = std::min(channel_gain(wet.left, old.left), channel_gain(wet.right, old.right));
        }
        left[n] = out.left;
        right[n] = out.right;
        report.true_peak =
            std::max({report.true_peak, reconstruct(tp.left, out.left), reconstruct(tp.right, out.right)});
        report.lowest_gain = std::min(report.lowest_gain, gain);
    }
    return report;
}

}  // namespace

MasterOutputStage new_master_output_stage(float sample_rate) {
    MasterOutputStage stage;
    // The ramp has a time constant of 15 ms: at 48000 Hz, t is 720 frames and the coefficient
    // about 0.00139. A NaN rate counts as 1 here, while the guard's rate below falls back to
    // 48000.
    const float t = (std::isnan(sample_rate) ? 1.0f : std::max(sample_rate, 1.0f)) * 0.015f;
    stage.gain_coefficient = t <= 1.1920929e-7f ? 1.0f : 1.0f - std::exp(-1.0f / t);

    const float rate = std::isfinite(sample_rate) ? std::clamp(sample_rate, 1000.0f, 768000.0f) : 48000.0f;
    stage.guard.sample_rate = rate;
    stage.guard.ceiling = 1.0f;
    stage.guard.adaptive_coefficient = 1.0f - std::exp(-1.0f / (0.12f * rate));
    apply_peak_guard_settings(stage.guard, PeakGuardSettings{});

    stage.true_peak = std::make_unique<TruePeakState>();
    stage.true_peak->limiter = new_true_peak_limiter(sample_rate, limiter_settings(PeakGuardSettings{}));
    stage.true_peak->left = new_reconstruction_filter();
    stage.true_peak->right = stage.true_peak->left;
    return stage;
}

void configure_master_output_stage(MasterOutputStage& stage, float level, bool enabled,
                                   PeakGuardSettings& settings) noexcept {
    // Cleans the caller's settings in place, before the comparisons, so that new and stored values
    // are compared in the same form.
    sanitize_peak_guard_settings(settings);
    if (std::isfinite(level)) stage.target_gain = level;
    const bool mode_changed = settings.mode != stage.settings.mode;
    // Both paths start a new mode without audio, gain or hold left from their last run.
    if (mode_changed) {
        clear_true_peak(*stage.true_peak);
        restart_guard(stage.guard);
    }
    if (mode_changed || settings != stage.settings) {
        apply_peak_guard_settings(stage.guard, settings);
        configure_true_peak_limiter(stage.true_peak->limiter, limiter_settings(settings));
        stage.settings = settings;
    }
    // Only the guard restarts on this switch. The true-peak path keeps running while disabled and
    // takes the change through its per-frame flag.
    if (enabled != stage.enabled) {
        restart_guard(stage.guard);
        stage.enabled = enabled;
    }
}

void ramp_master_gain(MasterOutputStage& stage, std::span<float> left, std::span<float> right) noexcept {
    const std::size_t frames = std::min(left.size(), right.size());
    // At its target (+0 or a positive normal number) the ramp's step leaves
    // the gain as it is.
    if (stage.gain == stage.target_gain &&
        (std::bit_cast<std::uint32_t>(stage.gain) == 0u || (stage.gain > 0.0f && std::isnormal(stage.gain)))) {
        // A gain of -0 would step to +0 and a subnormal one would be flushed, so neither may use
        // this shortcut.
        const float gain = stage.gain;
        for (std::size_t n = 0; n < frames; ++n) {
            left[n] = flush_subnormal(left[n] * gain);
            right[n] = flush_subnormal(right[n] * gain);
        }
        return;
    }
    for (std::size_t n = 0; n < frames; ++n) {
        // Each frame covers the same share of the remaining gap: with a coefficient of 0.00139, a
        // gain of 1 heading for 0 moves to 0.99861.
        stage.gain = flush_subnormal(stage.gain + (stage.target_gain - stage.gain) * stage.gain_coefficient);
        left[n] = flush_subnormal(left[n] * stage.gain);
        right[n] = flush_subnormal(right[n] * stage.gain);
    }
}

MasterLimiterReport run_master_limiter(MasterOutputStage& stage, std::span<float> left, std::span<float> right,
                                       bool bypass) noexcept {
    const std::size_t frames = std::min(left.size(), right.size());
    // Live mode leaves the audio alone when disabled or bypassed. True-peak mode still runs then,
    // because skipping it would remove the delay and the measurement.
    if (stage.settings.mode == GuardMode::Live) {
        if (!stage.enabled || bypass) return {};
        return run_live(stage, left, right, frames);
    }
    return run_true_peak(*stage.true_peak, left, right, frames, stage.enabled && !bypass);
}

// The gain jumps to its target, so playback after a reset does not fade from the old value.
void reset_master_output_stage(MasterOutputStage& stage) noexcept {
    restart_guard(stage.guard);
    clear_true_peak(*stage.true_peak);
    if (std::isfinite(stage.target_gain)) stage.gain = stage.target_gain;
}

}  // namespace fx
