// How a shifted and a hard-corrected voice follow real singing: every take of
// the development set through the engine's public road (session, import,
// analyze_asset, a correction, render_project, lead only) with both synthesis
// methods, beside the rubberband program (R3 and R2 engines) on the same
// audio, all read by pitch trackers that are not ours (aubio's yinfft, and
// its yin where a pitch is held against a note).
//
//   render-quality-bench [--devset DIR] [--clips NAME,NAME] [--keep DIR]
//                        [--per-clip] [--no-peers]
//
// The frames counted are the source's sung frames as the meter reads them
// (pitch_meter.hpp: a steady pitch of 50 to 1500 Hz within 40 dB of the
// take's loudest window). Cases, per take and system:
//   shifts      +200 and -300 cents on the whole take: of the counted frames
//               where the output has a pitch, the share within 10 cents of
//               the source's moved by the shift;
//   notes       every detected note that overlaps an annotated note by half its
//               length moved to that note's semitone, with the application's
//               Hard Tune preset: of the counted frames of those notes (the
//               meter's window inside the note) where yin and yinfft read
//               the output within 50 cents of each other, the share whose yin
//               pitch is within 10 cents of the note;
//   round trip  +200 cents, the output imported as a new take and analysed,
//               then -200: the mean log-spectral distance to the source over
//               the counted frames (50 Hz to 8 kHz);
//   level       the shifts' summed power over the counted frames against the
//               source's, in dB.
// Tables for the tuning clips and the check clips apart (their last column:
// the share of the shifts' frames the engine's detector left unvoiced, which
// no synthesis shifts), then one summary line per method and group. --keep
// keeps every render in DIR and uses the peer's again on the next run;
// --no-peers leaves Rubber Band out.

#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/custom_presets/knob_values.hpp"
#include "build_paths.hpp"
#include "codec/audio_export.hpp"
#include "codec/decode_audio_bytes.hpp"
#include "devset.hpp"
#include "engine/service/engine_service.hpp"
#include "engine_road.hpp"
#include "peer_program.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "pitch_meter.hpp"
#include "platform/child_process.hpp"

namespace {

namespace fs = std::filesystem;
using render_quality::EngineRoad;
using render_quality::PitchReading;

constexpr double kShifts[] = {200.0, -300.0};
constexpr double kRoundTripCents = 200.0;
constexpr double kToleranceCents = 10.0;

[[noreturn]] void fail(const std::string& what) {
    fmt::print(stderr, "render-quality-bench: {}\n", what);
    std::exit(1);
}

// An annotated note: its frames and its MIDI pitch.
struct AnnotatedNote {
    pitch::FrameRange range;
    double midi = 0.0;
};

struct Take {
    std::string name;
    bool check = false;
    fs::path path;
    std::uint32_t rate = 0;
    std::vector<float> samples;  // mono
    std::vector<AnnotatedNote> notes;
    PitchReading reading;
    std::vector<std::size_t> sung;  // the meter frames counted
};

std::vector<char> file_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Mono samples and rate of an audio file; none when it cannot be decoded.
std::optional<std::pair<std::vector<float>, std::uint32_t>> decode_mono(const fs::path& path) {
    const std::vector<char> chars = file_bytes(path);
    auto decoded = codec::decode_audio_bytes(std::as_bytes(std::span(chars)), codec::DecodeLimits::unlimited());
    if (!decoded) return std::nullopt;
    const std::size_t channels = decoded->layout.channel_count();
    if (channels == 0) return std::nullopt;
    std::vector<float> mono(decoded->samples.size() / channels);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        double sum = 0.0;
        for (std::size_t c = 0; c < channels; ++c) {
            sum += decoded->planar ? decoded->samples[c * mono.size() + i] : decoded->samples[i * channels + c];
        }
        mono[i] = static_cast<float>(sum / static_cast<double>(channels));
    }
    return std::pair{std::move(mono), decoded->sample_rate};
}

