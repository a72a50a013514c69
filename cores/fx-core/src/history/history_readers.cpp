#include "fx/history/history_readers.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

namespace fx {

using detail::glide;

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

float read_scaled_tap_linear(const SampleHistory& history, const TapGlide& tap, double scale, double offset) noexcept {
    return glide(read_history_linear(history, tap.old_delay * scale + offset),
                 read_history_linear(history, tap.new_delay * scale + offset), tap.weight);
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
