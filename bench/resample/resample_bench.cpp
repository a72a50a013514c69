// 60 s of stereo converted from 44100 to 48000 Hz and from 48000 to 44100 Hz
// by our kernel and by libsoxr's very-high-quality mode, with real-time
// factors and their ratios. Before timing, our output is checked against the
// scalar path's by digest.

#include <resample/kernel_paths.hpp>
#include <resample/offline_resample.hpp>

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "digest.hpp"
#include "median_recorder.hpp"
#include "benchmark_run.hpp"

namespace {

constexpr double kSeconds = 60.0;

struct Direction {
    std::uint32_t from;
    std::uint32_t to;
};
constexpr Direction kDirections[] = {{44100, 48000}, {48000, 44100}};

const pcm::AudioBuffer& source(std::uint32_t rate) {
    static std::map<std::uint32_t, pcm::AudioBuffer> buffers;
    auto [it, added] = buffers.try_emplace(rate);
    if (added) {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
        const auto frames = static_cast<std::size_t>(rate * kSeconds);
        pcm::AudioBuffer b{pcm::ChannelLayout::stereo(), std::vector<float>(2 * frames), rate, false};
        for (std::size_t i = 0; i < b.samples.size(); ++i) {
            b.samples[i] = 0.4f * std::sin(0.05f * static_cast<float>(i / 2)) + noise(rng);
        }
        it->second = std::move(b);
    }
    return it->second;
}

std::string name_of(const char* who, Direction d) {
    return std::string(who) + "_" + std::to_string(d.from) + "_to_" + std::to_string(d.to);
}

void ours(benchmark::State& state, Direction d) {
    const pcm::AudioBuffer& in = source(d.from);
    for (auto _ : state) {
        auto out = resample::convert_sample_rate(in, d.to);
        if (!out) return state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out);
    }
}

void soxr_very_high(benchmark::State& state, Direction d) {
    const pcm::AudioBuffer& in = source(d.from);
    const std::size_t in_frames = in.samples.size() / 2;
    std::vector<float> out(2 * (in_frames * d.to / d.from + 16));
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    for (auto _ : state) {
        std::size_t done = 0;
        const soxr_error_t error = soxr_oneshot(d.from, d.to, 2, in.samples.data(), in_frames, nullptr, out.data(),
                                                out.size() / 2, &done, nullptr, &quality, &runtime);
        if (error != nullptr) return state.SkipWithError(error);
        benchmark::DoNotOptimize(out.data());
    }
}

std::uint64_t digest_of_conversion(Direction d) {
    const auto out = resample::convert_sample_rate(source(d.from), d.to);
    if (!out) {
        std::fprintf(stderr, "error: conversion failed\n");
        std::exit(1);
    }
    return bench::digest_of(std::span<const float>(out->samples));
}

}  // namespace

int main(int argc, char** argv) {
    for (const Direction d : kDirections) {
        const std::uint64_t fast = digest_of_conversion(d);
        resample::force_scalar_kernels(true);
        const std::uint64_t scalar = digest_of_conversion(d);
        resample::force_scalar_kernels(false);
        bench::require_same_digest(name_of("conversion", d).c_str(), fast, scalar);
    }
    for (const Direction d : kDirections) {
        benchmark::RegisterBenchmark(name_of("ours", d).c_str(), ours, d)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(name_of("soxr_very_high", d).c_str(), soxr_very_high, d)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    bench::MedianRecorder recorder;
    if (!bench::run_benchmarks(argc, argv, &recorder)) return 1;
    for (const Direction d : kDirections) {
        const auto m = recorder.medians(name_of("ours", d), name_of("soxr_very_high", d));
        if (!m) continue;
        std::printf("%u -> %u Hz real-time factor (medians): ours %.1f, libsoxr very high %.1f, ours / libsoxr %.2f "
                    "(target >= 1.0)\n",
                    d.from, d.to, kSeconds / m->ours, kSeconds / m->peer, m->peer / m->ours);
    }
    return 0;
}
