/*
 * Mixes a mono signal with the average of one to four delayed copies, whose delays are swept by
 * sines from one shared phase. Settings are clamped before they are stored; depth and mix then
 * glide towards their targets, while the others act from the next block. Each sample is pushed
 * into the history before the voices read it.
 */
#include "fx/modulation/ensemble_voices.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/history/history_readers.hpp"
#include "fx/subnormal.hpp"

namespace fx {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// The finite test must come first, since std::clamp would let NaN through.
float limited(float value, float fallback, float low, float high) noexcept {
    return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

EnsembleSettings sanitized(const EnsembleSettings& s) noexcept {
    const EnsembleSettings d;
    return {std::clamp<std::uint64_t>(s.voices, 1, 4),
            limited(s.rate_hz, d.rate_hz, 0.01f, 16.0f),
            limited(s.depth, d.depth, 0.0f, 1.0f),
            limited(s.spread, d.spread, 0.0f, 1.0f),
            limited(s.mix, d.mix, 0.0f, 1.0f),
            limited(s.base_ms, d.base_ms, 1.0f, 30.0f),
            limited(s.excursion_ms, d.excursion_ms, 0.0f, 12.0f)};
}

// Gives the share of the remaining distance covered per sample: 0.025 s at 48000 Hz is 1200
// samples, so about 0.00083.
float one_pole(double seconds, float rate) noexcept {
    return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * rate)));
}

float step(FloatSmoother& s) noexcept {
    s.current = flush_subnormal(s.current + s.coefficient * (s.target - s.current));
    return s.current;
}

EnsembleVoices voices_with(std::size_t length, float rate, const EnsembleSettings& settings) {
    EnsembleVoices v;
    v.history = new_history_buffer(length);
    v.sample_rate = rate;
    v.depth.coefficient = one_pole(0.025, rate);
    v.mix.coefficient = one_pole(0.015, rate);
    set_ensemble_settings_now(v, settings);
    return v;
}

}  // namespace

EnsembleVoices new_ensemble_voices(float rate_hz) {
    const float rate = std::isfinite(rate_hz) ? std::clamp(rate_hz, 8000.0f, 384000.0f) : 48000.0f;
    // Room for 60 ms plus eight spare frames: 2888 at 48000 Hz.
    const auto length = static_cast<std::size_t>(std::ceil(60.0 * rate / 1000.0)) + 8;
    return voices_with(length, rate, {});
}

EnsembleVoices build_ensemble_voices(const DelayLineLayout& layout, const EnsembleSettings& settings) {
    const double rate = std::isfinite(layout.sample_rate) ? std::clamp(layout.sample_rate, 8000.0, 384000.0) : 48000.0;
    return voices_with(static_cast<std::size_t>(layout.frames), static_cast<float>(rate), settings);
}

// Also writes the clamped values back to the caller's settings. Only the targets move here, so
// depth and mix glide from where they are.
std::uint64_t sanitize_ensemble_settings(EnsembleVoices& v, EnsembleSettings& settings) noexcept {
    settings = sanitized(settings);
    v.settings = settings;
    v.depth.target = settings.depth;
    v.mix.target = settings.mix;
    return settings.voices;
}

// Skips the glide by putting both smoothers on their targets.
void set_ensemble_settings_now(EnsembleVoices& v, const EnsembleSettings& settings) noexcept {
    EnsembleSettings s = settings;
    sanitize_ensemble_settings(v, s);
    v.depth.current = v.depth.target;
    v.mix.current = v.mix.target;
}

void reset_ensemble_voices(EnsembleVoices& v) noexcept {
    v.history.clear();
    v.lfo_phase = 0.0f;
    v.depth.current = v.depth.target;
    v.mix.current = v.mix.target;
}

void process_ensemble_block(EnsembleVoices& v, std::span<float> samples) noexcept {
    const EnsembleSettings& s = v.settings;
    const auto n = static_cast<float>(s.voices);
    const float frames_per_ms = v.sample_rate / 1000.0f;
    // Leaves room for the 1 added at the read and for the older samples a cubic read takes. The
    // clamp below needs this to be at least 2, so the history must hold six frames or more.
    const double longest = static_cast<double>(v.history.length()) - 4.0;
    const float phase_step = kTwoPi * s.rate_hz / v.sample_rate;
    for (float& sample : samples) {
        const float x = std::isfinite(sample) ? sample : 0.0f;
        v.history.push(x);
        const float depth = step(v.depth);
        float sum = 0.0f;
        for (std::uint64_t i = 0; i < s.voices; ++i) {
            const float voice = static_cast<float>(i);
            // Voice centres are staggered: a base of 10 ms gives 10, 12.7, 15.4 and 18.1 ms.
            // Spread 1 spaces the sines evenly round the cycle, and 0 makes them move together.
            const float ms = s.base_ms * (1.0f + 0.27f * voice) +
                             std::sin(v.lfo_phase + voice * kTwoPi * s.spread / n) * s.excursion_ms * depth;
            const double delay = std::clamp(static_cast<double>(ms * frames_per_ms), 2.0, longest);
            // Delay 0 is the sample just written, which the history counts as 1 back.
            sum += read_history_cubic(v.history, delay + 1.0);
        }
        const float wet = sum / n;
        v.lfo_phase += phase_step;
        // One subtraction is enough, because the clamped rates keep the step far below a full
        // turn.
        if (v.lfo_phase >= kTwoPi) v.lfo_phase -= kTwoPi;
        const float m = step(v.mix);
        if (m != 0.0f) sample = flush_subnormal(wet * m + x * (1.0f - m));
    }
}

}  // namespace fx
