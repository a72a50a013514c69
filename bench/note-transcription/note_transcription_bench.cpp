// Note transcription on the development set's sung takes: every clip through
// the engine's analysis road (import into a session, analyze_asset_pitch_cached
// with the asset thresholds and the imported-take segmentation) with each
// detector, scored against the annotation as mir_eval.transcription does.
// Prints one line per clip, then the means over the tuning clips, the check
// clips and all clips, one line per detector and group. Beside the scores:
// the signed onset error of matched notes (10th percentile, median, 90th
// percentile), and the clip's pitch offset (median cents of estimate minus
// annotation over notes paired by onset alone) with F1 scored once more
// against the annotation moved by that offset, to show how much of the miss
// is the annotated pitch rather than the notes.
//
//   note-transcription-bench [--devset DIR] [--detector yin|swiftf0]
//                            [--clips NAME,NAME] [--notes-out DIR]
//
// --notes-out writes each clip's estimated notes as DIR/<detector>/<clip>.notes
// ("onset_s offset_s midi", shortest round-trip text), for a peer to score.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "build_paths.hpp"
#include "../common/devset.hpp"
#include "../common/resident_memory.hpp"
#include "engine/analysis/analyze_asset.hpp"
#include "engine/analysis/asset_analysis.hpp"
#include "engine/service/engine_service.hpp"
#include "engine/session/editing_session.hpp"
#include "engine/session/project_session.hpp"
#include "transcription_score.hpp"

namespace {

namespace fs = std::filesystem;
using transcription::MatchRule;
using transcription::TimedNote;

constexpr MatchRule kOnset50{0.05, 50.0, std::nullopt, 0.05};
constexpr MatchRule kOnset150{0.15, 50.0, std::nullopt, 0.05};
constexpr MatchRule kWithOffsets{0.05, 50.0, 0.2, 0.05};
constexpr MatchRule kOnsetOnly{0.05, std::numeric_limits<double>::infinity(), std::nullopt, 0.05};
constexpr double kShortNoteSeconds = 0.1;

struct Detector {
    std::string_view name;
    std::uint8_t use_yin;
};
constexpr std::array<Detector, 2> kDetectors{{{"yin", 1}, {"swiftf0", 0}}};

// One clip's counts; the group means are taken over these.
struct ClipResult {
    std::string name;
    bool check = false;
    std::size_t reference = 0;
    std::size_t estimate = 0;
    std::size_t matched50 = 0;
    std::size_t matched150 = 0;
    std::size_t matched_offsets = 0;
    std::size_t short_notes = 0;
    std::vector<double> onset_deviation_ms;  // estimate - reference, pairs matched at 150 ms
    double pitch_offset_cents = 0.0;         // estimate - reference, median over onset pairs
    std::size_t shifted50 = 0;               // matched against the annotation moved by the offset
    std::size_t shifted150 = 0;
};

// Linear interpolation between the order statistics, as numpy's default.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::ranges::sort(values);
    const double at = fraction * static_cast<double>(values.size() - 1);
    const std::size_t lo = static_cast<std::size_t>(at);
    const std::size_t hi = std::min(lo + 1, values.size() - 1);
    return values[lo] + (at - static_cast<double>(lo)) * (values[hi] - values[lo]);
}

double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }

double cents_between(double from_hz, double to_hz) { return 1200.0 * std::log2(to_hz / from_hz); }

std::string number_text(double value) {
    std::array<char, 32> text{};
    const auto done = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), done.ptr);
}

[[noreturn]] void fail(const std::string& what) {
    fmt::print(stderr, "note-transcription-bench: {}\n", what);
    std::exit(1);
}

std::vector<TimedNote> estimated_notes(const pitch::NoteSequence& notes) {
    std::vector<TimedNote> out;
    const double rate = static_cast<double>(notes.rate);
    for (const auto& note : notes.notes) {
        out.push_back({static_cast<double>(note.range.start) / rate, static_cast<double>(note.range.end) / rate,
                       static_cast<double>(note.center)});
    }
    return out;
}

