// Renders 60 s of a vocal-like take with a correction on every note (alternate
// notes up and down two semitones) through each synthesis method, and shifts
// the same audio by the same amount with Rubber Band, in one run.
//
// Before the timings it prints how each method corrects the high sung voice
// and the same melody an octave and a half lower, corrected hard onto their
// notes and shifted by +200 and -300 cents, beside the rubberband program
// (R3 engine, --pitchmap of the same target) on the same input: of the
// source's voiced frames (the YIN detector's), the share whose output pitch
// is within 10 cents of the wanted pitch, and the voiced level change; then
// the same over the development set of real singing (tuning and check clips
// apart), when it lies beside the checkout.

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
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "codec/audio_export.hpp"
#include "codec/decode_audio_bytes.hpp"
#include "pitch/analysis/yin_detector.hpp"
#include "pitch/synthesis/synthesis_method.hpp"
#include "platform/child_process.hpp"
#include "benchmark_run.hpp"
#include "peer_program.hpp"
#include "support/sung_voice_fixture.hpp"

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

// ---- Pitch and level on sung voices ---------------------------------------

namespace fs = std::filesystem;
namespace sung_voice = pitch::sung_voice;

std::optional<pitch::PitchTrack> yin_track(const pcm::AudioBuffer& audio) {
    auto track = pitch::detect_pitch_yin(audio, pitch::DetectionThresholds{}, concurrency::new_cancel_token(), {});
    if (!track) return std::nullopt;
    return std::move(*track);
}

// Of the source's voiced frames (for the hard correction: inside notes; on
// the generated voices only those it flattens), the frames whose output pitch
// is within 10 cents of the wanted pitch, and the voiced level (summed powers
// of source and output over the voiced frames inside tracked spans).
struct Outcome {
    double frames = 0.0;
    double on_target = 0.0;
    sung_voice::VoicedPower power;

    void add(const Outcome& o) {
        frames += o.frames;
        on_target += o.on_target;
        power.source += o.power.source;
        power.output += o.power.output;
    }
    std::string cell() const {
        if (frames == 0.0 || power.change_db() == -999.0) return "unavailable";
        return fmt::format("{:5.1f}% {:+6.2f} dB", 100.0 * on_target / frames, power.change_db());
    }
};

Outcome outcome_of(const sung_voice::SungVoice& voice, const sung_voice::Correction& correction,
                   const pcm::AudioBuffer& output, bool only_flattened) {
    Outcome o;
    const auto measured = yin_track(output);
    if (!measured) return o;
    for (std::size_t i = 0; i < voice.track.frames.size() && i < measured->frames.size(); ++i) {
        const pitch::PitchFrame& frame = voice.track.frames[i];
        if (!frame.pitch) continue;
        if (!correction.shift_cents && only_flattened && !sung_voice::flattened(voice, frame.source_position)) continue;
        const auto wanted = sung_voice::wanted_hz(voice, correction, frame.source_position, *frame.pitch);
        if (!wanted) continue;
        o.frames += 1.0;
        const auto& got = measured->frames[i].pitch;
        if (got && std::abs(1200.0 * std::log2(*got / *wanted)) <= 10.0) o.on_target += 1.0;
    }
    o.power = sung_voice::voiced_power(voice, output,
                                       [&](std::uint64_t frame) { return sung_voice::tracked_frame(voice, frame); });
    return o;
}

