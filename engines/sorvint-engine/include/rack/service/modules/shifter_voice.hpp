#pragma once
// A delay-line pitch shifter: two cubic taps half a window apart whose delay
// drifts with the pitch ratio, cross-faded by a raised cosine so that each
// tap is silent where its delay jumps by one window. Its output lags the
// input by about half a window.

#include <cstddef>
#include <vector>

namespace rack {

// The window in samples of a voice of `window_ms` at `rate_hz`: the time
// limited to 12 .. 60 ms, the rate raised to 8000 Hz, rounded, limited to
// 128 .. 3072 samples. [any-thread]
float shifter_window_samples(float rate_hz, float window_ms) noexcept;

class ShifterVoice {
public:
    // Window from shifter_window_samples; the ring is the smallest power of
    // two above window + 15. Allocates.
    // [main-thread & !active]
    ShifterVoice(float rate_hz, float window_ms);

    // Output frequency over input frequency. [audio-thread & processing]
    void set_ratio(float ratio) noexcept { ratio_ = ratio; }
    // Stores x (limited to ±2, non-finite and subnormal as 0) and returns the shifted
    // sample. [audio-thread & processing]
    float step(float x) noexcept;
    // As `step`, and also reads the ring `dry_delay` samples behind the new
    // sample into `dry` (the latency-matched input). [audio-thread & processing]
    float step_with_dry(float x, float dry_delay, float& dry) noexcept;
    // Stores x as `step` does and returns the ring `delay` samples behind it;
    // the phase stays. [audio-thread & processing]
    float step_delay_only(float x, float delay) noexcept;
    // Ring zeroed, write index 0, phase 0.5; ratio and window kept.
    // [audio-thread & processing]
    void reset() noexcept;

    float window() const noexcept { return window_; }
    std::size_t ring_size() const noexcept { return ring_.size(); }
    float phase() const noexcept { return phase_; }
    float ratio() const noexcept { return ratio_; }

private:
    void store(float x) noexcept;
    float shifted() noexcept;

    std::vector<float> ring_;
    std::size_t write_ = 0;
    float window_ = 0.0f;
    float phase_ = 0.5f;
    float ratio_ = 1.0f;
};

}  // namespace rack
