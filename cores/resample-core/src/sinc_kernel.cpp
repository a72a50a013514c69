#include "sinc_kernel.hpp"

#include "platform/cpu_features.hpp"
#include "resample/kernel_paths.hpp"
#include "sync/worker_pool.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <numbers>
#include <utility>

namespace resample::detail {

namespace {

using V8 = float __attribute__((vector_size(32)));

// By reference: passing these vectors by value would depend on the AVX ABI.
[[gnu::always_inline]] inline void load8(V8& v, const float* p) { std::memcpy(&v, p, sizeof v); }

using I8 = int __attribute__((vector_size(32)));

// The fixed combination order of eight partial sums, for two sums at once:
// (h0 + h2) + (h1 + h3) of `a` and of `b`, where hi = x[i] + x[i + 4].
[[gnu::always_inline]] inline void reduce8_pair(const V8& a, const V8& b, float& sum_a, float& sum_b) {
    const V8 h = __builtin_shuffle(a, b, I8{0, 1, 2, 3, 8, 9, 10, 11}) +
                 __builtin_shuffle(a, b, I8{4, 5, 6, 7, 12, 13, 14, 15});
    const V8 g = h + __builtin_shuffle(h, I8{2, 3, 0, 1, 6, 7, 4, 5});
    const V8 r = g + __builtin_shuffle(g, I8{1, 0, 3, 2, 5, 4, 7, 6});
    sum_a = r[0];
    sum_b = r[4];
}

// Both phases of one output frame for every channel. Each dot product keeps 16
// partial sums (taps j mod 16), added pairwise into 8 and then reduced.
// SameIndex: both phases read the same input frames, so they are loaded once.
// The rows `ahead0` and `ahead1` of the next frame are fetched into cache
// meanwhile, one line of each per 16 taps. Held: every tap and input vector is
// loaded once into a register (AVX only) rather than read again by each
// multiply that uses it.
template <int Channels, bool SameIndex, bool Held>
[[gnu::always_inline]] inline void dot_phases(const KernelRun& run, std::ptrdiff_t i, std::ptrdiff_t i_next,
                                              const float* t0, const float* t1, const float* ahead0,
                                              const float* ahead1, float (&y0)[Channels], float (&y1)[Channels]) {
    V8 a0[Channels][2] = {};
    V8 a1[Channels][2] = {};
    for (int j = 0; j < kKernelTaps; j += 16) {
        __builtin_prefetch(ahead0 + j);
        __builtin_prefetch(ahead1 + j);
        V8 c0[2];
        V8 c1[2];
        load8(c0[0], t0 + j);
        load8(c0[1], t0 + j + 8);
        load8(c1[0], t1 + j);
        load8(c1[1], t1 + j + 8);
        if constexpr (Held) asm("" : "+x"(c0[0]), "+x"(c0[1]), "+x"(c1[0]), "+x"(c1[1]));
#pragma GCC unroll 2
        for (int c = 0; c < Channels; ++c) {
#pragma GCC unroll 2
            for (int h = 0; h < 2; ++h) {
                V8 x0;
                load8(x0, run.input[c] + i + j + 8 * h);
                if constexpr (Held) asm("" : "+x"(x0));
                a0[c][h] += x0 * c0[h];
                if constexpr (SameIndex) {
                    a1[c][h] += x0 * c1[h];
                } else {
                    V8 x1;
                    load8(x1, run.input[c] + i_next + j + 8 * h);
                    if constexpr (Held) asm("" : "+x"(x1));
                    a1[c][h] += x1 * c1[h];
                }
            }
        }
    }
#pragma GCC unroll 2
    for (int c = 0; c < Channels; ++c) {
        reduce8_pair(a0[c][0] + a0[c][1], a1[c][0] + a1[c][1], y0[c], y1[c]);
    }
}

// Where one output frame reads: its first input frame, its two kernel rows
// (the phase after the last is phase 0 of the next input frame) and the blend.
struct FrameTaps {
    std::ptrdiff_t i;
    const float* t0;
    const float* t1;
    bool same_index;
    float blend;
};

[[gnu::always_inline]] inline FrameTaps frame_taps(const KernelRun& run, double position) {
    const double whole = std::floor(position);
    const auto i = static_cast<std::ptrdiff_t>(whole - run.origin);
    int phase = static_cast<int>((position - whole) * 256.0);
    phase = std::min(phase, kKernelPhases - 1);
    const double scaled = position * 256.0;
    const auto blend = static_cast<float>(scaled - std::floor(scaled));
    const bool same_index = phase + 1 < kKernelPhases;
    return {i, run.table->row(phase), run.table->row(same_index ? phase + 1 : 0), same_index, blend};
}

template <int Channels, bool Held>
[[gnu::always_inline]] inline double frames_impl(const KernelRun& run, double position, std::size_t count) {
    if (count == 0) return position;
    const double step = run.step;
    position += step;
    FrameTaps now = frame_taps(run, position);
    for (std::size_t n = 0; n < count; ++n) {
        // The next frame's position, by the same addition the next pass makes.
        const double next_position = position + step;
        const FrameTaps next = n + 1 < count ? frame_taps(run, next_position) : now;
        float y0[Channels];
        float y1[Channels];
        if (now.same_index) {
            dot_phases<Channels, true, Held>(run, now.i, now.i, now.t0, now.t1, next.t0, next.t1, y0, y1);
        } else {
            dot_phases<Channels, false, Held>(run, now.i, now.i + 1, now.t0, now.t1, next.t0, next.t1, y0, y1);
        }
#pragma GCC unroll 2
        for (int c = 0; c < Channels; ++c) {
            run.output[c][n * run.output_stride] = (y1[c] - y0[c]) * now.blend + y0[c];
        }
        if (n + 1 < count) position = next_position;
        now = next;
    }
    return position;
}

double frames_portable(const KernelRun& run, double position, std::size_t count) {
    return run.channels == 1 ? frames_impl<1, false>(run, position, count)
                             : frames_impl<2, false>(run, position, count);
}

[[gnu::target("avx2")]] double frames_avx2(const KernelRun& run, double position, std::size_t count) {
    return run.channels == 1 ? frames_impl<1, true>(run, position, count) : frames_impl<2, true>(run, position, count);
}

}  // namespace

namespace {

float kernel_cutoff(double ratio) { return static_cast<float>(0.95 * std::min(ratio, 1.0)); }

}  // namespace

KernelTable build_kernel_table(double ratio, concurrency::WorkerPool* pool) {
    constexpr int points = kKernelTaps * kKernelPhases;
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
    const float cutoff = kernel_cutoff(ratio);
    std::vector<float> y(points);
    const auto compute = [&](int first, int end) {
        for (int x = first; x < end; ++x) {
            const float a = two_pi * static_cast<float>(x) / static_cast<float>(points);
            const float w = 0.35875f - 0.48829f * std::cos(a) + 0.14128f * std::cos(2.0f * a) -
                            0.01168f * std::cos(3.0f * a);
            const float v = static_cast<float>(x - points / 2) * cutoff / 256.0f;
            const float pv = std::numbers::pi_v<float> * v;
            const float sinc = x == points / 2 ? 1.0f : std::sin(pv) / pv;
            y[x] = w * w * sinc;
        }
    };
    if (pool != nullptr && pool->thread_count() > 1) {
        const std::size_t parts = 2 * pool->thread_count();
        pool->run_batch(parts, [&](std::size_t p) {
            compute(static_cast<int>(p * points / parts), static_cast<int>((p + 1) * points / parts));
        });
    } else {
        compute(0, points);
    }
    double sum = 0.0;
    for (int x = 0; x < points; ++x) sum += y[x];
    const auto divisor = static_cast<float>(sum / 256.0);
    constexpr std::size_t line_floats = 64 / sizeof(float);
    KernelTable table;
    table.storage.resize(points + line_floats);
    const auto address = reinterpret_cast<std::uintptr_t>(table.storage.data());
    table.first = ((64 - address % 64) % 64) / sizeof(float);
    for (int r = 0; r < kKernelPhases; ++r) {
        float* row = table.storage.data() + table.first + static_cast<std::size_t>(r) * kKernelTaps;
        for (int j = 0; j < kKernelTaps; ++j) row[j] = y[j * 256 + 255 - r] / divisor;
    }
    return table;
}

std::shared_ptr<const KernelTable> shared_kernel_table(double ratio, concurrency::WorkerPool* pool) {
    // Most recently asked first; a table is 256 KiB.
    constexpr std::size_t kKeptTables = 4;
    static std::mutex mutex;
    static std::vector<std::pair<float, std::shared_ptr<const KernelTable>>> kept;
    const float cutoff = kernel_cutoff(ratio);
    const auto take = [&]() -> std::shared_ptr<const KernelTable> {
        const auto it = std::find_if(kept.begin(), kept.end(), [&](const auto& entry) { return entry.first == cutoff; });
        if (it == kept.end()) return nullptr;
        std::rotate(kept.begin(), it, it + 1);
        return kept.front().second;
    };
    {
        const std::lock_guard lock(mutex);
        if (auto table = take()) return table;
    }
    // Built outside the lock, so that other cutoffs are not held up.
    auto built = std::make_shared<const KernelTable>(build_kernel_table(ratio, pool));
    const std::lock_guard lock(mutex);
    if (auto table = take()) return table;
    kept.insert(kept.begin(), {cutoff, built});
    if (kept.size() > kKeptTables) kept.pop_back();
    return built;
}

bool kernel_path_available(KernelPath path) {
    return path == KernelPath::Portable || platform::cpu_features().avx2;
}

KernelPath default_kernel_path() {
    static const KernelPath best =
        kernel_path_available(KernelPath::Avx2) ? KernelPath::Avx2 : KernelPath::Portable;
    return scalar_kernels_forced() ? KernelPath::Portable : best;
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
