#include "fx/distortion/oversampler.hpp"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {

double bessel_i0(double z) noexcept {
    double sum = 1.0;
    double term = 1.0;  // (z/2)^k / k!
    for (int k = 1; k <= 23; ++k) {
        term *= (z / 2.0) / k;
        const double squared = term * term;
        sum += squared;
        if (squared < 1e-12 * sum) break;
    }
    return sum;
}

}  // namespace

double kaiser_weight(double x, double beta) noexcept {
    return bessel_i0(beta * std::sqrt(std::max(0.0, 1.0 - x * x))) / bessel_i0(beta);
}

std::array<float, 79> kaiser_lowpass_taps() noexcept {
    std::array<float, 79> taps{};
    for (int i = 0; i < 79; ++i) {
        const int e = i - 39;
        const float ef = static_cast<float>(e);
        const float ideal = e == 0 ? 0.435f : std::sin(1.3665929f * ef) / (3.1415927f * ef);
        taps[static_cast<std::size_t>(i)] = ideal * static_cast<float>(kaiser_weight(e / 39.0, 7.0));
    }
    return taps;
}

std::array<float, 24> halfband_coefficients() noexcept {
    std::array<float, 24> c{};
    for (int j = 0; j < 24; ++j) {
        const auto x = static_cast<float>(2 * j - 23);
        c[static_cast<std::size_t>(j)] =
            std::sin(x * 1.5707964f) / (x * 3.1415927f) * static_cast<float>(kaiser_weight(x / 23.0f, 8.0));
    }
    return c;
}

Oversampler new_oversampler() noexcept {
    Oversampler o;
    o.decimation_taps = kaiser_lowpass_taps();
    o.halfband = halfband_coefficients();
    return o;
}

std::array<float, 2> oversample_up(SampleRing<32>& ring, const std::array<float, 24>& c, float x) noexcept {
    ring.push(x);
    float sum = 0.0f;
    for (std::size_t j = 0; j < 24; ++j) sum += c[j] * ring.at(j);
    return {2.0f * sum, ring.at(11)};
}

float halfband_decimate(const SampleRing<64>& ring, const std::array<float, 24>& c) noexcept {
    float sum = 0.5f * ring.at(23);
    for (std::size_t i = 0; i < 24; ++i) sum += c[i] * ring.at(2 * i);
    return sum;
}

float decimate_two_to_one(Oversampler& o, float first, float second) noexcept {
    o.twice.push(first);
    o.twice.push(second);
    float sum = 0.0f;
    for (std::size_t i = 0; i < 79; ++i) sum += o.decimation_taps[i] * o.twice.at(i);
    return sum;
}

namespace {

// Lanes of the block sums: outputs computed side by side, each summing its
// terms in the frame path's order.
constexpr std::size_t kLanes = 8;

// The ring's newest `count` samples, oldest first, into `out`.
template <std::size_t N>
void ring_history(const SampleRing<N>& ring, std::size_t count, float* out) noexcept {
    for (std::size_t k = 0; k < count; ++k) out[k] = ring.at(count - 1 - k);
}

template <std::size_t N>
void push_all(SampleRing<N>& ring, std::span<const float> samples) noexcept {
    for (const float x : samples) ring.push(x);
}

// One up stage over `n` inputs: x holds 23 samples of history, then the
// inputs; out[2m] = 2 sum_j c_j x[m - j], out[2m + 1] = x[m - 11].
void up_stage(const std::array<float, 24>& c, const float* x, std::size_t n, float* out) noexcept {
    const float* newest = x + 23;
    for (std::size_t m0 = 0; m0 < n; m0 += kLanes) {
        std::array<float, kLanes> sums{};
        for (std::size_t j = 0; j < 24; ++j) {
            const float* at = newest + m0 - j;
            for (std::size_t l = 0; l < kLanes; ++l) sums[l] += c[j] * at[l];
        }
        for (std::size_t l = 0; l < kLanes && m0 + l < n; ++l) {
            out[2 * (m0 + l)] = 2.0f * sums[l];
            out[2 * (m0 + l) + 1] = newest[m0 + l - 11];
        }
    }
}

}  // namespace

void oversample_up_block(Oversampler& o, std::span<const float> input, std::span<float> four_times) noexcept {
    const std::size_t n = std::min(input.size(), std::min(four_times.size() / 4, kOversamplerBlockFrames));
    // Room for the lanes past the last input, zeroed; those sums are not used.
    std::array<float, 23 + kOversamplerBlockFrames + kLanes> first;
    std::array<float, 23 + 2 * kOversamplerBlockFrames + kLanes> second;
    std::array<float, 2 * kOversamplerBlockFrames + 2 * kLanes> twice;
    ring_history(o.up_first, 23, first.data());
    std::copy_n(input.begin(), n, first.begin() + 23);
    std::fill_n(first.begin() + 23 + n, kLanes, 0.0f);
    up_stage(o.halfband, first.data(), n, twice.data());
    push_all(o.up_first, input.first(n));
    ring_history(o.up_second, 23, second.data());
    std::copy_n(twice.begin(), 2 * n, second.begin() + 23);
    std::fill_n(second.begin() + 23 + 2 * n, kLanes, 0.0f);
    up_stage(o.halfband, second.data(), 2 * n, four_times.data());
    push_all(o.up_second, std::span<const float>(twice).first(2 * n));
}

