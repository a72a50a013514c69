#pragma once
// Magnitude spectrum of one frame under a symmetric Hann window.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "fft/real_fft.hpp"

namespace fft {

struct SpectrumError {
    struct ZeroFrameSize {};
    struct InputLimit {
        std::uint64_t limit;
        std::uint64_t frame_size;
    };
    struct Fft {
        std::string text;  // the transform library's message
    };

    std::variant<ZeroFrameSize, InputLimit, Fft> value;

    std::string message() const;
};

// Immutable after construction; shared by any number of threads. [any-thread]
class StftPlan {
public:
    // [1] for n = 1; otherwise 0.5 * (1 - cos(2 pi i / (n - 1))) in float.
    std::span<const float> window() const noexcept { return window_; }
    std::uint64_t frame_size() const noexcept { return window_.size(); }

private:
    friend std::expected<StftPlan, SpectrumError> new_stft_plan(std::uint64_t);
    friend std::expected<std::vector<float>, SpectrumError> stft_magnitude_spectrum(const StftPlan&,
                                                                                    std::span<const float>,
                                                                                    std::uint64_t);
    StftPlan(std::vector<float> window, std::shared_ptr<const RealFft> transform);

    std::vector<float> window_;
    std::shared_ptr<const RealFft> transform_;
};

// Any frame size n >= 1. Errors: ZeroFrameSize; Fft when size n cannot be planned.
[[nodiscard]] std::expected<StftPlan, SpectrumError> new_stft_plan(std::uint64_t frame_size);

// The n/2 + 1 unscaled magnitudes, bin 0 first, of the first
// min(limit, samples.size()) samples times the first values of the window,
// zero-padded to n. Allocates per call. Errors: InputLimit when limit > n, Fft.
[[nodiscard]] std::expected<std::vector<float>, SpectrumError> stft_magnitude_spectrum(const StftPlan& plan,
                                                                                      std::span<const float> samples,
                                                                                      std::uint64_t limit);

}  // namespace fft
