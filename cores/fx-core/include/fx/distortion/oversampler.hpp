#pragma once
// The four-times oversampler that the saturation and the harmonic drive
// share: two half-band up stages, shaping at four times the rate, a
// half-band 4-to-2 stage and a 79-tap Kaiser low-pass 2-to-1 stage. The
// path delays a sample by about 42 base-rate frames. Processing is single
// precision, coefficient set-up double; nothing allocates.
// Every function is [audio-thread] except where noted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fx {

// The Kaiser window at x (-1..1) for shape beta: I0(beta sqrt(1 - x^2)) /
// I0(beta). [any-thread]
double kaiser_weight(double x, double beta) noexcept;

// The 2-to-1 stage's low-pass: cutoff 0.435 of the 2x stream's Nyquist
// frequency, Kaiser beta 7. [any-thread]
std::array<float, 79> kaiser_lowpass_taps() noexcept;

// The half-band stages' 24 coefficients, Kaiser beta 8. [any-thread]
std::array<float, 24> halfband_coefficients() noexcept;

// A ring of `N` samples (a power of two) with the index of the newest.
template <std::size_t N>
struct SampleRing {
    std::array<float, N> samples{};
    std::size_t index = 0;

    // The sample `back` positions before the newest.
    float at(std::size_t back) const noexcept { return samples[(index - back) & (N - 1)]; }
    void push(float x) noexcept {
        index = (index + 1) & (N - 1);
        samples[index] = x;
    }
};

struct Oversampler {
    std::array<float, 79> decimation_taps{};
    SampleRing<128> twice;  // input of the 2-to-1 step
    std::array<float, 24> halfband{};
    SampleRing<32> up_first;
    SampleRing<32> up_second;
    SampleRing<64> four_times;  // input of the 4-to-2 step
    std::uint32_t factor = 2;
};

// Coefficients set, rings silent. [any-thread]
Oversampler new_oversampler() noexcept;

// Pushes `x` and returns the two samples at twice the rate: the half-sample
// point interpolated by the half-band, then the sample 11 positions back.
std::array<float, 2> oversample_up(SampleRing<32>& ring, const std::array<float, 24>& coefficients, float x) noexcept;

// The 4-to-2 half-band output at the ring's newest sample.
float halfband_decimate(const SampleRing<64>& ring, const std::array<float, 24>& coefficients) noexcept;

// Stores two new 2x samples and returns the 79-tap low-pass at the newer.
float decimate_two_to_one(Oversampler& oversampler, float first, float second) noexcept;

// One base-rate sample through the whole path, each 4x sample shaped by
// `shape` (a callable float -> float).
template <class Shape>
float oversample_four_times(Oversampler& o, float x, Shape&& shape) noexcept {
    const std::array<float, 2> twice = oversample_up(o.up_first, o.halfband, x);
    const std::array<float, 2> a = oversample_up(o.up_second, o.halfband, twice[0]);
    const std::array<float, 2> b = oversample_up(o.up_second, o.halfband, twice[1]);
    o.four_times.push(shape(a[0]));
    const float z1 = halfband_decimate(o.four_times, o.halfband);
    o.four_times.push(shape(a[1]));
    o.four_times.push(shape(b[0]));
    const float z2 = halfband_decimate(o.four_times, o.halfband);
    o.four_times.push(shape(b[1]));
    return decimate_two_to_one(o, z1, z2);
}

// The most base-rate frames the block stages below take at a time.
inline constexpr std::size_t kOversamplerBlockFrames = 64;

// The up stages of oversample_four_times over up to kOversamplerBlockFrames
// base-rate samples: four_times[4n .. 4n + 3] are the four samples of
// input[n], unshaped. Each output is summed in the same order as the frame
// path sums it, so the samples and rings are those of that path.
void oversample_up_block(Oversampler& oversampler, std::span<const float> input, std::span<float> four_times) noexcept;

// The down stages after oversample_up_block: the shaped samples (four per
// output) through the 4-to-2 and 2-to-1 stages into `output`.
void oversample_down_block(Oversampler& oversampler, std::span<const float> shaped, std::span<float> output) noexcept;

// Silent rings, coefficients kept.
void clear_oversampler(Oversampler& oversampler) noexcept;

// The path's delay in base-rate frames, which the processors' dry signal
// matches.
inline constexpr std::size_t kOversamplerDelayFrames = 42;

}  // namespace fx
