// Stretches 60 s of speech-like mono audio at 48000 Hz by 1.25 and by 0.8 with
// our WSOLA and with SoundTouch, then prints the real-time factors (medians)
// and their ratios. Before timing, our output is checked against the scalar
// path's by digest.

#include <SoundTouch.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <expected>
#include <cstdint>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "digest.hpp"
#include "median_recorder.hpp"
#include "resample/kernel_paths.hpp"
#include "resample/stretch_source.hpp"
#include "resample/wsola.hpp"
#include "benchmark_run.hpp"

namespace {

// Synthesis, the WSOLA profile and view, and SoundTouch all take this one rate, so a change here
// moves them together.
constexpr std::uint32_t kRate = 48000;
// Also the numerator of the printed real-time factors. The benchmark names in main spell out 60s
// and do not follow this value.
constexpr double kSeconds = 60.0;
// Output length over input length: 1.25 turns 2,880,000 frames into 3,600,000, and 0.8 turns them
// into 2,304,000.
constexpr double kStretches[] = {1.25, 0.8};

// Voiced syllables (a gliding pulse train through two formant resonators),
// fricative noise bursts and pauses, from a fixed seed.
std::vector<float> speech_like() {
    const std::size_t frames = static_cast<std::size_t>(kSeconds * kRate);
    std::vector<float> out(frames, 0.0f);
    // Must not be zero: the xorshift steps below would then return zero forever. The order of
    // draws is part of the signal, so an added draw changes everything after it.
    std::uint64_t seed = 0x5eed;
    auto random = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        // Keeps the top 53 bits and divides by 2^53, which gives a double in [0, 1).
        return static_cast<double>(seed >> 11) / 9007199254740992.0;
    };
    // Two-pole filter whose state is its last two outputs. A positive bandwidth keeps the pole
    // radius r below 1, so the ringing dies away; 80 Hz gives r of about 0.9948.
    struct Resonator {
        double a1, a2, y1 = 0, y2 = 0;
        Resonator(double hz, double bandwidth) {
            const double r = std::exp(-std::numbers::pi * bandwidth / kRate);
            a1 = 2 * r * std::cos(2 * std::numbers::pi * hz / kRate);
            a2 = -r * r;
        }
        double step(double x) {
            const double y = x + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    std::size_t at = 0;
    double phase = 0.0;
    while (at < frames) {
        // Between 0.12 and 0.32 s, so at least about 5760 frames; the division by syllable below
        // never meets zero.
        const std::size_t syllable = static_cast<std::size_t>((0.12 + 0.2 * random()) * kRate);
        const double f0 = 100.0 + 120.0 * random(), glide = (random() - 0.5) * 60.0;
        // Built anew for each syllable, so no ringing carries over, while phase lives outside the
        // loop and runs on.
        Resonator first(400.0 + 500.0 * random(), 80.0), second(1200.0 + 1200.0 * random(), 120.0);
        for (std::size_t i = 0; i < syllable && at + i < frames; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(syllable);
            phase += (f0 + glide * t) / kRate;
            // One pulse falls on the sample where phase passes 1. Subtracting 1 instead of
            // resetting to 0 keeps the fraction, so the pitch does not drift. At 250 Hz or less
            // the step is far below 1, and one subtraction is enough.
            const double pulse = phase >= 1.0 ? 1.0 : 0.0;
            if (phase >= 1.0) phase -= 1.0;
            const double envelope = std::sin(std::numbers::pi * t);
            out[at + i] = static_cast<float>(0.02 * envelope * (first.step(pulse) + 0.5 * second.step(pulse)));
        }
        // May step past the end when the last syllable was cut short; the burst loop and the outer
        // loop both test at against frames before writing.
        at += syllable;
        const std::size_t burst = static_cast<std::size_t>(0.04 * kRate);
        for (std::size_t i = 0; i < burst && at < frames; ++i, ++at) {
            out[at] = static_cast<float>(0.1 * (random() - 0.5));
        }
        // The pause of up to 0.08 s is skipped over, leaving the zeros the vector was filled with.
        at += static_cast<std::size_t>(0.08 * random() * kRate);
    }
    for (float& v : out) v = std::clamp(v, -1.0f, 1.0f);
    return out;
}

const pcm::AudioBuffer& input() {
    // Synthesized on the first call and shared by reference afterwards.
    static const pcm::AudioBuffer buffer{pcm::ChannelLayout::mono(), speech_like(), kRate, false};
    return buffer;
}

// Runs the whole path from profile to rendered audio, so planning is timed along with rendering.
// The setup steps are unwrapped with value(); just the last call's error reaches the caller.
std::expected<pcm::AudioBuffer, resample::StretchError> stretch(double factor) {
    const pcm::AudioBuffer& buffer = input();
    const resample::WsolaProfile profile = resample::wsola_profile_for_rate(kRate).value();
    const std::uint64_t frames = buffer.frame_count();
    // Rounds to the nearest frame, because truncation would lose a frame whenever the product
    // lands just below a whole number.
    const auto render_frames = static_cast<std::uint64_t>(std::llround(static_cast<double>(frames) * factor));
    const resample::TimeMap map = resample::time_map_from_markers({{0, 0}, {frames, render_frames}}).value();
    const resample::StretchPcmView view = resample::stretch_pcm_view(buffer, kRate).value();
    const resample::StretchSource source = resample::stretch_source_from_pcm(profile, view).value();
    return resample::plan_and_render_wsola(source, profile, view, map, {0, render_frames});
}

void wsola(benchmark::State& state, double factor) {
    for (auto _ : state) {
        auto out = stretch(factor);
        if (!out) return state.SkipWithError("stretch failed");
        benchmark::DoNotOptimize(out);
    }
}

std::uint64_t digest_of_stretch(double factor) {
    const auto out = stretch(factor);
    if (!out) {
        fmt::print(stderr, "error: stretch failed\n");
        std::exit(1);
    }
    // Covers the sample values alone, not the buffer's rate or layout.
    return bench::digest_of(std::span<const float>(out->samples));
}

void soundtouch_peer(benchmark::State& state, double factor) {
    const pcm::AudioBuffer& buffer = input();
    constexpr unsigned kChunk = 4096;
    for (auto _ : state) {
        // A new stretcher per iteration starts without buffered audio from the previous pass, and
        // its setup counts towards the time.
        soundtouch::SoundTouch stretcher;
        stretcher.setSampleRate(kRate);
        stretcher.setChannels(1);
        // Tempo is speed, the inverse of the length factor: 1.25 times as long means tempo 0.8.
        stretcher.setTempo(1.0 / factor);
        std::vector<float> out;
        // Room for the expected length plus one chunk, to keep vector regrowth out of the timing.
        out.reserve(static_cast<std::size_t>(static_cast<double>(buffer.samples.size()) * factor) + kChunk);
        std::vector<float> chunk(kChunk);
        // One put can make more or less than a chunk available, so this reads until receiveSamples
        // returns 0. With one channel, its frame count is also the number of floats to copy.
        auto drain = [&] {
            while (unsigned n = stretcher.receiveSamples(chunk.data(), kChunk)) out.insert(out.end(), chunk.begin(), chunk.begin() + n);
        };
        for (std::size_t at = 0; at < buffer.samples.size(); at += kChunk) {
            // The last chunk is shorter: 2,880,000 samples make 703 chunks of 4096 and one of 512.
            const auto n = static_cast<unsigned>(std::min<std::size_t>(kChunk, buffer.samples.size() - at));
            stretcher.putSamples(buffer.samples.data() + at, n);
            drain();
        }
        // Pushes out the audio still held inside the stretcher; without the second drain the end
        // of the output would be missing.
        stretcher.flush();
        drain();
        benchmark::DoNotOptimize(out);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Builds the signal up front so that no timed iteration pays for it.
    input();
    for (const double factor : kStretches) {
        const std::uint64_t fast = digest_of_stretch(factor);
        resample::force_scalar_kernels(true);
        const std::uint64_t scalar = digest_of_stretch(factor);
        // Switched back before the benchmarks run, or they would time the scalar kernels.
        resample::force_scalar_kernels(false);
        bench::require_same_digest(fmt::format("stretch x{}", factor).c_str(), fast, scalar);
    }
    for (const double factor : kStretches) {
        // The recorder is asked for these same names after the run, so both format strings must
        // change together. The library copies the name, so the temporary string may die here.
        benchmark::RegisterBenchmark(fmt::format("wsola_stretch_60s_x{}", factor).c_str(), wsola, factor)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(fmt::format("soundtouch_stretch_60s_x{}", factor).c_str(), soundtouch_peer,
                                     factor)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    bench::MedianRecorder recorder;
    if (!bench::run_benchmarks(argc, argv, &recorder)) return 1;
    for (const double factor : kStretches) {
        const auto m = recorder.medians(fmt::format("wsola_stretch_60s_x{}", factor),
                                        fmt::format("soundtouch_stretch_60s_x{}", factor));
        // A factor without medians prints no line and leaves the exit code at 0.
        if (!m) continue;
        // Times are inverted into speeds, so the ratio is peer time over our time: 0.5 s against
        // 0.75 s prints 120.0x, 80.0x and 1.500. The target is printed, not enforced.
        fmt::print("x{} real-time factor (medians): wsola {:.1f}x, soundtouch {:.1f}x, wsola/soundtouch {:.3f} "
                   "(target >= 1.0)\n",
                   factor, kSeconds / m->ours, kSeconds / m->peer, m->peer / m->ours);
    }
    return 0;
}