void write_wav(const fs::path& path, std::span<const float> samples, std::uint32_t rate) {
    const pcm::AudioBuffer buffer{pcm::ChannelLayout::mono(), {samples.begin(), samples.end()}, rate, false};
    if (!codec::write_audio_file({path, codec::AudioEncoding::WavFloat, 0, codec::NoDither{}}, buffer, true,
                                 concurrency::new_cancel_token(), {})) {
        fail("cannot write " + path.string());
    }
}

Take load_take(const fs::path& folder, const std::string& name) {
    Take take;
    take.name = name;
    take.check = bench::kDevsetCheckClips.contains(name);
    take.path = folder / (name + ".flac");
    auto decoded = decode_mono(take.path);
    if (!decoded) fail("cannot decode " + take.path.string());
    take.samples = std::move(decoded->first);
    take.rate = decoded->second;
    std::ifstream lines(folder / (name + ".notes"));
    const auto frame = [&](double seconds) { return static_cast<std::uint64_t>(std::max(seconds, 0.0) * take.rate); };
    for (double onset = 0.0, offset = 0.0, midi = 0.0; lines >> onset >> offset >> midi;) {
        take.notes.push_back({{frame(onset), frame(offset)}, midi});
    }
    take.reading = render_quality::read_pitch(take.samples, take.rate, render_quality::Tracker::Yinfft);
    take.sung = render_quality::sung_frames(take.reading, take.samples);
    return take;
}

// ---- scores ----------------------------------------------------------------

double cents(double hz, double reference_hz) { return 1200.0 * std::log2(hz / reference_hz); }

struct Tally {
    double shift_frames = 0.0, shift_hits = 0.0;
    double undetected = 0.0;  // shift frames where the engine's detector found no pitch (ours only)
    double note_frames = 0.0, note_hits = 0.0;
    double distance_sum = 0.0, distance_frames = 0.0;
    double source_power = 0.0, output_power = 0.0;

    void add(const Tally& o) {
        shift_frames += o.shift_frames, shift_hits += o.shift_hits;
        undetected += o.undetected;
        note_frames += o.note_frames, note_hits += o.note_hits;
        distance_sum += o.distance_sum, distance_frames += o.distance_frames;
        source_power += o.source_power, output_power += o.output_power;
    }
    std::string share(double hits, double frames) const {
        return frames > 0.0 ? fmt::format("{:5.1f} %", 100.0 * hits / frames) : "    - ";
    }
    std::string shifts() const { return share(shift_hits, shift_frames); }
    std::string unvoiced() const { return undetected > 0.0 ? share(undetected, shift_frames) : "    - "; }
    std::string notes() const { return share(note_hits, note_frames); }
    std::string distance() const {
        return distance_frames > 0.0 ? fmt::format("{:.2f} dB", distance_sum / distance_frames) : "-";
    }
    std::string level() const {
        return source_power > 0.0 && output_power > 0.0
                   ? fmt::format("{:+.2f} dB", 10.0 * std::log10(output_power / source_power))
                   : "-";
    }
};

// `contour`: the engine's detected curve, whose unvoiced frames no synthesis
// shifts (none for a peer).
void score_shift(const Take& take, std::span<const float> output, double shift_cents, const pitch::PitchCurve* contour,
                 Tally& tally) {
    const PitchReading got = render_quality::read_pitch(output, take.rate, render_quality::Tracker::Yinfft);
    for (const std::size_t i : take.sung) {
        if (i >= got.hz.size() || got.hz[i] <= 0.0f) continue;
        tally.shift_frames += 1.0;
        if (contour != nullptr && !pitch::pitch_at(*contour, static_cast<std::uint64_t>(PitchReading::centre(i)))) {
            tally.undetected += 1.0;
        }
        const double wanted = take.reading.hz[i] * std::exp2(shift_cents / 1200.0);
        if (std::abs(cents(got.hz[i], wanted)) <= kToleranceCents) tally.shift_hits += 1.0;
    }
    tally.source_power += render_quality::power_on_frames(take.samples, take.sung);
    tally.output_power += render_quality::power_on_frames(output, take.sung);
}

