#pragma once
// Fractional-delay reads of sample histories, shared by the modulated and
// multi-tap processors. A delay d is in frames back (the newest sample is 1
// back); its whole part is k and its fraction f. Delays are limited to what
// the history holds (0..length - 2 for cubic reads, 0..length - 1 for linear
// ones; NaN reads at 0); the processors' layouts keep them inside anyway.
// Every function is [audio-thread]: no allocation, lock or system call.

#include <cstddef>
#include <span>
#include <utility>

#include "fx/fast_math.hpp"
#include "fx/history/sample_history.hpp"

namespace fx {

// One tap's glide from an old to a new delay (frames), weight 0..1 of the new.
struct TapGlide {
    double old_delay = 0.0;
    double new_delay = 0.0;
    float weight = 1.0f;
};

// A glide from an old to a new choice of tap, weight 0..1 of the new.
struct TapChoiceGlide {
    std::size_t old_tap = 0;
    std::size_t new_tap = 0;
    float weight = 1.0f;
};

// Both reads of a modulated delay, taken at the same delay.
struct ModulatedRead {
    float cubic;
    float linear;
};

// A delay limited to what a read reaches, as whole frames and a fraction; a
// read repeated at one delay splits it once.
struct SplitDelay {
    std::size_t whole;
    double fraction;
};

namespace detail {

// The delay limited to 0..last (NaN to 0).
inline SplitDelay split_delay(double delay, std::size_t last) noexcept {
    const double limit = static_cast<double>(last);
    const double d = delay > 0.0 ? (delay < limit ? delay : limit) : 0.0;
    const auto whole = static_cast<std::size_t>(d);  // d >= 0: truncation is the floor
    return {whole, d - static_cast<double>(whole)};
}

inline float glide(float old_value, float new_value, float weight) noexcept {
    return old_value + weight * (new_value - old_value);
}

// The slot `frames` back from the write index (0 <= frames <= length).
inline std::size_t slot_back(const SampleHistory& history, std::size_t frames) noexcept {
    return history.write >= frames ? history.write - frames : history.write + history.length() - frames;
}

}  // namespace detail

// The delay as read_history_cubic limits it: 0..length - 2.
inline SplitDelay cubic_delay(const SampleHistory& history, double delay) noexcept {
    const std::size_t length = history.length();
    return detail::split_delay(delay, length > 2 ? length - 2 : 0);
}

// The delay as read_history_linear limits it: 0..length - 1.
inline SplitDelay linear_delay(const SampleHistory& history, double delay) noexcept {
    const std::size_t length = history.length();
    return detail::split_delay(delay, length > 1 ? length - 1 : 0);
}

// Four-point cubic Hermite with Catmull-Rom tangents through the samples
// k - 1, k, k + 1 and k + 2 back, evaluated between k and k + 1 at f. At
// k = 0 the sample "one past the newest" is the slot after the write index.
inline float read_history_cubic(const SampleHistory& history, SplitDelay s) noexcept {
    const std::size_t length = history.length();
    const float* samples = history.samples.data();
    const std::size_t i1 = detail::slot_back(history, s.whole);
    const std::size_t i0 = i1 + 1 == length ? 0 : i1 + 1;
    const std::size_t i2 = i1 == 0 ? length - 1 : i1 - 1;
    const std::size_t i3 = i2 == 0 ? length - 1 : i2 - 1;
    const double p0 = samples[i0];
    const double p1 = samples[i1];
    const double p2 = samples[i2];
    const double p3 = samples[i3];
    const double f = s.fraction;
    const double c1 = 0.5 * (p2 - p0);
    const double c2 = p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3;
    const double c3 = 0.5 * (p3 - p0) + 1.5 * (p1 - p2);
    return static_cast<float>(((c3 * f + c2) * f + c1) * f + p1);
}
inline float read_history_cubic(const SampleHistory& history, double delay) noexcept {
    return read_history_cubic(history, cubic_delay(history, delay));
}

// Whether cubic_reads_before_pushes reaches s for the last `frames` pushes.
inline bool cubic_reads_reach(const SampleHistory& history, SplitDelay s, std::size_t frames) noexcept {
    return s.whole >= 2 && s.whole + 2 + frames <= history.length();
}

// read_history_cubic at s as each of the last out.size() pushes saw it just
// before its write, oldest first; cubic_reads_reach must hold.
void cubic_reads_before_pushes(const SampleHistory& history, SplitDelay s, std::span<float> out) noexcept;

// Whether cubic_reads_ahead reaches s for the next `frames` pushes.
inline bool cubic_reads_ahead_reach(const SampleHistory& history, SplitDelay s, std::size_t frames) noexcept {
    return s.whole >= frames + 1 && s.whole + 2 <= history.length();
}

// read_history_cubic at s as each of the next out.size() pushes will see it
// just before its write; cubic_reads_ahead_reach must hold.
void cubic_reads_ahead(const SampleHistory& history, SplitDelay s, std::span<float> out) noexcept;

// (1 - f) x the sample k back + f x the sample k + 1 back.
inline float read_history_linear(const SampleHistory& history, SplitDelay s) noexcept {
    const std::size_t i = detail::slot_back(history, s.whole);
    const double a = history.samples[i];
    const double b = history.samples[i == 0 ? history.length() - 1 : i - 1];
    return static_cast<float>((1.0 - s.fraction) * a + s.fraction * b);
}
inline float read_history_linear(const SampleHistory& history, double delay) noexcept {
    return read_history_linear(history, linear_delay(history, delay));
}

// The same read as read_history_cubic, under the name the spatial
// processors use.
inline float spatial_cubic_read(const SampleHistory& history, double delay) noexcept {
    return read_history_cubic(history, delay);
}

// Per channel: the cubic read at the new delay when the weight is exactly 1,
// else old read + weight x (new read - old read). Returns (left, right).
std::pair<float, float> read_tap_glide_cubic(const SampleHistory& left, const SampleHistory& right,
                                             const TapGlide& tap) noexcept;

// The linear read of taps[tap], glided as read_tap_glide_cubic does. `taps`
// holds at most 8 taps; `tap` must index one of them.
float read_tap_glide_linear(std::span<const TapGlide> taps, const SampleHistory& history, std::size_t tap) noexcept;

// Per channel: read_tap_glide_linear of the new tap when the choice's weight
// is exactly 1, else old-tap read + weight x (new-tap read - old-tap read).
std::pair<float, float> read_tap_pair(const SampleHistory& left, const SampleHistory& right,
                                      const TapChoiceGlide& choice, std::span<const TapGlide> taps) noexcept;

// Scaled tap reads of the room: each of the tap's delays times `scale`.
// Cubic at round(delay x scale) + offset, one read: at the new delay when the
// weight is exactly 1, else at the old delay.
inline float read_scaled_tap_cubic(const SampleHistory& history, const TapGlide& tap, double scale,
                                   double offset) noexcept {
    const double delay = tap.weight == 1.0f ? tap.new_delay : tap.old_delay;
    return read_history_cubic(history, round_half_away(delay * scale) + offset);
}
// Linear at delay x scale + offset, at both delays mixed by the weight.
float read_scaled_tap_linear(const SampleHistory& history, const TapGlide& tap, double scale, double offset) noexcept;
// The whole sample round(delay x scale) back, at both delays mixed by the
// weight.
inline float read_scaled_tap_sample(const SampleHistory& history, const TapGlide& tap, double scale) noexcept {
    const auto whole = [&](double delay) {
        return history.back(detail::split_delay(round_half_away(delay * scale), history.length()).whole);
    };
    if (tap.old_delay == tap.new_delay) {
        // One read: a finite v glides to v + w (v - v) = v, as histories hold no -0.
        const float v = whole(tap.new_delay);
        if (std::isfinite(v) && std::isfinite(tap.weight)) return v;
    }
    return detail::glide(whole(tap.old_delay), whole(tap.new_delay), tap.weight);
}

// Linear reads at delay + 1 on both channels. Returns (left, right).
[[gnu::always_inline]] inline std::pair<float, float> read_history_linear_stereo(const SampleHistory& left,
                                                                                 const SampleHistory& right,
                                                                                 double delay) noexcept {
    return {read_history_linear(left, delay + 1.0), read_history_linear(right, delay + 1.0)};
}

// The cubic and the linear read at d + clamp(m, 2 - d, d - 2), which stays
// within 2 .. 2d - 2 frames. The base delay d must be at least 2 frames.
ModulatedRead bounded_modulated_read(const SampleHistory& history, double modulation, double delay) noexcept;

}  // namespace fx
