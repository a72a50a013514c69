// Stereo converted from 44100 to 48000 Hz and from 48000 to 44100 Hz by our
// kernel and by libsoxr's very-high-quality mode, with real-time factors and
// their ratios: 60 s on one thread, and a 10-minute take on 1, 2 and 6 threads
// (ours in blocks on a worker pool, libsoxr's through its runtime spec); short
// windows of 2048 to 131072 frames in one pass and in two blocks on a pool, to
// place the size below which conversions stay serial. Then the share of one
// core's peak of separate vector multiplies and adds that the single-thread
// conversion reaches. Before timing, our output is checked
// against the scalar path's and against the conversion in blocks by digest.

#include <resample/kernel_paths.hpp>
#include <resample/offline_resample.hpp>
#include <resample/parallel_conversion.hpp>
#include <sync/cancel_token.hpp>
#include <sync/worker_pool.hpp>

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "digest.hpp"
#include "median_recorder.hpp"
#include "benchmark_run.hpp"

namespace {

constexpr double kShortSeconds = 60.0;
constexpr double kTakeSeconds = 600.0;
constexpr unsigned kThreadCounts[] = {1, 2, 6};

struct Direction {
    std::uint32_t from;
    std::uint32_t to;
};
constexpr Direction kDirections[] = {{44100, 48000}, {48000, 44100}};

struct Case {
    Direction direction;
    double seconds;
    unsigned threads;
};

const pcm::AudioBuffer& source(std::uint32_t rate, double seconds) {
    static std::map<std::pair<std::uint32_t, double>, pcm::AudioBuffer> buffers;
    auto [it, added] = buffers.try_emplace({rate, seconds});
    if (added) {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
        const auto frames = static_cast<std::size_t>(rate * seconds);
        pcm::AudioBuffer b{pcm::ChannelLayout::stereo(), std::vector<float>(2 * frames), rate, false};
        for (std::size_t i = 0; i < b.samples.size(); ++i) {
            b.samples[i] = 0.4f * std::sin(0.05f * static_cast<float>(i / 2)) + noise(rng);
        }
        it->second = std::move(b);
    }
    return it->second;
}

// The pool of `threads` workers; none for one thread (the serial pass).
concurrency::WorkerPool* pool_of(unsigned threads) {
    static std::map<unsigned, std::unique_ptr<concurrency::WorkerPool>> pools;
    if (threads < 2) return nullptr;
    auto& pool = pools[threads];
    if (pool == nullptr) {
        auto started = concurrency::WorkerPool::start(threads);
        if (!started) {
            std::fprintf(stderr, "error: %s\n", started.error().message().c_str());
            std::exit(1);
        }
        pool = std::move(*started);
    }
    return pool.get();
}

std::string name_of(const char* who, const Case& c) {
    return std::string(who) + "_" + std::to_string(c.direction.from) + "_to_" + std::to_string(c.direction.to) +
           "_" + std::to_string(static_cast<int>(c.seconds)) + "s_" + std::to_string(c.threads) + "t";
}

pcm::AudioBuffer convert_or_exit(const pcm::AudioBuffer& in, std::uint32_t to, unsigned threads) {
    auto out = resample::convert_sample_rate(in, to, {.pool = pool_of(threads)});
    if (!out) {
        std::fprintf(stderr, "error: conversion failed: %s\n", out.error().message().c_str());
        std::exit(1);
    }
    return std::move(*out);
}

void ours(benchmark::State& state, Case c) {
    const pcm::AudioBuffer& in = source(c.direction.from, c.seconds);
    concurrency::WorkerPool* pool = pool_of(c.threads);
    for (auto _ : state) {
        auto out = resample::convert_sample_rate(in, c.direction.to, {.pool = pool});
        if (!out) return state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out);
    }
}

// libsoxr's one-shot conversion of the first `in_frames` frames of `in`.
void soxr_frames(benchmark::State& state, const pcm::AudioBuffer& in, std::size_t in_frames, Case c) {
    std::vector<float> out(2 * (in_frames * c.direction.to / c.direction.from + 16));
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(c.threads);
    for (auto _ : state) {
        std::size_t done = 0;
        const soxr_error_t error = soxr_oneshot(c.direction.from, c.direction.to, 2, in.samples.data(), in_frames,
                                                nullptr, out.data(), out.size() / 2, &done, nullptr, &quality,
                                                &runtime);
        if (error != nullptr) return state.SkipWithError(error);
        benchmark::DoNotOptimize(out.data());
    }
}

void soxr_very_high(benchmark::State& state, Case c) {
    const pcm::AudioBuffer& in = source(c.direction.from, c.seconds);
    soxr_frames(state, in, in.samples.size() / 2, c);
}