// The rubberband program's render of a correction: a constant shift with
// -p; the hard correction as a pitch map of the target's offset from the
// source at every contour point (which the program runs in its real-time
// mode). None when the program is missing or fails.
std::optional<pcm::AudioBuffer> rubber_band_render(const sung_voice::SungVoice& voice,
                                                   const sung_voice::Correction& correction,
                                                   const pitch::PitchCurve& target, const fs::path& folder) {
    static const std::optional<fs::path> program = bench::program_on_path("rubberband");
    if (!program) return std::nullopt;
    const fs::path in = folder / "in.wav";
    const fs::path out = folder / "out.wav";
    const fs::path map = folder / "pitch.map";
    const auto token = concurrency::new_cancel_token();
    if (!codec::write_audio_file({in, codec::AudioEncoding::WavFloat, 0, codec::NoDither{}}, voice.audio, true,
                                 token, {})) {
        return std::nullopt;
    }
    std::vector<platform::OsString> arguments{"-q", "-3"};
    if (correction.shift_cents) {
        arguments.insert(arguments.end(), {"-p", fmt::format("{}", *correction.shift_cents / 100.0)});
    } else {
        std::ofstream lines(map);
        for (const pitch::PitchPoint& p : voice.source.points) {
            const auto from = pitch::pitch_at(voice.source, p.position);
            const auto to = pitch::pitch_at(target, p.position);
            const double semitones = from && to ? 12.0 * std::log2(static_cast<double>(*to) / *from) : 0.0;
            lines << fmt::format("{} {:.6f}\n", p.position, semitones);
        }
        arguments.insert(arguments.end(), {"--pitchmap", map.string()});
    }
    arguments.insert(arguments.end(), {in.string(), out.string()});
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

// The takes of the development set of real singing in `folder` ("NAME.flac"
// with "NAME.notes": onset and offset seconds and the annotated MIDI pitch a
// line; every note corrected to the semitone nearest its annotation), in the
// order of `names`. Takes that cannot be read are left out.
std::vector<sung_voice::SungVoice> devset_voices(const fs::path& folder, std::span<const char* const> names) {
    std::vector<sung_voice::SungVoice> voices;
    for (const char* name : names) {
        std::ifstream file(folder / (std::string(name) + ".flac"), std::ios::binary);
        const std::vector<char> chars((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        auto audio = codec::decode_audio_bytes(std::as_bytes(std::span(chars)), codec::DecodeLimits::unlimited());
        if (!audio) continue;
        std::vector<sung_voice::ScoredNote> score;
        std::ifstream notes(folder / (std::string(name) + ".notes"));
        for (double onset, offset, midi; notes >> onset >> offset >> midi;) {
            const auto frame = [&](double seconds) {
                return static_cast<std::uint64_t>(std::max(seconds, 0.0) * audio->sample_rate);
            };
            score.push_back({{frame(onset), frame(offset)}, 440.0 * std::exp2((std::round(midi) - 69.0) / 12.0)});
        }
        auto voice = sung_voice::make_sung_voice(name, std::move(*audio), score, false);
        if (voice) voices.push_back(std::move(*voice));
    }
    return voices;
}

// One row per correction for `voices`, their outcomes summed.
void print_rows(const char* label, std::span<const sung_voice::SungVoice> voices, bool only_flattened,
                const fs::path& folder) {
    const auto token = concurrency::new_cancel_token();
    for (const sung_voice::Correction& correction : sung_voice::kCorrections) {
        Outcome outcomes[3];
        for (const sung_voice::SungVoice& voice : voices) {
            const auto target = sung_voice::corrected_target(voice, correction);
            if (!target) continue;
            std::size_t column = 0;
            for (const auto& method : {pitch::td_psola_method(), pitch::period_splice_method()}) {
                const auto out = method->render_with_method(voice.prepared, *target, std::nullopt, 0, token);
                if (out) outcomes[column].add(outcome_of(voice, correction, out->pcm, only_flattened));
                ++column;
            }
            if (const auto shifted = rubber_band_render(voice, correction, *target, folder)) {
                outcomes[2].add(outcome_of(voice, correction, *shifted, only_flattened));
            }
        }
        fmt::print("{:<7} {:>5}  {:>17}  {:>17}  {:>17}\n", label, correction.name, outcomes[0].cell(),
                   outcomes[1].cell(), outcomes[2].cell());
    }
}

void print_pitch_shares() {
    std::string pattern = (fs::temp_directory_path() / "synthesis-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    const fs::path folder = pattern;
    fmt::print("Sung voices: share of voiced frames within 10 cents of the wanted pitch / voiced level change\n");
    fmt::print("(hard: every note to its pitch, retune 0 ms, drift 1, vibrato kept 0, centre 1; frames in notes,\n");
    fmt::print(" on the generated voices in the notes it flattens. Shifts: the source pitch moved by the shift.\n");
    fmt::print(" Pitch read by our YIN detector. rubberband: -p for the shifts, --pitchmap of the target for the\n");
    fmt::print(" hard correction.)\n");
    fmt::print("{:<7} {:>5}  {:>17}  {:>17}  {:>17}\n", "voice", "case", "td-psola-v1", "period-splice-v1",
               "rubberband -3");
    if (const auto voices = sung_voice::demo_sung_voices()) {
        for (const sung_voice::SungVoice& voice : *voices) {
            print_rows(voice.name.c_str(), std::span(&voice, 1), true, folder);
        }
    }
    // The development set's tuning and check clips, apart.
    static constexpr const char* kTuning[] = {"solfege_1011", "solfege_408",  "solfege_1078", "solfege_480",
                                              "solfege_1075", "solfege_1174", "solfege_1307", "solfege_1130",
                                              "solfege_1079", "solfege_1208", "solfege_427",  "solfege_1100"};
    static constexpr const char* kCheck[] = {"solfege_407",  "solfege_410",  "solfege_1072",
                                             "solfege_1099", "solfege_1205", "solfege_424"};
    const fs::path devset = build_paths::kDevsetDir;
    if (fs::is_directory(devset)) {
        print_rows("tuning", devset_voices(devset, kTuning), false, folder);
        print_rows("check", devset_voices(devset, kCheck), false, folder);
    } else {
        fmt::print("(the development set is not at {})\n", devset.string());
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
