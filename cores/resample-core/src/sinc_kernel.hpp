#pragma once
// The 256-tap, 256-phase windowed-sinc kernel shared by the offline and the
// prepared conversions, and its evaluation loop.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace concurrency {
class WorkerPool;
}

namespace resample::detail {

inline constexpr int kKernelTaps = 256;
inline constexpr int kKernelPhases = 256;
// Source frames one output frame reads: the taps plus one for the next phase.
inline constexpr int kKernelSupport = kKernelTaps + 1;
// First position of every conversion before its first step.
inline constexpr double kFirstPosition = -128.0;

// Row `phase`, tap j is the kernel at point j * 256 + 255 - phase of the
// squared Blackman-Harris windowed sinc, normalised so that the rows sum to
// 256 in all.
struct KernelTable {
    // kKernelPhases rows of kKernelTaps from `first`, which is 64-byte aligned
    // so that no tap load splits a cache line.
    std::vector<float> storage;
    std::size_t first = 0;

    const float* row(int phase) const {
        return storage.data() + first + static_cast<std::size_t>(phase) * kKernelTaps;
    }
};

// Cutoff 0.95 * min(ratio, 1) of the Nyquist frequency; ratio = output / source rate.
// With a pool, its points are computed in parts on it: each point is computed
// alone and their sum is taken in point order, so the table is the same.
KernelTable build_kernel_table(double ratio, concurrency::WorkerPool* pool = nullptr);

// The table of build_kernel_table for `ratio`, built once per cutoff and kept
// while it is among the last few cutoffs asked for (every upward ratio shares
// one). `pool` builds a missing table as build_kernel_table does. [any-thread]
std::shared_ptr<const KernelTable> shared_kernel_table(double ratio, concurrency::WorkerPool* pool = nullptr);

// Both paths give identical bits: the same 16 partial sums per dot product,
// combined in the same order, with separate multiplies and adds.
enum class KernelPath { Portable, Avx2 };

bool kernel_path_available(KernelPath path);
KernelPath default_kernel_path();

// One evaluation run over up to two channel planes. Input plane index 0 stands
// for source frame `origin`; output frame n of channel c goes to
// output[c][n * output_stride].
struct KernelRun {
    const KernelTable* table = nullptr;
    std::array<const float*, 2> input{};
    int channels = 1;
    double origin = 0.0;
    double step = 1.0;
    std::array<float*, 2> output{};
    std::size_t output_stride = 1;
};

// Computes `count` output frames, adding `step` to `position` before each, and
// returns the last position. Every plane must hold the frames
// floor(position) - origin ... + 256 of every frame computed.
double run_kernel_frames(const KernelRun& run, double position, std::size_t count,
                         KernelPath path = default_kernel_path());

// floor(x) as a signed 128-bit integer, saturating; NaN gives 0.
__int128 floor_to_i128(double x);

}  // namespace resample::detail