void score_round_trip(const Take& take, std::span<const float> back, Tally& tally) {
    const auto distance = render_quality::log_spectral_distance(take.samples, back, take.rate, take.sung);
    tally.distance_sum += distance.sum_db;
    tally.distance_frames += static_cast<double>(distance.frames);
}

// A detected note moved to the semitone of the annotated note it overlaps.
struct MovedNote {
    pitch::FrameRange range;
    double hz = 0.0;
};

std::vector<MovedNote> moved_notes(const Take& take, const pitch::NoteSequence& detected) {
    std::vector<MovedNote> moved;
    for (const pitch::Note& note : detected.notes) {
        const AnnotatedNote* best = nullptr;
        std::uint64_t best_overlap = 0;
        for (const AnnotatedNote& a : take.notes) {
            const std::uint64_t from = std::max(note.range.start, a.range.start);
            const std::uint64_t to = std::min(note.range.end, a.range.end);
            if (to > from && to - from > best_overlap) best_overlap = to - from, best = &a;
        }
        if (best == nullptr || 2 * best_overlap < note.range.end - note.range.start) continue;
        moved.push_back({note.range, 440.0 * std::exp2((std::round(best->midi) - 69.0) / 12.0)});
    }
    return moved;
}

void score_notes(const Take& take, std::span<const MovedNote> notes, std::span<const float> output, Tally& tally) {
    const PitchReading got = render_quality::read_pitch(output, take.rate, render_quality::Tracker::Yin);
    const PitchReading check = render_quality::read_pitch(output, take.rate, render_quality::Tracker::Yinfft);
    const std::int64_t half = render_quality::kMeterWindow / 2;
    for (const MovedNote& note : notes) {
        for (const std::size_t i : take.sung) {
            const std::int64_t centre = PitchReading::centre(i);
            if (centre - half < static_cast<std::int64_t>(note.range.start) ||
                centre + half > static_cast<std::int64_t>(note.range.end)) {
                continue;
            }
            if (i >= got.hz.size() || got.hz[i] <= 0.0f || check.hz[i] <= 0.0f) continue;
            // Where the two trackers read pitches half a semitone apart one of them is wrong.
            if (std::abs(cents(got.hz[i], check.hz[i])) > 50.0) continue;
            tally.note_frames += 1.0;
            if (std::abs(cents(got.hz[i], note.hz)) <= kToleranceCents) tally.note_hits += 1.0;
        }
    }
}

// ---- our methods -----------------------------------------------------------

struct Method {
    std::string_view name;
    codec::RenderEngine engine;
};
constexpr Method kMethods[] = {{"td-psola-v1", codec::RenderEngine::Natural},
                               {"period-splice-v1", codec::RenderEngine::Classic}};

pitch::CorrectionParams shift_by(double cents) {
    pitch::CorrectionParams params;
    params.shift_semitones = static_cast<float>(cents / 100.0);
    return params;
}

// The application's Hard Tune preset over the default correction.
pitch::CorrectionParams hard_tune() {
    return app::apply_knobs_to_correction(app::builtin_preset_knobs(app::BuiltinPreset::HardTune), {});
}

std::vector<float> rendered(std::expected<std::vector<float>, std::string> output, const Take& take) {
    if (!output) fail(take.name + ": " + output.error());
    return *std::move(output);
}

