#pragma once
// Unnormalised real transforms of one size n, planned once per size for the
// whole process and shared by every caller.

#include <complex>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace fft {

// A failure of the transform library, with its own message.
struct FftError {
    std::string text;

    const std::string& message() const { return text; }
    friend bool operator==(const FftError&, const FftError&) = default;
};

namespace detail {
struct RealFftPlans;
}

// Forward real-to-complex (n samples in, n/2 + 1 bins out) and inverse
// complex-to-real (n/2 + 1 bins in, n samples out) transforms, neither
// normalised: forward then inverse returns the input times n. Immutable;
// every member is [any-thread], any number of calls may run at once.
class RealFft {
public:
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    std::uint64_t size() const noexcept { return size_; }
    std::uint64_t bins() const noexcept { return size_ / 2 + 1; }
    // The transforms bring their own working memory.
    static constexpr std::uint64_t scratch_len() noexcept { return 0; }

    // `input` holds size() samples and is not modified; `output` receives
    // bins() values. Buffers from FftVector are used directly; others are copied
    // through aligned memory with the same result. Error: wrong lengths, or
    // no memory for the copy.
    [[nodiscard]] std::expected<void, FftError> forward(std::span<const float> input,
                                                        std::span<std::complex<float>> output) const;

    // `input` holds bins() values and is overwritten; only the real parts of
    // bin 0 and bin n/2 are read. `output` receives size() samples. Errors as
    // for forward.
    [[nodiscard]] std::expected<void, FftError> inverse(std::span<std::complex<float>> input,
                                                        std::span<float> output) const;

private:
    friend std::expected<std::shared_ptr<const RealFft>, FftError> plan_real_fft(std::uint64_t n);
    RealFft(std::uint64_t size, std::unique_ptr<detail::RealFftPlans> plans);

    std::uint64_t size_;
    std::unique_ptr<detail::RealFftPlans> plans_;
};

// The process-wide transforms of size n (1 ≤ n ≤ 2^31 − 1), created on the
// first request under one lock and returned to every later caller. [any-thread]
// Error: n out of range or the library cannot plan it.
[[nodiscard]] std::expected<std::shared_ptr<const RealFft>, FftError> plan_real_fft(std::uint64_t n);

}  // namespace fft
