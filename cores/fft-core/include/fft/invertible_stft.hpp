#pragma once
// Analysis-resynthesis short-time Fourier transform: a periodic sine window of
// n samples, frames centred on multiples of the hop, and weighted overlap-add
// of modified spectra over a region of the signal.
//
// Frame i is centred on c = i * hop; its index j (0 <= j < n) holds signal
// sample c - n/2 + j, and samples outside the signal read as zero.
//
// Sections: plan; frame analysis; overlap-add (with the callables of region
// resynthesis); region resynthesis.

#include <complex>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "fft/fft_vector.hpp"
#include "fft/real_fft.hpp"
#include "fft/stft_error.hpp"

namespace fft {

// ---- plan -------------------------------------------------------------------

// Immutable after construction; one plan serves any number of concurrent
// calls, each with its own workspace or overlap-add state. [any-thread]
class InvertibleStft {
public:
    // w[i] = sin(pi * i / n), computed in double and rounded to float.
    std::span<const float> window() const noexcept { return window_; }
    std::uint64_t frame_size() const noexcept { return window_.size(); }
    std::uint64_t bins() const noexcept { return frame_size() / 2 + 1; }
    std::uint64_t hop() const noexcept { return hop_; }
    const RealFft& transform() const noexcept { return *transform_; }

private:
    friend std::expected<InvertibleStft, StftError> new_invertible_stft(std::uint64_t, std::uint64_t);
    InvertibleStft(std::vector<float> window, std::shared_ptr<const RealFft> transform, std::uint64_t hop);

    std::vector<float> window_;
    std::shared_ptr<const RealFft> transform_;
    std::uint64_t hop_;
};

// Frame size n even with 4 <= n <= 65536, hop in 1..=n/2; otherwise Geometry.
// Fft when the transforms of size n cannot be planned.
[[nodiscard]] std::expected<InvertibleStft, StftError> new_invertible_stft(std::uint64_t frame_size,
                                                                           std::uint64_t hop);

// ---- frame analysis -----------------------------------------------------------

// Buffers of one analysing call; refers to its plan, which must outlive it.
class StftWorkspace {
public:
    const InvertibleStft& plan() const noexcept { return *plan_; }

private:
    friend StftWorkspace new_stft_workspace(const InvertibleStft& plan);
    friend std::expected<std::span<std::complex<float>>, StftError> stft_analyze_frame(StftWorkspace&,
                                                                                       std::span<const float>,
                                                                                       std::uint64_t);
    explicit StftWorkspace(const InvertibleStft& plan);

    const InvertibleStft* plan_;
    FftVector<float> frame_;
    FftVector<std::complex<float>> spectrum_;
};

StftWorkspace new_stft_workspace(const InvertibleStft& plan);

// Spectrum (n/2 + 1 bins) of the windowed, zero-padded frame centred on
// `centre` (any value; frames past the end read zeros). The span is the
// workspace's own and stays valid until its next use. Error: Fft.
[[nodiscard]] std::expected<std::span<std::complex<float>>, StftError> stft_analyze_frame(
    StftWorkspace& workspace, std::span<const float> signal, std::uint64_t centre);

// Appends one magnitude vector (n/2 + 1 values) per frame to `magnitudes`,
// frames 0 .. ceil((L - 1) / hop) for a signal of L > 0 samples, none for an
// empty one; the list is not cleared. Errors: NonFinite (nothing appended),
// Fft (the vectors of earlier frames stay).
[[nodiscard]] std::expected<void, StftError> stft_analyze_all(const InvertibleStft& plan,
                                                              std::span<const float> signal,
                                                              std::vector<std::vector<float>>& magnitudes);

// ---- overlap-add --------------------------------------------------------------

// True when the work must stop; asked once before every frame.
using CancelCheck = std::function<bool()>;
// Whether the frame centred on the given sample is active, or an error.
using FrameGate = std::function<std::expected<bool, StftError>(std::uint64_t centre)>;
// Rewrites the n/2 + 1 bins of the frame centred on the given sample in place.
using FrameModifier = std::function<std::expected<void, StftError>(std::uint64_t centre,
                                                                   std::span<std::complex<float>> bins)>;

// Weighted overlap-add over the region [start, end) of the analysed signal;
// refers to its plan, which must outlive it.
class OverlapAdd {
public:
    std::uint64_t start() const noexcept { return start_; }
    std::uint64_t end() const noexcept { return end_; }

private:
    friend OverlapAdd new_overlap_add(const InvertibleStft&, std::uint64_t, std::uint64_t);
    friend std::expected<void, StftError> overlap_add_frame(OverlapAdd&, std::uint64_t,
                                                            std::span<std::complex<float>>);
    friend std::vector<float> finish_overlap_add(OverlapAdd);
    friend std::expected<std::vector<float>, StftError> stft_process_region(const InvertibleStft&,
                                                                            std::span<const float>, std::uint64_t,
                                                                            std::uint64_t, const CancelCheck&,
                                                                            const FrameGate&, const FrameModifier&);
    OverlapAdd(const InvertibleStft& plan, std::uint64_t start, std::uint64_t end);

    // Adds w^2 of the frame centred on `centre` to the weights of the region
    // samples it covers.
    void add_weight(std::uint64_t centre);

    const InvertibleStft* plan_;
    FftVector<float> time_;
    std::vector<float> output_sum_;
    std::vector<float> weight_sum_;
    std::uint64_t start_;
    std::uint64_t end_;
};

// Zeroed sums for [start, end); end < start is an empty region.
OverlapAdd new_overlap_add(const InvertibleStft& plan, std::uint64_t start, std::uint64_t end);

// Inverse-transforms `spectrum` (n/2 + 1 bins, overwritten) and adds
// (1/n) * y[j] * w[j] and w[j]^2 of the frame centred on `centre` into the
// sums. Errors: Geometry (wrong bin count), NonFinite (a nonfinite bin;
// nothing is added), Fft.
[[nodiscard]] std::expected<void, StftError> overlap_add_frame(OverlapAdd& state, std::uint64_t centre,
                                                               std::span<std::complex<float>> spectrum);

// The region's end - start samples: output sum divided by window-square sum,
// unguarded (a sample no frame covered comes out as NaN). Consumes the state.
std::vector<float> finish_overlap_add(OverlapAdd state);

// ---- region resynthesis ---------------------------------------------------------

// Resynthesises [start, end) of `signal` from every frame whose span meets it:
// an active frame is analysed, modified, its edge bins made real and added;
// an inactive one adds only its window weight, i.e. silence. With hop n/4 and
// a modifier that changes nothing the region comes back within rounding.
// Errors, in order of checking: Geometry (end < start or end > signal size),
// NonFinite (anywhere in the signal, even for an empty region), then per
// frame Cancelled, the gate's or modifier's own error unchanged, NonFinite
// from modified bins, Fft. Nothing partial is returned.
[[nodiscard]] std::expected<std::vector<float>, StftError> stft_process_region(
    const InvertibleStft& plan, std::span<const float> signal, std::uint64_t start, std::uint64_t end,
    const CancelCheck& is_cancelled, const FrameGate& gate, const FrameModifier& modifier);

}  // namespace fft
