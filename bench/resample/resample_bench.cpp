// 60 s of stereo converted from 44100 to 48000 Hz by our kernel and by
// libsoxr's very-high-quality mode, with real-time factors and their ratio.

#include <resample/offline_resample.hpp>

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr std::uint32_t kFrom = 44100;
constexpr std::uint32_t kTo = 48000;
constexpr double kSeconds = 60.0;

const pcm::AudioBuffer& source() {
    static const pcm::AudioBuffer buffer = [] {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
        pcm::AudioBuffer b{pcm::ChannelLayout::stereo(), std::vector<float>(2 * kFrom * kSeconds), kFrom, false};
        for (std::size_t i = 0; i < b.samples.size(); ++i) {
            b.samples[i] = 0.4f * std::sin(0.05f * static_cast<float>(i / 2)) + noise(rng);
        }
        return b;
    }();
    return buffer;
}

double ours_rtf = 0.0;
double soxr_rtf = 0.0;

// Seconds of audio converted per second of wall time over the whole run.
void set_real_time_factor(benchmark::State& state, std::chrono::steady_clock::time_point start, double& slot) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    slot = kSeconds * static_cast<double>(state.iterations()) / elapsed.count();
    state.counters["real_time_factor"] = slot;
}

void BM_Ours(benchmark::State& state) {
    const pcm::AudioBuffer& in = source();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto out = resample::convert_sample_rate(in, kTo);
        benchmark::DoNotOptimize(out);
    }
    set_real_time_factor(state, start, ours_rtf);
}

void BM_SoxrVeryHigh(benchmark::State& state) {
    const pcm::AudioBuffer& in = source();
    const std::size_t in_frames = in.samples.size() / 2;
    std::vector<float> out(2 * (in_frames * kTo / kFrom + 16));
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::size_t done = 0;
        const soxr_error_t error = soxr_oneshot(kFrom, kTo, 2, in.samples.data(), in_frames, nullptr, out.data(),
                                                out.size() / 2, &done, nullptr, &quality, &runtime);
        if (error != nullptr) state.SkipWithError(error);
        benchmark::DoNotOptimize(out.data());
    }
    set_real_time_factor(state, start, soxr_rtf);
}

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoxrVeryHigh)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ours_rtf > 0.0 && soxr_rtf > 0.0) {
        std::printf("real-time factor: ours %.1f, libsoxr very high %.1f, ours / libsoxr %.2f (target: ours >= 100)\n",
                    ours_rtf, soxr_rtf, ours_rtf / soxr_rtf);
    }
    return 0;
}
