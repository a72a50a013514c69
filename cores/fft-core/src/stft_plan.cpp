/*
 * Computes the magnitude spectrum of a single windowed frame. new_stft_plan pairs a precomputed
 * window with the shared FFT plan for that size, and stft_magnitude_spectrum multiplies the
 * samples by the window, transforms them and takes absolute values.
 */
#include "fft/stft_plan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "fft/fft_vector.hpp"
#include "overloaded.hpp"

namespace fft {

std::string SpectrumError::message() const {
    return std::visit(detail::Overloaded{
                          [](const ZeroFrameSize&) { return std::string("STFT frame size must be nonzero"); },
                          [](const InputLimit& e) {
                              return fmt::format("STFT input limit {} exceeds planned frame size {}", e.limit,
                                                 e.frame_size);
                          },
                          [](const Fft& e) { return "FFT failed: " + e.text; },
                      },
                      value);
}

StftPlan::StftPlan(std::vector<float> window, std::shared_ptr<const RealFft> transform)
    : window_(std::move(window)), transform_(std::move(transform)) {}

std::expected<StftPlan, SpectrumError> new_stft_plan(std::uint64_t frame_size) {
    if (frame_size == 0) return std::unexpected(SpectrumError{SpectrumError::ZeroFrameSize{}});
    auto transform = plan_real_fft(frame_size);
    if (!transform) return std::unexpected(SpectrumError{SpectrumError::Fft{transform.error().message()}});
    std::vector<float> window(static_cast<std::size_t>(frame_size), 1.0f);
    // A single-point window stays at 1, since the formula below would divide by zero.
    if (frame_size > 1) {
        const float last = static_cast<float>(frame_size - 1);
        // Symmetric Hann window: dividing by frame_size - 1 puts zeros at both ends. Size 5 gives
        // about 0, 0.5, 1, 0.5, 0.
        for (std::size_t i = 0; i < window.size(); ++i) {
            const float angle = (static_cast<float>(i) * 6.2831855f) / last;
            window[i] = (1.0f - std::cos(angle)) * 0.5f;
        }
    }
    return StftPlan(std::move(window), std::move(*transform));
}

// Uses at most limit samples, fewer if the span is shorter, and leaves the rest of the frame zero.
// With n = 8, limit = 6 and 4 samples, entries 4 to 7 are padding. No samples at all gives an
// all-zero spectrum, not an error.
std::expected<std::vector<float>, SpectrumError> stft_magnitude_spectrum(const StftPlan& plan,
                                                                        std::span<const float> samples,
                                                                        std::uint64_t limit) {
    const std::uint64_t n = plan.frame_size();
    if (limit > n) return std::unexpected(SpectrumError{SpectrumError::InputLimit{limit, n}});
    const std::size_t used = static_cast<std::size_t>(std::min<std::uint64_t>(limit, samples.size()));
    FftVector<float> input(static_cast<std::size_t>(n), 0.0f);
    for (std::size_t i = 0; i < used; ++i) input[i] = samples[i] * plan.window_[i];
    FftVector<std::complex<float>> bins(static_cast<std::size_t>(plan.transform_->bins()));
    if (auto done = plan.transform_->forward(input, bins); !done) {
        return std::unexpected(SpectrumError{SpectrumError::Fft{done.error().message()}});
    }
    std::vector<float> magnitudes(bins.size());
    // hypot avoids the overflow and underflow that squaring the parts could cause.
    for (std::size_t k = 0; k < bins.size(); ++k) magnitudes[k] = std::hypot(bins[k].real(), bins[k].imag());
    return magnitudes;
}

}  // namespace fft