void run_method(const std::shared_ptr<const engine::EngineService>& engine, const Take& take, EngineRoad& road,
                const Method& method, const fs::path& work, Tally& tally) {
    const auto contour = pitch::collect_pitch_points(road.analysis().pitch_track);
    if (!contour) fail(take.name + ": " + contour.error().message());
    for (const double shift : kShifts) {
        score_shift(take, rendered(road.render(method.engine, shift_by(shift), {}), take), shift, &*contour, tally);
    }
    const std::vector<MovedNote> moved = moved_notes(take, road.analysis().notes);
    std::vector<pitch::NoteEdit> edits;
    for (std::size_t i = 0, k = 0; i < road.analysis().notes.notes.size() && k < moved.size(); ++i) {
        const pitch::Note& note = road.analysis().notes.notes[i];
        if (note.range != moved[k].range) continue;
        pitch::NoteEdit edit;
        edit.id = note.id;
        edit.target = pitch::Target::tune(static_cast<float>(moved[k++].hz));
        edits.push_back(edit);
    }
    const std::vector<float> hard = rendered(road.render(method.engine, hard_tune(), edits), take);
    write_wav(work / (take.name + "-" + std::string(method.name) + "-hard.wav"), hard, take.rate);
    score_notes(take, moved, hard, tally);

    const std::vector<float> up = rendered(road.render(method.engine, shift_by(kRoundTripCents), {}), take);
    const fs::path shifted = work / (take.name + "-" + std::string(method.name) + "-up.wav");
    write_wav(shifted, up, take.rate);
    auto back_road = EngineRoad::open(engine, shifted, up);
    if (!back_road) fail(shifted.string() + ": " + back_road.error());
    const std::vector<float> back = rendered(back_road->render(method.engine, shift_by(-kRoundTripCents), {}), take);
    write_wav(work / (take.name + "-" + std::string(method.name) + "-back.wav"), back, take.rate);
    score_round_trip(take, back, tally);
}

// ---- Rubber Band -------------------------------------------------------------

struct Peer {
    std::string_view name;
    const char* engine_flag;
};
constexpr Peer kPeers[] = {{"rubberband R3", "-3"}, {"rubberband R2", "-2"}};

// `input` shifted by `cents` with the program, written to `output` unless a
// kept render is there already.
std::vector<float> peer_shift(const fs::path& program, const Peer& peer, const fs::path& input, double cents,
                              const fs::path& output) {
    if (!fs::exists(output)) {
        const std::vector<platform::OsString> arguments{
            "-q", peer.engine_flag, "-p", fmt::format("{}", cents / 100.0), input.string(), output.string()};
        auto child = platform::ChildProcess::start(program, arguments);
        if (!child) fail("cannot start " + program.string());
        const auto code = child->wait();
        if (!code || *code != 0) fail(program.string() + " failed on " + input.string());
    }
    auto decoded = decode_mono(output);
    if (!decoded) fail("cannot decode " + output.string());
    return std::move(decoded->first);
}

void run_peer(const fs::path& program, const Take& take, const Peer& peer, const fs::path& work, Tally& tally) {
    const fs::path input = work / (take.name + ".wav");
    if (!fs::exists(input)) write_wav(input, take.samples, take.rate);
    const std::string stem = take.name + "-" + std::string(peer.engine_flag + 1);
    for (const double shift : kShifts) {
        const fs::path output = work / fmt::format("{}-{:+.0f}.wav", stem, shift);
        score_shift(take, peer_shift(program, peer, input, shift, output), shift, nullptr, tally);
    }
    const fs::path up = work / fmt::format("{}-{:+.0f}.wav", stem, kRoundTripCents);
    (void)peer_shift(program, peer, input, kRoundTripCents, up);
    const fs::path back = work / fmt::format("{}-back.wav", stem);
    score_round_trip(take, peer_shift(program, peer, up, -kRoundTripCents, back), tally);
}

// ---- printing ------------------------------------------------------------------

struct Row {
    std::string name;
    Tally tuning, check;
};

void print_table(std::string_view group, std::size_t clips, const std::vector<Row>& rows, bool check) {
    fmt::print("\n{} clips ({})\n", group, clips);
    fmt::print("{:<18} {:>8} {:>8} {:>11} {:>10} {:>10}\n", "system", "shifts", "notes", "round trip", "level",
               "unvoiced");
    for (const Row& row : rows) {
        const Tally& t = check ? row.check : row.tuning;
        fmt::print("{:<18} {:>8} {:>8} {:>11} {:>10} {:>10}\n", row.name, t.shifts(), t.notes(), t.distance(),
                   t.level(), t.unvoiced());
    }
    for (std::size_t m = 0; m < std::size(kMethods); ++m) {
        const Tally& t = check ? rows[m].check : rows[m].tuning;
        fmt::print("{}: shifts {}, notes {}, round trip {}, level {}\n", rows[m].name, t.shifts(), t.notes(),
                   t.distance(), t.level());
    }
}