void oversample_down_block(Oversampler& o, std::span<const float> shaped, std::span<float> output) noexcept {
    const std::size_t n = std::min(output.size(), std::min(shaped.size() / 4, kOversamplerBlockFrames));
    // The 4x stream split by parity after 48 samples of history (even
    // history length, so parities keep their places): z[m] is the half-band
    // at the 4x sample 4m/2 = 2m of the block, 0.5 x[a - 23] + sum_i c_i x[a - 2i].
    constexpr std::size_t kFourHistory = 48;
    std::array<float, kFourHistory + 4 * kOversamplerBlockFrames> four;
    ring_history(o.four_times, kFourHistory, four.data());
    std::copy_n(shaped.begin(), 4 * n, four.begin() + kFourHistory);
    std::array<float, (kFourHistory + 4 * kOversamplerBlockFrames) / 2 + kLanes> even, odd;
    const std::size_t halves = (kFourHistory + 4 * n) / 2;
    for (std::size_t k = 0; k < halves; ++k) {
        even[k] = four[2 * k];
        odd[k] = four[2 * k + 1];
    }
    std::fill_n(even.begin() + halves, kLanes, 0.0f);
    std::fill_n(odd.begin() + halves, kLanes, 0.0f);
    // The 2x stream after 78 samples of history (even length), split the same way.
    constexpr std::size_t kTwiceHistory = 78;
    std::array<float, kTwiceHistory + 2 * kOversamplerBlockFrames + 2 * kLanes> twice;
    ring_history(o.twice, kTwiceHistory, twice.data());
    const std::size_t z_count = 2 * n;
    // a = kFourHistory + 2m: even, so x[a - 2i] = even[(a - 2i) / 2] and
    // x[a - 23] = odd[(a - 24) / 2].
    for (std::size_t m0 = 0; m0 < z_count; m0 += kLanes) {
        std::array<float, kLanes> sums;
        const float* half = &odd[(kFourHistory - 24) / 2 + m0];
        for (std::size_t l = 0; l < kLanes; ++l) sums[l] = 0.5f * half[l];
        for (std::size_t i = 0; i < 24; ++i) {
            const float* at = &even[kFourHistory / 2 + m0 - i];
            for (std::size_t l = 0; l < kLanes; ++l) sums[l] += o.halfband[i] * at[l];
        }
        for (std::size_t l = 0; l < kLanes && m0 + l < z_count; ++l) twice[kTwiceHistory + m0 + l] = sums[l];
    }
    push_all(o.four_times, shaped.first(4 * n));
    std::array<float, (kTwiceHistory + 2 * kOversamplerBlockFrames) / 2 + kLanes> twice_even, twice_odd;
    const std::size_t twice_halves = (kTwiceHistory + z_count) / 2;
    for (std::size_t k = 0; k < twice_halves; ++k) {
        twice_even[k] = twice[2 * k];
        twice_odd[k] = twice[2 * k + 1];
    }
    std::fill_n(twice_even.begin() + twice_halves, kLanes, 0.0f);
    std::fill_n(twice_odd.begin() + twice_halves, kLanes, 0.0f);
    // Output n sums h_i z[newest - i] with the newest at kTwiceHistory + 2n + 1:
    // odd positions for even i, even positions for odd i.
    for (std::size_t n0 = 0; n0 < n; n0 += kLanes) {
        std::array<float, kLanes> sums{};
        const std::size_t newest = (kTwiceHistory + 2 * n0) / 2;  // odd position kTwiceHistory + 2 n0 + 1
        for (std::size_t i = 0; i < 79; i += 2) {
            const float* at = &twice_odd[newest - i / 2];
            for (std::size_t l = 0; l < kLanes; ++l) sums[l] += o.decimation_taps[i] * at[l];
            if (i + 1 == 79) break;
            const float* before = &twice_even[newest - i / 2];
            for (std::size_t l = 0; l < kLanes; ++l) sums[l] += o.decimation_taps[i + 1] * before[l];
        }
        for (std::size_t l = 0; l < kLanes && n0 + l < n; ++l) output[n0 + l] = sums[l];
    }
    push_all(o.twice, std::span<const float>(twice).subspan(kTwiceHistory, z_count));
}

void clear_oversampler(Oversampler& o) noexcept {
    o.twice = {};
    o.up_first = {};
    o.up_second = {};
    o.four_times = {};
}

}  // namespace fx
