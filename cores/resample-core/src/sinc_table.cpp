/*
 * Computes a normalised windowed-sinc coefficient table and uses it to read stereo samples between
 * frames. Each row holds the taps for one fractional position in steps of 1/256, and interpolation
 * blends the two rows around the wanted fraction. The interpolator takes one window of samples per
 * channel; stereo_frame_pair reads a single frame from a planar or interleaved buffer and reduces
 * it to two channels.
 */
#include "resample/sinc_table.hpp"

#include "resample/channel_fold.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace resample {

std::optional<SincTable> build_sinc_table(double ratio) {
    if (!std::isnormal(ratio) || ratio < 0.0) return std::nullopt;
    constexpr double pi = std::numbers::pi;
    SincTable table;
    // Ratios above 1 narrow the band: 2.0 gives 0.45, while 0.5 keeps 0.9.
    table.cutoff = 0.9 / std::max(ratio, 1.0);
    const double c = table.cutoff;
    for (int r = 0; r < kSincTableRows; ++r) {
        std::array<double, kSincTableTaps> products{};
        double sum = 0.0;
        for (int j = 0; j < kSincTableTaps; ++j) {
            const double t = static_cast<double>(j - 15) - static_cast<double>(r) / 256.0;
            // At t = 0 the quotient would be 0/0, so its limit c is used.
            const double sinc = std::abs(t) < 0x1p-52 ? c : std::sin(pi * c * t) / (pi * t);
            const double window = 0.42 + 0.5 * std::cos(pi * t / 16.0) + 0.08 * std::cos(2.0 * pi * t / 16.0);
            products[j] = sinc * window;
            sum += products[j];
        }
        // Dividing by the row's sum gives unity gain, so a constant input keeps its level at every
        // fraction.
        for (int j = 0; j < kSincTableTaps; ++j) table.rows[r][j] = static_cast<float>(products[j] / sum);
    }
    return table;
}

std::pair<float, float> sinc_interpolate_stereo(const SincTable& table, std::span<const float, kSincTableTaps> left,
                                                std::span<const float, kSincTableTaps> right, double fraction) {
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    const double a = f * 256.0;
    // A fraction of 1.0 gives a = 256; capping r at 255 makes w = 1, which selects row 256 without
    // reading past it.
    const int r = std::min(static_cast<int>(a), 255);
    const auto w = static_cast<float>(a - r);
    const auto& row0 = table.rows[r];
    const auto& row1 = table.rows[r + 1];
    float sum_left = 0.0f;
    float sum_right = 0.0f;
    for (int j = 0; j < kSincTableTaps; ++j) {
        const float coefficient = row0[j] + (row1[j] - row0[j]) * w;
        sum_left += coefficient * left[j];
        sum_right += coefficient * right[j];
    }
    return {sum_left, sum_right};
}

std::pair<float, float> stereo_frame_pair(const pcm::AudioBuffer& buffer, std::uint64_t frame) {
    const std::uint64_t n = buffer.layout.channel_count();
    assert(n > 0 && frame < buffer.samples.size() / n);
    const std::uint64_t plane = buffer.samples.size() / n;
    const auto sample = [&](std::uint64_t c) {
        return buffer.planar ? buffer.samples[frame + c * plane] : buffer.samples[frame * n + c];
    };
    if (n == 1) return {sample(0), sample(0)};
    if (n == 2) return {sample(0), sample(1)};
    const auto [left_gain, right_gain] = fold_gains(n);
    // Planar samples of one frame lie `plane` apart, interleaved ones side by side.
    return fold_channels(buffer.samples, buffer.planar ? frame : frame * n, buffer.planar ? plane : 1, n, left_gain,
                         right_gain);
}

}  // namespace resample