// ---- Short windows: where blocks on a pool start to pay ---------------------------------

// Output frames of the short windows, from 44100 to 48000 Hz, taken from the
// middle of the 60 s source; the auto block rule runs below
// kParallelConversionMinFrames serially and in two blocks just above it.
constexpr std::uint64_t kWindowFrames[] = {2048, 4096, 8192, 16384, 32768, 65536, 131072};
constexpr Direction kWindowDirection = kDirections[0];

std::string window_name(const char* who, std::uint64_t frames, unsigned threads) {
    return std::string(who) + "_window_" + std::to_string(frames) + "_" + std::to_string(threads) + "t";
}

// The window in one pass (one thread) or in two blocks on a pool of `threads`.
void ours_window(benchmark::State& state, std::uint64_t frames, unsigned threads) {
    const pcm::AudioBuffer& in = source(kWindowDirection.from, kShortSeconds);
    const std::uint64_t in_frames = in.samples.size() / 2;
    const std::uint64_t start = in_frames / 2;
    const auto window = resample::resampling_input_span(kWindowDirection.from, in_frames, kWindowDirection.to,
                                                        start, start + frames);
    if (!window) return state.SkipWithError("window planning failed");
    const resample::ConversionBlocks blocks{.pool = pool_of(threads), .block_frames = threads > 1 ? frames / 2 : 0};
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    for (auto _ : state) {
        auto out = resample::resample_window(*window, in, 0, token, blocks);
        if (!out) return state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out);
    }
}

// libsoxr very high converting the source frames that give the window's length.
void soxr_window(benchmark::State& state, std::uint64_t frames) {
    const pcm::AudioBuffer& in = source(kWindowDirection.from, kShortSeconds);
    const auto in_frames = static_cast<std::size_t>(frames * kWindowDirection.from / kWindowDirection.to);
    soxr_frames(state, in, in_frames, {kWindowDirection, kShortSeconds, 1});
}

// ---- One core's peak of separate vector multiplies and adds -------------------------------

using V8 = float __attribute__((vector_size(32)));

// Six independent multiply chains and six add chains, all in registers, so
// that neither unit waits on a result: 2 x 6 x 8 operations per pass.
[[gnu::target("avx2"), gnu::noinline]] float multiply_add_passes(std::uint64_t passes) {
    const V8 factor = V8{} + 0.99999994f;
    const V8 term = V8{} + 1e-7f;
    V8 m0 = V8{} + 1.0f, m1 = V8{} + 1.1f, m2 = V8{} + 1.2f, m3 = V8{} + 1.3f, m4 = V8{} + 1.4f, m5 = V8{} + 1.5f;
    V8 a0 = V8{} + 0.0f, a1 = V8{} + 1.0f, a2 = V8{} + 2.0f, a3 = V8{} + 3.0f, a4 = V8{} + 4.0f, a5 = V8{} + 5.0f;
    for (std::uint64_t p = 0; p < passes; ++p) {
        m0 *= factor;
        a0 += term;
        m1 *= factor;
        a1 += term;
        m2 *= factor;
        a2 += term;
        m3 *= factor;
        a3 += term;
        m4 *= factor;
        a4 += term;
        m5 *= factor;
        a5 += term;
        // Opaque to the optimiser, free at run time: every chain stays a chain.
        asm volatile("" : "+x"(m0), "+x"(m1), "+x"(m2), "+x"(m3), "+x"(m4), "+x"(m5), "+x"(a0), "+x"(a1), "+x"(a2),
                     "+x"(a3), "+x"(a4), "+x"(a5));
    }
    const V8 sum = m0 + m1 + m2 + m3 + m4 + m5 + a0 + a1 + a2 + a3 + a4 + a5;
    return sum[0] + sum[7];
}

// Operations per second, the best of five runs of about 0.2 s.
double peak_operations_per_second() {
    constexpr std::uint64_t kPasses = 100'000'000;
    double best = 0.0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(multiply_add_passes(kPasses));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, 2.0 * 6 * 8 * static_cast<double>(kPasses) / seconds);
    }
    return best;
}

