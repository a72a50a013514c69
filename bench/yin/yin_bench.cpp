// Detects the contour of 60 s of a synthetic sung melody with our YIN detector
// and with aubio's YIN on the same 16000 Hz mono audio (window 1024, hop 256),
// then prints the real-time factors side by side. Our full pipeline from a
// 44100 Hz stereo take (mix-down and rate conversion included) runs too.

#include <aubio/aubio.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "pitch/analysis/yin_detector.hpp"
#include "benchmark_run.hpp"
#include "median_recorder.hpp"

namespace {

// Gives 960,000 frames at 16000 Hz and 2,646,000 at 44100 Hz, and is the numerator of the
// real-time factors. The benchmark names spell out 60s separately.
constexpr double kSeconds = 60.0;
// The hop and the window are passed to aubio alone; our detector is default-constructed, so
// changing them here would make the two sides do different work.
constexpr std::uint32_t kHop = 256;
constexpr std::uint32_t kWindow = 1024;  // what our detector uses for min_hz 46.875

// Phrases of notes between G3 and C5 with glides, 5.5 Hz vibrato, eight
// harmonics under a vowel-like tilt, attack and release envelopes, and
// breath noise between phrases; fixed seed.
std::vector<float> sung_melody(std::uint32_t rate) {
    const std::size_t frames = static_cast<std::size_t>(kSeconds * rate);
    std::vector<float> out(frames, 0.0f);
    std::uint64_t seed = 0x5eed;
    auto random = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<double>(seed >> 11) / 9007199254740992.0;
    };
    std::size_t at = 0;
    // These live outside the note loops so that the waveform runs on across notes without a phase
    // jump; 220 Hz is where the first glide starts.
    double phase = 0.0, vibrato_phase = 0.0, previous_hz = 220.0;
    while (at < frames) {
        // random() stays below 1, so a phrase has 4 to 8 notes.
        const int notes = 4 + static_cast<int>(random() * 5);
        for (int n = 0; n < notes && at < frames; ++n) {
            // Whole semitones 55 to 72, about 196 to 523 Hz.
            const double midi = 55.0 + std::floor(random() * 18.0);
            const double hz = 440.0 * std::exp2((midi - 69.0) / 12.0);
            const std::size_t length = static_cast<std::size_t>((0.25 + 0.55 * random()) * rate);
            const std::size_t glide = static_cast<std::size_t>(0.04 * rate);
            for (std::size_t i = 0; i < length && at < frames; ++i, ++at) {
                const double t = static_cast<double>(i) / rate;
                const double g = std::min(1.0, static_cast<double>(i) / static_cast<double>(glide));
                // Interpolates by ratio, so the glide is even in pitch rather than in hertz:
                // halfway from 220 to 440 Hz is about 311 Hz, not 330.
                const double base = previous_hz * std::pow(hz / previous_hz, g);
                vibrato_phase += 5.5 / rate;
                // The vibrato swings up to 40 cents either way, about 2.3 percent, and fades in
                // over the first 0.3 s of a note.
                const double f0 = base * std::exp2(40.0 * std::min(1.0, t / 0.3) *
                                                   std::sin(2.0 * std::numbers::pi * vibrato_phase) / 1200.0);
                // Adds up the momentary frequency instead of multiplying it by time, so a changing
                // f0 bends the wave without clicks. The floor below keeps phase in [0, 1).
                phase += f0 / rate;
                phase -= std::floor(phase);
                double v = 0.0;
                // The eighth harmonic of the highest note at full vibrato is about 4284 Hz, below
                // the 8000 Hz limit of the 16000 Hz take, so nothing aliases.
                for (int k = 1; k <= 8; ++k) v += std::sin(2.0 * std::numbers::pi * k * phase) / (k * (1.0 + 0.3 * k));
                const double attack = std::min(1.0, t / 0.03);
                // Falls over the last 0.05 s. Since i is below length, the unsigned subtraction
                // cannot wrap.
                const double release = std::min(1.0, static_cast<double>(length - i) / (0.05 * rate));
                // The harmonic weights sum to about 1.59, so the result stays under 0.4 in
                // magnitude and needs no clamp.
                out[at] = static_cast<float>(0.25 * attack * release * v);
            }
            previous_hz = hz;
        }
        // Noise of at most 0.005 in magnitude for 0.2 to 0.5 s. It draws once per frame, so the
        // random sequence after it depends on the rate.
        const std::size_t breath = static_cast<std::size_t>((0.2 + 0.3 * random()) * rate);
        for (std::size_t i = 0; i < breath && at < frames; ++i, ++at) out[at] = static_cast<float>(0.01 * (random() - 0.5));
    }
    return out;
}

const pcm::AudioBuffer& mono16k() {
    static const pcm::AudioBuffer take{pcm::ChannelLayout::mono(), sung_melody(16000), 16000, false};
    return take;
}

