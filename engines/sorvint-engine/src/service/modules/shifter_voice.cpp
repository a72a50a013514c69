/*
 * Shifts pitch with two read taps moving through a ring of recent samples. Each step stores the
 * input, reads and crossfades the taps, then advances the phase and the write position. The
 * delay-only path shares the ring but leaves the phase alone.
 */
#include "rack/service/modules/shifter_voice.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <span>

#include "fx/subnormal.hpp"
#include "rack/service/modules/filter_primitives.hpp"

namespace rack {

float shifter_window_samples(float rate_hz, float window_ms) noexcept {
    const float ms = std::clamp(window_ms, 12.0f, 60.0f);
    const float rate = std::isfinite(rate_hz) ? std::max(rate_hz, 8000.0f) : 8000.0f;
    return std::clamp(std::round(ms * rate / 1000.0f), 128.0f, 3072.0f);
}

ShifterVoice::ShifterVoice(float rate_hz, float window_ms) : window_(shifter_window_samples(rate_hz, window_ms)) {
    // The power-of-two size lets the write index wrap with a mask, and the 16 extra samples leave
    // room for the cubic reads: 1248 gives 2048.
    ring_.assign(std::bit_ceil(static_cast<std::size_t>(window_) + 16), 0.0f);
}

void ShifterVoice::store(float x) noexcept {
    ring_[write_] = std::isfinite(x) ? fx::flush_subnormal(std::clamp(x, -2.0f, 2.0f)) : 0.0f;
}

float ShifterVoice::shifted() noexcept {
    const std::span<const float> ring(ring_);
    const float other = phase_ < 0.5f ? phase_ + 0.5f : phase_ - 0.5f;
    const float a = read_ring_cubic(ring, write_, phase_ * window_ + 2.0f);
    const float b = read_ring_cubic(ring, write_, other * window_ + 2.0f);
    // Zero at phase 0 and 1 at phase 0.5, so each tap is silent when its delay jumps across the
    // window.
    const float weight = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * phase_);
    const float y = b * (1.0f - weight) + a * weight;
    // std::fmod(next, 1): exact, and a single subtraction between 1 and 2.
    const float next = phase_ + (1.0f - ratio_) / window_;
    phase_ = next >= 0.0f && next < 1.0f ? next : next >= 1.0f && next < 2.0f ? next - 1.0f : std::fmod(next, 1.0f);
    // std::fmod keeps the sign, so negative results are lifted into range.
    if (phase_ < 0.0f) phase_ += 1.0f;
    write_ = (write_ + 1) & (ring_.size() - 1);
    return y;
}

float ShifterVoice::step(float x) noexcept {
    store(x);
    return shifted();
}

float ShifterVoice::step_with_dry(float x, float dry_delay, float& dry) noexcept {
    store(x);
    dry = read_ring_cubic(ring_, write_, dry_delay);
    return shifted();
}

float ShifterVoice::step_delay_only(float x, float delay) noexcept {
    store(x);
    const float y = read_ring_cubic(ring_, write_, delay);
    write_ = (write_ + 1) & (ring_.size() - 1);
    return y;
}

void ShifterVoice::reset() noexcept {
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    write_ = 0;
    // Mid-window, tap a has full weight and a delay of half the window plus 2.
    phase_ = 0.5f;
}

}  // namespace rack