// The kernel's counted operations: per output frame and channel two 256-tap
// dot products, each tap one multiply and one add.
double kernel_operations(const Case& c) {
    const double frames = c.seconds * c.direction.to;
    return frames * 2 /* channels */ * 2 /* phases */ * 256 * 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Case> cases;
    for (const Direction d : kDirections) cases.push_back({d, kShortSeconds, 1});
    for (const Direction d : kDirections) {
        for (const unsigned threads : kThreadCounts) cases.push_back({d, kTakeSeconds, threads});
    }

    for (const Direction d : kDirections) {
        const pcm::AudioBuffer& in = source(d.from, kShortSeconds);
        const std::uint64_t fast = bench::digest_of(std::span<const float>(convert_or_exit(in, d.to, 1).samples));
        const std::uint64_t blocks = bench::digest_of(std::span<const float>(convert_or_exit(in, d.to, 6).samples));
        resample::force_scalar_kernels(true);
        const std::uint64_t scalar = bench::digest_of(std::span<const float>(convert_or_exit(in, d.to, 1).samples));
        resample::force_scalar_kernels(false);
        const std::string name = "conversion_" + std::to_string(d.from) + "_to_" + std::to_string(d.to);
        bench::require_same_digest(name.c_str(), fast, scalar);
        std::printf("digest %s: in blocks on 6 workers %016llx, one pass %016llx: %s\n", name.c_str(),
                    static_cast<unsigned long long>(blocks), static_cast<unsigned long long>(fast),
                    blocks == fast ? "same" : "DIFFERENT");
        if (blocks != fast) return 1;
    }
    for (const Case& c : cases) {
        auto* ours_run = benchmark::RegisterBenchmark(name_of("ours", c).c_str(), ours, c);
        auto* soxr_run = benchmark::RegisterBenchmark(name_of("soxr_very_high", c).c_str(), soxr_very_high, c);
        for (auto* run : {ours_run, soxr_run}) {
            run->Unit(benchmark::kMillisecond)->UseRealTime();
            if (c.seconds == kTakeSeconds) run->Iterations(1)->Repetitions(3);
        }
    }
    for (const std::uint64_t frames : kWindowFrames) {
        for (const unsigned threads : kThreadCounts) {
            benchmark::RegisterBenchmark(window_name("ours", frames, threads).c_str(), ours_window, frames, threads)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
        benchmark::RegisterBenchmark(window_name("soxr_very_high", frames, 1).c_str(), soxr_window, frames)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    bench::MedianRecorder recorder;
    if (!bench::run_benchmarks(argc, argv, &recorder)) return 1;

    for (const Case& c : cases) {
        const auto m = recorder.medians(name_of("ours", c), name_of("soxr_very_high", c));
        if (!m) continue;
        if (c.seconds == kShortSeconds) {
            std::printf("%u -> %u Hz real-time factor (medians): ours %.1f, libsoxr very high %.1f, ours / libsoxr "
                        "%.2f (target >= 1.0)\n",
                        c.direction.from, c.direction.to, c.seconds / m->ours, c.seconds / m->peer, m->peer / m->ours);
            continue;
        }
        const char* target = c.threads == 2 ? " (target >= 1.5)" : c.threads == 6 ? " (target >= 3.0)" : "";
        std::printf("10-minute take, %u -> %u Hz, %u worker%s, real-time factor (medians): ours %.1f, libsoxr very "
                    "high %.1f, ours / libsoxr %.2f%s\n",
                    c.direction.from, c.direction.to, c.threads, c.threads == 1 ? "" : "s", c.seconds / m->ours,
                    c.seconds / m->peer, m->peer / m->ours, target);
    }
    for (const std::uint64_t frames : kWindowFrames) {
        const double serial = recorder.median(window_name("ours", frames, 1));
        const double peer = recorder.median(window_name("soxr_very_high", frames, 1));
        if (serial <= 0.0 || peer <= 0.0) continue;
        std::printf("window of %llu frames, %u -> %u Hz (medians): ours one pass %.0f us",
                    static_cast<unsigned long long>(frames), kWindowDirection.from, kWindowDirection.to, serial * 1e6);
        for (const unsigned threads : kThreadCounts) {
            if (threads < 2) continue;
            std::printf(", two blocks on %u workers %.0f us", threads,
                        recorder.median(window_name("ours", frames, threads)) * 1e6);
        }
        std::printf("; libsoxr very high one thread %.0f us\n", peer * 1e6);
    }
    if (!__builtin_cpu_supports("avx2")) {
        std::printf("peak share: not measured (no AVX2)\n");
        return 0;
    }
    const double peak = peak_operations_per_second();
    for (const Direction d : kDirections) {
        const Case c{d, kShortSeconds, 1};
        const double seconds = recorder.median(name_of("ours", c));
        if (seconds <= 0.0) continue;
        const double rate = kernel_operations(c) / seconds;
        std::printf("%u -> %u Hz, 1 worker: %.2f G counted operations in %.1f ms, %.1f G/s; one core's peak of "
                    "separate vector multiplies and adds %.1f G/s; share %.0f%%\n",
                    d.from, d.to, kernel_operations(c) / 1e9, seconds * 1e3, rate / 1e9, peak / 1e9,
                    100.0 * rate / peak);
    }
    return 0;
}
