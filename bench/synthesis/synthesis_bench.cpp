// Renders 60 s of a vocal-like take with a correction on every note (alternate
// notes up and down two semitones) through each synthesis method, and shifts
// the same audio by the same amount with Rubber Band, in one run.
//
// Before the timings it prints how well each method holds the pitch on the
// high sung voice and the same melody an octave and a half lower, shifted by
// +200 and -300 cents, beside the rubberband program (R3 engine, -p
// semitones) on the same input: of the source's voiced frames (the YIN
// detector's), the share whose output pitch is within 10 cents of the source
// pitch moved by the shift, and the share left within 10 cents of the
// source pitch (unshifted).

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <rubberband/rubberband-c.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "codec/audio_export.hpp"
#include "codec/decode_audio_bytes.hpp"
#include "demo_take/demo_take.hpp"
#include "pitch/analysis/yin_detector.hpp"
#include "pitch/synthesis/synthesis_method.hpp"
#include "platform/child_process.hpp"
#include "benchmark_run.hpp"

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

// ---- Pitch held on sung voices ---------------------------------------------

namespace fs = std::filesystem;

struct PitchShares {
    double on_target = 0.0;  // within 10 cents of the source pitch moved by the shift
    double unshifted = 0.0;  // within 10 cents of the source pitch
};

std::optional<pitch::PitchTrack> yin_track(const pcm::AudioBuffer& audio) {
    auto track = pitch::detect_pitch_yin(audio, pitch::DetectionThresholds{}, concurrency::new_cancel_token(), {});
    if (!track) return std::nullopt;
    return std::move(*track);
}

PitchShares shares_of(const pitch::PitchTrack& source, const pcm::AudioBuffer& output, double cents_shift) {
    const auto measured = yin_track(output);
    PitchShares shares;
    if (!measured) return shares;
    std::size_t voiced = 0;
    for (std::size_t i = 0; i < source.frames.size() && i < measured->frames.size(); ++i) {
        const auto& from = source.frames[i].pitch;
        if (!from) continue;
        ++voiced;
        const auto& got = measured->frames[i].pitch;
        if (!got) continue;
        const double off = 1200.0 * std::log2(*got / *from);
        if (std::abs(off - cents_shift) <= 10.0) shares.on_target += 1.0;
        if (std::abs(off) <= 10.0) shares.unshifted += 1.0;
    }
    if (voiced > 0) {
        shares.on_target /= static_cast<double>(voiced);
        shares.unshifted /= static_cast<double>(voiced);
    }
    return shares;
}

std::optional<fs::path> program_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// The rubberband program's shift of `audio`, none when it is missing or fails.
std::optional<pcm::AudioBuffer> rubber_band_shift(const pcm::AudioBuffer& audio, double cents_shift,
                                                  const fs::path& folder) {
    static const std::optional<fs::path> program = program_on_path("rubberband");
    if (!program) return std::nullopt;
    const fs::path in = folder / "in.wav";
    const fs::path out = folder / "out.wav";
    const auto token = concurrency::new_cancel_token();
    if (!codec::write_audio_file({in, codec::AudioEncoding::WavFloat, 0, codec::NoDither{}}, audio, true, token, {})) {
        return std::nullopt;
    }
    const std::vector<platform::OsString> arguments{"-q", "-3", "-p", fmt::format("{}", cents_shift / 100.0),
                                                    in.string(), out.string()};
    auto child = platform::ChildProcess::start(*program, arguments);
    if (!child) return std::nullopt;
    const auto code = child->wait();
    if (!code || *code != 0) return std::nullopt;
    std::ifstream file(out, std::ios::binary);
    const std::vector<char> chars((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto decoded =
        codec::decode_audio_bytes(std::as_bytes(std::span(chars)), codec::DecodeLimits::unlimited());
    if (!decoded) return std::nullopt;
    return *decoded;
}

void print_pitch_shares() {
    std::string pattern = (fs::temp_directory_path() / "synthesis-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    const fs::path folder = pattern;
    const auto token = concurrency::new_cancel_token();
    fmt::print("Pitch on sung voices: share of voiced frames within 10 cents of the target / left unshifted\n");
    fmt::print("{:<6} {:>6}  {:>17}  {:>17}  {:>17}\n", "voice", "cents", "td-psola-v1", "period-splice-v1",
               "rubberband -3");
    const demo_take::VoiceSpec high = demo_take::high_voice_spec();
    const struct {
        const char* name;
        demo_take::VoiceSpec spec;
    } voices[] = {{"high", high}, {"low", demo_take::transposed(high, -18)}};
    for (const auto& voice : voices) {
        const pcm::AudioBuffer audio = demo_take::synthesize_voice(voice.spec).audio;
        const auto track = yin_track(audio);
        if (!track) continue;
        const auto curve = pitch::collect_pitch_points(*track);
        if (!curve) continue;
        const auto prepared =
            pitch::prepare_synthesis_source(pitch::borrow_synthesis_source(audio, *curve), std::nullopt, token);
        if (!prepared) continue;
        for (const double cents : {200.0, -300.0}) {
            pitch::PitchCurve target = *curve;
            for (pitch::PitchPoint& p : target.points) {
                if (p.pitch) *p.pitch = static_cast<float>(*p.pitch * std::exp2(cents / 1200.0));
            }
            auto cell = [](const std::optional<PitchShares>& s) {
                return s ? fmt::format("{:5.1f}% / {:5.1f}%", 100.0 * s->on_target, 100.0 * s->unshifted)
                         : std::string("unavailable");
            };
            std::string row = fmt::format("{:<6} {:>+6.0f}", voice.name, cents);
            for (const auto& method : {pitch::td_psola_method(), pitch::period_splice_method()}) {
                const auto out = method->render_with_method(*prepared, target, std::nullopt, 0, token);
                row += fmt::format("  {:>17}", cell(out ? std::optional(shares_of(*track, out->pcm, cents))
                                                          : std::nullopt));
            }
            const auto shifted = rubber_band_shift(audio, cents, folder);
            row += fmt::format("  {:>17}",
                               cell(shifted ? std::optional(shares_of(*track, *shifted, cents)) : std::nullopt));
            fmt::print("{}\n", row);
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace

BENCHMARK(BM_TdPsola)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeriodSplice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RubberBandPitchShift)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    print_pitch_shares();
    if (!bench::run_benchmarks(argc, argv)) return 1;
    return 0;
}