// Synthesized at 44100 Hz, not converted from the other take. The two share their first phrase but
// differ after the first breath, so their voiced counts do not describe the same melody.
const pcm::AudioBuffer& stereo44k() {
    static const pcm::AudioBuffer take = [] {
        const std::vector<float> mono = sung_melody(44100);
        pcm::AudioBuffer buffer{pcm::ChannelLayout::stereo(), {}, 44100, false};
        buffer.samples.reserve(mono.size() * 2);
        // Writes the same value to left and right, interleaved.
        for (const float v : mono) buffer.samples.insert(buffer.samples.end(), {v, v});
        return buffer;
    }();
    return take;
}

// The detector and token are made once, outside the timing. The count is overwritten in every
// iteration, so the counter reports the last pass.
void run_ours(benchmark::State& state, const pcm::AudioBuffer& take) {
    const pitch::YinDetector detector;
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    std::size_t voiced = 0;
    for (auto _ : state) {
        auto track = detector.detect(take, pitch::DetectionThresholds{}, token, {});
        if (!track) {
            state.SkipWithError(track.error().message().c_str());
            return;
        }
        // A frame counts as voiced when its pitch tests true. The count is inside the timed loop,
        // as it is for aubio.
        voiced = static_cast<std::size_t>(
            std::count_if(track->frames.begin(), track->frames.end(), [](const auto& f) { return f.pitch; }));
        benchmark::DoNotOptimize(track);
    }
    state.counters["voiced_frames"] = static_cast<double>(voiced);
}

void ours_16k_mono(benchmark::State& state) { run_ours(state, mono16k()); }
void ours_44k_stereo(benchmark::State& state) { run_ours(state, stereo44k()); }

void aubio_peer(benchmark::State& state, const char* method) {
    const std::vector<float>& samples = mono16k().samples;
    std::size_t voiced = 0;
    for (auto _ : state) {
        // Made and freed within the iteration, so no pass inherits history from the one before,
        // and setup is part of the time. The literal rate must match mono16k().
        aubio_pitch_t* detector = new_aubio_pitch(method, kWindow, kHop, 16000);
        aubio_pitch_set_unit(detector, "Hz");
        // A hop quieter than -65 dB comes back with pitch 0, which the count below takes as
        // unvoiced.
        aubio_pitch_set_silence(detector, -65.0f);
        fvec_t* in = new_fvec(kHop);
        fvec_t* out = new_fvec(1);
        std::vector<float> pitches;
        pitches.reserve(samples.size() / kHop);
        // Passes whole hops only and would drop a shorter rest; 960,000 samples divide into
        // exactly 3750 hops.
        for (std::size_t at = 0; at + kHop <= samples.size(); at += kHop) {
            std::copy_n(samples.data() + at, kHop, in->data);
            aubio_pitch_do(detector, in, out);
            pitches.push_back(out->data[0]);
        }
        voiced = static_cast<std::size_t>(std::count_if(pitches.begin(), pitches.end(), [](float f) { return f > 0; }));
        benchmark::DoNotOptimize(pitches);
        // These are plain C objects without destructors, so leaving out a call would leak on every
        // iteration.
        del_fvec(out);
        del_fvec(in);
        del_aubio_pitch(detector);
    }
    state.counters["voiced_frames"] = static_cast<double>(voiced);
}

void aubio_yin(benchmark::State& state) { aubio_peer(state, "yin"); }
void aubio_yinfast(benchmark::State& state) { aubio_peer(state, "yinfast"); }

}  // namespace

int main(int argc, char** argv) {
    // The names are looked up again for the summary, so a rename must be made in both places.
    const std::pair<const char*, void (*)(benchmark::State&)> runs[] = {
        {"yin_60s_16k_mono", ours_16k_mono},
        {"yin_60s_44k_stereo", ours_44k_stereo},
        {"aubio_yin_60s_16k_mono", aubio_yin},
        {"aubio_yinfast_60s_16k_mono", aubio_yinfast},
    };
    for (const auto& [name, run] : runs) benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond)->UseRealTime();
    // Both takes are built before the run, since they would otherwise be synthesized within a
    // benchmark's first call.
    mono16k();
    stereo44k();
    bench::MedianRecorder recorder;
    if (!bench::run_benchmarks(argc, argv, &recorder)) return 1;
    // A median that is not above zero yields 0.0 instead of a division; 0.5 s yields 120.
    auto rtf = [&](const char* name) {
        const double seconds = recorder.median(name);
        return seconds > 0.0 ? kSeconds / seconds : 0.0;
    };
    // Both come from the same 16000 Hz mono take, so their ratio compares like with like. These
    // are speeds, so above 1 means ours is faster: 120 against 60 prints 2.000.
    const double ours = rtf("yin_60s_16k_mono"), peer = rtf("aubio_yin_60s_16k_mono");
    fmt::print("real-time factor: yin {:.1f}x (from 44100 Hz stereo {:.1f}x), aubio yin {:.1f}x, "
               "aubio yinfast {:.1f}x, yin/aubio yin {:.3f}\n",
               ours, rtf("yin_60s_44k_stereo"), peer, rtf("aubio_yinfast_60s_16k_mono"), peer > 0 ? ours / peer : 0.0);
    return 0;
}