void write_notes(const fs::path& path, const std::vector<TimedNote>& notes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path);
    for (const auto& n : notes) {
        const double midi = 69.0 + 12.0 * std::log2(n.pitch_hz / 440.0);
        out << number_text(n.onset_s) << ' ' << number_text(n.offset_s) << ' ' << number_text(midi) << '\n';
    }
    if (!out) fail("cannot write " + path.string());
}

ClipResult score_clip(std::string name, const std::vector<TimedNote>& reference,
                      const std::vector<TimedNote>& estimate) {
    ClipResult r;
    r.check = bench::kDevsetCheckClips.contains(name);
    r.name = std::move(name);
    r.reference = reference.size();
    r.estimate = estimate.size();
    r.matched50 = transcription::match_notes(reference, estimate, kOnset50).size();
    r.matched_offsets = transcription::match_notes(reference, estimate, kWithOffsets).size();
    const auto pairs = transcription::match_notes(reference, estimate, kOnset150);
    r.matched150 = pairs.size();
    for (const auto& [ref, est] : pairs) {
        r.onset_deviation_ms.push_back(1000.0 * (estimate[est].onset_s - reference[ref].onset_s));
    }
    r.short_notes = static_cast<std::size_t>(std::ranges::count_if(
        estimate, [](const TimedNote& n) { return n.offset_s - n.onset_s < kShortNoteSeconds; }));

    std::vector<double> offsets;
    for (const auto& [ref, est] : transcription::match_notes(reference, estimate, kOnsetOnly)) {
        offsets.push_back(cents_between(reference[ref].pitch_hz, estimate[est].pitch_hz));
    }
    r.pitch_offset_cents = median(offsets);
    std::vector<TimedNote> shifted = reference;
    for (TimedNote& n : shifted) n.pitch_hz *= std::exp2(r.pitch_offset_cents / 1200.0);
    r.shifted50 = transcription::match_notes(shifted, estimate, kOnset50).size();
    r.shifted150 = transcription::match_notes(shifted, estimate, kOnset150).size();
    return r;
}

// The figures of one clip or the means of a group; precision, recall, F1 and
// the pitch offset are means of the clips' figures, the onset deviation is
// over all the group's matched pairs and the short share over all its notes.
std::string figures(const std::vector<const ClipResult*>& clips) {
    double p50 = 0, r50 = 0, f50 = 0, p150 = 0, r150 = 0, f150 = 0, foff = 0, est = 0, ref = 0;
    double pitch_offset = 0, shifted50 = 0, shifted150 = 0;
    std::size_t short_notes = 0, notes = 0;
    std::vector<double> deviations;
    for (const ClipResult* c : clips) {
        const auto s50 = transcription::score_of(c->matched50, c->reference, c->estimate);
        const auto s150 = transcription::score_of(c->matched150, c->reference, c->estimate);
        p50 += s50.precision, r50 += s50.recall, f50 += s50.f1;
        p150 += s150.precision, r150 += s150.recall, f150 += s150.f1;
        foff += transcription::score_of(c->matched_offsets, c->reference, c->estimate).f1;
        est += static_cast<double>(c->estimate), ref += static_cast<double>(c->reference);
        pitch_offset += c->pitch_offset_cents;
        shifted50 += transcription::score_of(c->shifted50, c->reference, c->estimate).f1;
        shifted150 += transcription::score_of(c->shifted150, c->reference, c->estimate).f1;
        short_notes += c->short_notes, notes += c->estimate;
        deviations.insert(deviations.end(), c->onset_deviation_ms.begin(), c->onset_deviation_ms.end());
    }
    const double k = clips.empty() ? 1.0 : static_cast<double>(clips.size());
    return fmt::format(
        "F1@50 {:.3f} F1@150 {:.3f} P@50 {:.3f} R@50 {:.3f} P@150 {:.3f} R@150 {:.3f} F1+offset {:.3f} "
        "notes {:.1f}/{:.1f} onset p10/median/p90 {:+.1f}/{:+.1f}/{:+.1f} ms short {:.1f}% pitch offset {:+.1f} c "
        "F1@50+pitch {:.3f} F1@150+pitch {:.3f}",
        f50 / k, f150 / k, p50 / k, r50 / k, p150 / k, r150 / k, foff / k, est / k, ref / k,
        percentile(deviations, 0.1), median(deviations), percentile(deviations, 0.9),
        notes ? 100.0 * static_cast<double>(short_notes) / static_cast<double>(notes) : 0.0, pitch_offset / k,
        shifted50 / k, shifted150 / k);
}