std::shared_ptr<const engine::EngineService> bench_engine() {
    auto built = bench::devset_engine(build_paths::kRuntime, build_paths::kModel);
    if (!built) fail(built.error());
    return *built;
}

struct Options {
    fs::path devset = build_paths::kDevset;
    std::vector<std::string> clips;  // none: all
    std::optional<fs::path> keep;
    bool per_clip = false;
    bool peers = true;
};

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) fail("missing value after " + std::string(arg));
            return argv[++i];
        };
        if (arg == "--per-clip") {
            options.per_clip = true;
        } else if (arg == "--no-peers") {
            options.peers = false;
        } else if (arg == "--devset") {
            options.devset = value();
        } else if (arg == "--clips") {
            options.clips = bench::split_names(value());
        } else if (arg == "--keep") {
            options.keep = fs::path(value());
        } else {
            fail("unknown option " + std::string(arg));
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    const fs::path& devset = options.devset;
    const std::optional<fs::path>& keep = options.keep;
    const bool per_clip = options.per_clip;
    const auto listed = bench::devset_clip_names(devset, options.clips);
    if (!listed) fail(listed.error());
    const std::vector<std::string>& names = *listed;

    std::optional<fs::path> program;
    if (options.peers) {
        program = bench::program_on_path("rubberband");
        if (!program) fail("the rubberband program is not on PATH (Debian rubberband-cli); --no-peers leaves it out");
    }
    fs::path work;
    if (keep) {
        work = *keep;
        fs::create_directories(work);
    } else {
        std::string pattern = (fs::temp_directory_path() / "render-quality-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a work folder");
        work = pattern;
    }

    const auto engine = bench_engine();
    std::vector<Row> rows;
    for (const Method& method : kMethods) rows.push_back({std::string(method.name), {}, {}});
    if (program) {
        for (const Peer& peer : kPeers) rows.push_back({std::string(peer.name), {}, {}});
    }
    std::size_t tuning_clips = 0, check_clips = 0;
    std::string detectors;
    for (const std::string& name : names) {
        const Take take = load_take(devset, name);
        (take.check ? check_clips : tuning_clips) += 1;
        auto road = EngineRoad::open(engine, take.path, take.samples);
        if (!road) fail(name + ": " + road.error());
        if (detectors.find(road->detector()) == std::string::npos) {
            detectors += (detectors.empty() ? "" : ", ") + std::string(road->detector());
        }
        std::vector<Tally> clip(rows.size());
        for (std::size_t m = 0; m < std::size(kMethods); ++m)
            run_method(engine, take, *road, kMethods[m], work, clip[m]);
        if (program) {
            for (std::size_t p = 0; p < std::size(kPeers); ++p) {
                run_peer(*program, take, kPeers[p], work, clip[std::size(kMethods) + p]);
            }
        }
        for (std::size_t r = 0; r < rows.size(); ++r) {
            (take.check ? rows[r].check : rows[r].tuning).add(clip[r]);
            if (per_clip) {
                fmt::print("{} ({}) {}: shifts {}, notes {}, round trip {}, level {}\n", name,
                           take.check ? "check" : "tuning", rows[r].name, clip[r].shifts(), clip[r].notes(),
                           clip[r].distance(), clip[r].level());
            }
        }
        std::fflush(stdout);
    }
    fmt::print(
        "\nrender-quality: {} clips of {}; detector {}; sung frames and shifts read by aubio yinfft, notes by "
        "aubio yin ({} / {}, -70 dBFS); rubberband -p with -3 (R3) and -2 (R2)\n",
        names.size(), devset.string(), detectors, render_quality::kMeterWindow, render_quality::kMeterHop);
    if (tuning_clips > 0) print_table("tuning", tuning_clips, rows, false);
    if (check_clips > 0) print_table("check", check_clips, rows, true);
    if (!keep) {
        std::error_code ignored;
        fs::remove_all(work, ignored);
    }
    return 0;
}
