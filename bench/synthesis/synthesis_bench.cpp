// Renders 60 s of a vocal-like take with a correction on every note (alternate
// notes up and down two semitones) through each synthesis method, and shifts
// the same audio by the same amount with Rubber Band, in one run.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <rubberband/rubberband-c.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "pitch/synthesis/synthesis_method.hpp"

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kFrames = 60ull * kRate;
constexpr std::uint64_t kNoteFrames = kRate / 2;

double sung_hz(std::uint64_t i) {
    const double note = 57.0 + static_cast<double>((i / kNoteFrames) % 5);
    const double vibrato = 0.3 * std::sin(2.0 * std::numbers::pi * 5.5 * static_cast<double>(i) / kRate);
    return 440.0 * std::exp2((note + vibrato - 69.0) / 12.0);
}

struct Take {
    pcm::AudioBuffer pcm{pcm::ChannelLayout::mono(), std::vector<float>(kFrames), kRate, false};
    pitch::PitchCurve source{kRate, kFrames, {}};
    pitch::PitchCurve target{kRate, kFrames, {}};
};

const Take& take() {
    static const Take t = [] {
        Take made;
        double phase = 0.0;
        for (std::uint64_t i = 0; i < kFrames; ++i) {
            // Three partials with a falling slope as a crude vocal spectrum.
            made.pcm.samples[i] = static_cast<float>(0.4 * std::sin(phase) + 0.2 * std::sin(2 * phase) +
                                                     0.12 * std::sin(3 * phase) + 0.06 * std::sin(4 * phase));
            phase += 2.0 * std::numbers::pi * sung_hz(i) / kRate;
        }
        for (std::uint64_t p = 0; p < kFrames; p += 256) {
            const auto hz = static_cast<float>(sung_hz(p));
            const double shift = (p / kNoteFrames) % 2 == 0 ? 2.0 : -2.0;
            made.source.points.push_back({p, hz});
            made.target.points.push_back({p, static_cast<float>(hz * std::exp2(shift / 12.0))});
        }
        return made;
    }();
    return t;
}

void render_method(benchmark::State& state, const pitch::SynthesisMethod& method) {
    const Take& t = take();
    const auto token = concurrency::new_cancel_token();
    for (auto _ : state) {
        auto out = method.render_prepared_selection({std::nullopt, t.pcm, t.source, t.target, 0}, token);
        benchmark::DoNotOptimize(out);
    }
    state.counters["realtime_factor"] = benchmark::Counter(60.0 * static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}

void BM_TdPsola(benchmark::State& state) { render_method(state, *pitch::td_psola_method()); }
void BM_PeriodSplice(benchmark::State& state) { render_method(state, *pitch::period_splice_method()); }

// Rubber Band shifts the whole take up two semitones (it has no per-note curve).
void BM_RubberBandPitchShift(benchmark::State& state) {
    const Take& t = take();
    std::vector<float> out(4096);
    for (auto _ : state) {
        RubberBandState rb = rubberband_new(kRate, 1, RubberBandOptionProcessRealTime, 1.0, std::exp2(2.0 / 12.0));
        rubberband_set_max_process_size(rb, 4096);
        for (std::uint64_t i = 0; i < kFrames; i += 4096) {
            const std::uint64_t n = std::min<std::uint64_t>(4096, kFrames - i);
            const float* in = t.pcm.samples.data() + i;
            rubberband_process(rb, &in, static_cast<unsigned>(n), i + n == kFrames);
            float* dst = out.data();
            for (int ready = rubberband_available(rb); ready > 0; ready = rubberband_available(rb)) {
                rubberband_retrieve(rb, &dst, static_cast<unsigned>(std::min(ready, 4096)));
            }
        }
        rubberband_delete(rb);
    }
    state.counters["realtime_factor"] = benchmark::Counter(60.0 * static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_TdPsola)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeriodSplice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RubberBandPitchShift)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
