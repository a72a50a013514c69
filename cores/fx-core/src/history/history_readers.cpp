#include "fx/history/history_readers.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

namespace fx {

namespace {

struct SplitDelay {
    std::size_t whole;
    double fraction;
};

// The delay limited to 0..last (NaN to 0), split into whole and fraction.
SplitDelay split_delay(double delay, std::size_t last) noexcept {
    const double limit = static_cast<double>(last);
    const double d = delay > 0.0 ? std::min(delay, limit) : 0.0;
    const double whole = std::floor(d);
    return {static_cast<std::size_t>(whole), d - whole};
}

std::size_t last_for(const SampleHistory& history, std::size_t reach) noexcept {
    return history.length() > reach ? history.length() - reach : 0;
}

// The sample `frames` back where frames may be -1 (one past the newest,
// which wraps to the slot after the write index).
float back_or_ahead(const SampleHistory& history, std::ptrdiff_t frames) noexcept {
    if (frames >= 0) return history.back(static_cast<std::size_t>(frames));
    const std::size_t next = history.write + 1;
    return history.samples[next == history.length() ? 0 : next];
}

float glide(float old_value, float new_value, float weight) noexcept { return old_value + weight * (new_value - old_value); }

}  // namespace

float read_history_cubic(const SampleHistory& history, double delay) noexcept {
    const SplitDelay s = split_delay(delay, last_for(history, 2));
    const auto k = static_cast<std::ptrdiff_t>(s.whole);
    const double p0 = back_or_ahead(history, k - 1);
    const double p1 = history.back(s.whole);
    const double p2 = history.back(s.whole + 1);
    const double p3 = history.back(s.whole + 2);
    const double f = s.fraction;
    const double c1 = 0.5 * (p2 - p0);
    const double c2 = p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3;
    const double c3 = 0.5 * (p3 - p0) + 1.5 * (p1 - p2);
    return static_cast<float>(((c3 * f + c2) * f + c1) * f + p1);
}

float read_history_linear(const SampleHistory& history, double delay) noexcept {
    const SplitDelay s = split_delay(delay, last_for(history, 1));
    const double a = history.back(s.whole);
    const double b = history.back(s.whole + 1);
    return static_cast<float>((1.0 - s.fraction) * a + s.fraction * b);
}

std::pair<float, float> read_tap_glide_cubic(const SampleHistory& left, const SampleHistory& right,
                                             const TapGlide& tap) noexcept {
    const float new_left = read_history_cubic(left, tap.new_delay);
    const float new_right = read_history_cubic(right, tap.new_delay);
    if (tap.weight == 1.0f) return {new_left, new_right};
    return {glide(read_history_cubic(left, tap.old_delay), new_left, tap.weight),
            glide(read_history_cubic(right, tap.old_delay), new_right, tap.weight)};
}

float read_tap_glide_linear(std::span<const TapGlide> taps, const SampleHistory& history, std::size_t tap) noexcept {
    assert(taps.size() <= 8 && tap < taps.size());
    const TapGlide& t = taps[tap];
    const float new_value = read_history_linear(history, t.new_delay);
    if (t.weight == 1.0f) return new_value;
    return glide(read_history_linear(history, t.old_delay), new_value, t.weight);
}

std::pair<float, float> read_tap_pair(const SampleHistory& left, const SampleHistory& right,
                                      const TapChoiceGlide& choice, std::span<const TapGlide> taps) noexcept {
    const float new_left = read_tap_glide_linear(taps, left, choice.new_tap);
    const float new_right = read_tap_glide_linear(taps, right, choice.new_tap);
    if (choice.weight == 1.0f) return {new_left, new_right};
    return {glide(read_tap_glide_linear(taps, left, choice.old_tap), new_left, choice.weight),
            glide(read_tap_glide_linear(taps, right, choice.old_tap), new_right, choice.weight)};
}

float read_scaled_tap_cubic(const SampleHistory& history, const TapGlide& tap, double scale, double offset) noexcept {
    const double delay = tap.weight == 1.0f ? tap.new_delay : tap.old_delay;
    return read_history_cubic(history, std::round(delay * scale) + offset);
}

float read_scaled_tap_linear(const SampleHistory& history, const TapGlide& tap, double scale, double offset) noexcept {
    return glide(read_history_linear(history, tap.old_delay * scale + offset),
                 read_history_linear(history, tap.new_delay * scale + offset), tap.weight);
}

float read_scaled_tap_sample(const SampleHistory& history, const TapGlide& tap, double scale) noexcept {
    const auto whole = [&](double delay) {
        return history.back(split_delay(std::round(delay * scale), history.length()).whole);
    };
    return glide(whole(tap.old_delay), whole(tap.new_delay), tap.weight);
}

std::pair<float, float> read_history_linear_stereo(const SampleHistory& left, const SampleHistory& right,
                                                   double delay) noexcept {
    return {read_history_linear(left, delay + 1.0), read_history_linear(right, delay + 1.0)};
}

ModulatedRead bounded_modulated_read(const SampleHistory& history, double modulation, double delay) noexcept {
    assert(delay >= 2.0);
    const double at = delay + std::clamp(modulation, 2.0 - delay, delay - 2.0);
    return {read_history_cubic(history, at), read_history_linear(history, at)};
}

}  // namespace fx
