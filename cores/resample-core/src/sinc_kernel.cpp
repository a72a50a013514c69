#include "sinc_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace resample::detail {

namespace {

using V8 = float __attribute__((vector_size(32)));

// By reference: passing these vectors by value would depend on the AVX ABI.
[[gnu::always_inline]] inline void load8(V8& v, const float* p) { std::memcpy(&v, p, sizeof v); }

// Fixed combination order of the eight partial sums.
[[gnu::always_inline]] inline float reduce8(const V8& a) {
    const float h0 = a[0] + a[4];
    const float h1 = a[1] + a[5];
    const float h2 = a[2] + a[6];
    const float h3 = a[3] + a[7];
    return (h0 + h2) + (h1 + h3);
}

template <int Channels>
[[gnu::always_inline]] inline double frames_impl(const KernelRun& run, double position, std::size_t count) {
    const double origin = run.origin;
    const double step = run.step;
    for (std::size_t n = 0; n < count; ++n) {
        position += step;
        const double whole = std::floor(position);
        const auto i = static_cast<std::ptrdiff_t>(whole - origin);
        int phase = static_cast<int>((position - whole) * 256.0);
        phase = std::min(phase, kKernelPhases - 1);
        const double scaled = position * 256.0;
        const auto blend = static_cast<float>(scaled - std::floor(scaled));
        int next = phase + 1;
        std::ptrdiff_t i_next = i;
        if (next == kKernelPhases) {
            next = 0;
            i_next = i + 1;
        }
        const float* t0 = run.table->row(phase);
        const float* t1 = run.table->row(next);
        V8 a0[Channels] = {};
        V8 a1[Channels] = {};
        for (int j = 0; j < kKernelTaps; j += 8) {
            V8 c0;
            V8 c1;
            load8(c0, t0 + j);
            load8(c1, t1 + j);
            for (int c = 0; c < Channels; ++c) {
                V8 x0;
                V8 x1;
                load8(x0, run.input[c] + i + j);
                load8(x1, run.input[c] + i_next + j);
                a0[c] += x0 * c0;
                a1[c] += x1 * c1;
            }
        }
        for (int c = 0; c < Channels; ++c) {
            const float y0 = reduce8(a0[c]);
            const float y1 = reduce8(a1[c]);
            run.output[c][n * run.output_stride] = (y1 - y0) * blend + y0;
        }
    }
    return position;
}

double frames_portable(const KernelRun& run, double position, std::size_t count) {
    return run.channels == 1 ? frames_impl<1>(run, position, count) : frames_impl<2>(run, position, count);
}

[[gnu::target("avx2")]] double frames_avx2(const KernelRun& run, double position, std::size_t count) {
    return run.channels == 1 ? frames_impl<1>(run, position, count) : frames_impl<2>(run, position, count);
}

}  // namespace

KernelTable build_kernel_table(double ratio) {
    constexpr int points = kKernelTaps * kKernelPhases;
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
    const auto cutoff = static_cast<float>(0.95 * std::min(ratio, 1.0));
    std::vector<float> y(points);
    double sum = 0.0;
    for (int x = 0; x < points; ++x) {
        const float a = two_pi * static_cast<float>(x) / static_cast<float>(points);
        const float w = 0.35875f - 0.48829f * std::cos(a) + 0.14128f * std::cos(2.0f * a) -
                        0.01168f * std::cos(3.0f * a);
        const float v = static_cast<float>(x - points / 2) * cutoff / 256.0f;
        const float pv = std::numbers::pi_v<float> * v;
        const float sinc = x == points / 2 ? 1.0f : std::sin(pv) / pv;
        y[x] = w * w * sinc;
        sum += y[x];
    }
    const auto divisor = static_cast<float>(sum / 256.0);
    KernelTable table;
    table.taps.resize(points);
    for (int r = 0; r < kKernelPhases; ++r) {
        for (int j = 0; j < kKernelTaps; ++j) {
            table.taps[static_cast<std::size_t>(r) * kKernelTaps + j] = y[j * 256 + 255 - r] / divisor;
        }
    }
    return table;
}

bool kernel_path_available(KernelPath path) {
    return path == KernelPath::Portable || __builtin_cpu_supports("avx2");
}

KernelPath default_kernel_path() {
    static const KernelPath path =
        kernel_path_available(KernelPath::Avx2) ? KernelPath::Avx2 : KernelPath::Portable;
    return path;
}

double run_kernel_frames(const KernelRun& run, double position, std::size_t count, KernelPath path) {
    return path == KernelPath::Avx2 ? frames_avx2(run, position, count) : frames_portable(run, position, count);
}

__int128 floor_to_i128(double x) {
    constexpr __int128 max = static_cast<__int128>((static_cast<unsigned __int128>(1) << 127) - 1);
    constexpr __int128 min = -max - 1;
    if (std::isnan(x)) return 0;
    const double f = std::floor(x);
    if (f >= 0x1p127) return max;
    if (f < -0x1p127) return min;
    return static_cast<__int128>(f);
}

}  // namespace resample::detail
