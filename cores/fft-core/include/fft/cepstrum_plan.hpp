#pragma once
// Cepstra and liftered envelopes of spectra of n/2 + 1 values.

#include <complex>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "fft/fft_vector.hpp"
#include "fft/real_fft.hpp"
#include "fft/stft_error.hpp"

namespace fft {

// Immutable after construction; shared by any number of threads, each with
// its own workspace. [any-thread]
class CepstrumPlan {
public:
    std::uint64_t frame_size() const noexcept { return transform_->size(); }
    const RealFft& transform() const noexcept { return *transform_; }

private:
    friend std::expected<CepstrumPlan, StftError> new_cepstrum_plan(std::uint64_t);
    explicit CepstrumPlan(std::shared_ptr<const RealFft> transform) : transform_(std::move(transform)) {}

    std::shared_ptr<const RealFft> transform_;
};

// Frame size n even with 4 <= n <= 65536, else Geometry; Fft when it cannot be planned.
[[nodiscard]] std::expected<CepstrumPlan, StftError> new_cepstrum_plan(std::uint64_t frame_size);

// Buffers of one caller, overwritten by every call; reusable across calls of
// plans of its size.
struct CepstrumWorkspace {
    FftVector<std::complex<float>> bins;  // n/2 + 1
    FftVector<float> quefrency;           // n
};

CepstrumWorkspace new_cepstrum_workspace(const CepstrumPlan& plan);

// The unnormalised inverse transform of `values` (n/2 + 1) taken as real
// bins: n times the real cepstrum when fed log magnitudes. The span is the
// workspace's quefrency buffer, valid until its next use. Errors: Geometry
// (wrong value count or workspace size), Fft.
[[nodiscard]] std::expected<std::span<const float>, StftError> spectrum_cepstrum(const CepstrumPlan& plan,
                                                                                std::span<const float> values,
                                                                                CepstrumWorkspace& workspace);

// Smooths `values` (n/2 + 1, rewritten in place) by keeping quefrencies
// 0 .. a - 1 weighted by `low` (a values) and n - m .. n - 1 weighted by
// `high` (m values), each also scaled by 1/n, and transforming back; the
// result is the real part. Empty lifters zero the values. Errors: Geometry
// (wrong value count or workspace size, m > n, or n - m < a), Fft; on error
// the values are unchanged.
[[nodiscard]] std::expected<void, StftError> cepstral_envelope(const CepstrumPlan& plan, std::span<float> values,
                                                               std::span<const float> low,
                                                               std::span<const float> high,
                                                               CepstrumWorkspace& workspace);

}  // namespace fft