std::shared_ptr<const engine::EngineService> bench_engine() {
    auto built = bench::devset_engine(build_paths::kRuntime, build_paths::kModel);
    if (!built) fail(built.error());
    return *built;
}

// The clip's notes through the engine's road, on a session of its own.
pitch::NoteSequence analyse_clip(const engine::EngineService& engine, const fs::path& take, std::uint8_t use_yin) {
    const auto token = concurrency::new_cancel_token();
    auto session = engine::create_project_session("Bench", 44100);
    if (!session) fail("session: " + std::string(engine::to_engine_fault(session.error()).message()));
    auto asset = engine::import_project_clip(engine, *session, take, token);
    if (!asset) fail(take.string() + ": " + std::string(asset.error().message()));
    const auto snapshot = engine::snapshot_editing_session(*session);
    engine::PitchAnalysisSettings settings;
    settings.thresholds = engine::kAssetAnalysisThresholds;
    settings.use_yin = use_yin;
    auto analysis = engine::analyze_asset_pitch_cached(engine, *snapshot.project, *asset, settings,
                                                       pitch::kImportedTakeSegmentation, token);
    if (!analysis) fail(take.string() + ": " + std::string(analysis.error().message()));
    return std::move(analysis->notes);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path devset = build_paths::kDevset;
    std::optional<fs::path> notes_out;
    std::vector<std::string> only_clips;
    std::vector<Detector> detectors(kDetectors.begin(), kDetectors.end());
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) fail("missing value after " + std::string(arg));
        const std::string_view value = argv[++i];
        if (arg == "--devset") {
            devset = value;
        } else if (arg == "--notes-out") {
            notes_out = fs::path(value);
        } else if (arg == "--clips") {
            only_clips = bench::split_names(value);
        } else if (arg == "--detector") {
            const auto found = std::ranges::find(kDetectors, value, &Detector::name);
            if (found == kDetectors.end()) fail("unknown detector " + std::string(value));
            detectors = {*found};
        } else {
            fail("unknown option " + std::string(arg));
        }
    }

    const auto listed = bench::devset_clip_names(devset, only_clips);
    if (!listed) fail(listed.error());
    const std::vector<std::string>& clips = *listed;

    const auto engine = bench_engine();
    for (const Detector& detector : detectors) {
        std::vector<ClipResult> results;
        for (const std::string& clip : clips) {
            const auto reference = transcription::read_note_file((devset / (clip + ".notes")).c_str());
            if (!reference) fail("cannot read the annotation of " + clip);
            const auto estimate = estimated_notes(analyse_clip(*engine, devset / (clip + ".flac"), detector.use_yin));
            if (notes_out) write_notes(*notes_out / detector.name / (clip + ".notes"), estimate);
            results.push_back(score_clip(clip, *reference, estimate));
            const ClipResult& r = results.back();
            fmt::print("{} {} ({}): {}\n", detector.name, r.name, r.check ? "check" : "tuning", figures({&r}));
            std::fflush(stdout);
        }
        std::vector<const ClipResult*> tuning, check, all;
        for (const ClipResult& r : results) {
            (r.check ? check : tuning).push_back(&r);
            all.push_back(&r);
        }
        fmt::print("{} tuning: {}\n", detector.name, figures(tuning));
        fmt::print("{} check: {}\n", detector.name, figures(check));
        fmt::print("{} all: {}\n", detector.name, figures(all));
    }
    fmt::print("peak resident memory: {} MiB\n", bench::peak_resident_kib() >> 10);
    return 0;
}
