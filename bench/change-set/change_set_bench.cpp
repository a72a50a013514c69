// The change set after one batch that edits 200 notes spread over a
// 10-minute 44100 Hz take on a 48000 Hz project, beside writing the same
// project as pretty JSON (the other whole-project pass of a commit that is
// then saved). Prints both times and their ratio.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <engine/model/project.hpp>
#include <engine/model/project_json.hpp>
#include <engine/session/project_change_set.hpp>
#include <json/writer.hpp>
#include <memory>
#include <string>
#include "benchmark_run.hpp"

namespace {

// Builds two in-memory project states that differ only in 200 note edits, then times
// engine::diff_project_states between them and, for scale, writing the edited project as pretty
// JSON. Both benchmarks read the same session, which is built once and never changed afterwards.
// They leave their mean times and the span count in the shared results, from which main prints one
// line.
constexpr std::uint32_t kTakeRate = 44100;
constexpr std::uint64_t kTakeFrames = 10ull * 60 * kTakeRate;
constexpr std::uint64_t kNotes = 600;  // one a second
constexpr std::uint64_t kEditedNotes = 200;

// Only a description of a take: no audio is written or opened at this path.
engine::AudioAsset take() {
    engine::AudioAsset asset;
    asset.id = engine::new_asset_id();
    asset.path = "/takes/ten-minutes.wav";
    asset.fingerprint = {kTakeFrames * 2, std::string(64, 'c')};
    asset.sample_rate = kTakeRate;
    asset.channels = 1;
    asset.source_frames = kTakeFrames;
    return asset;
}

// Notes of half a second each, with a source curve point every 10 ms, and a
// contour voiced wherever a note is.
struct Session {
    engine::RevisionState before;
    engine::RevisionState after;
};

Session build_session() {
    engine::Project project;
    project.id = engine::new_uuid_v4();
    project.name = "Ten minutes";
    project.assets = {take()};
    project.render_settings = codec::new_render_settings(48000);
    project.export_settings = codec::new_export_settings(48000);

    engine::Clip clip = engine::create_clip(project.assets[0], "Take", 48000);
    pitch::NoteSequence notes;
    notes.rate = kTakeRate;
    notes.source_frames = kTakeFrames;
    // 26,460,000 / 600 = 44,100 frames, one second at the take's rate.
    const std::uint64_t spacing = kTakeFrames / kNotes;
    for (std::uint64_t i = 0; i < kNotes; ++i) {
        pitch::Note note;
        note.id = {i + 1};
        // A note fills the first half of its second: note 2 covers frames 88,200 to 110,250.
        note.range = {i * spacing, i * spacing + spacing / 2};
        note.center = 220.0f + static_cast<float>(i % 12);
        note.confidence = 0.9f;
        // Steps of 441 frames give 50 points for a 22,050-frame note, 30,000 points over the take.
        for (std::uint64_t at = note.range.start; at < note.range.end; at += kTakeRate / 100) {
            note.source_curve.push_back({at, note.center + 0.5f});
        }
        notes.notes.push_back(std::move(note));
    }
    // Ids 1 to 600 are taken, so the next free one is 601.
    notes.next_id = kNotes + 1;
    clip.notes = notes;

    engine::Track track;
    track.id = engine::new_track_id();
    track.name = "Lead";
    track.clips = {clip};
    project.tracks = {track};

    auto analysis = std::make_shared<engine::AnalysisResult>();
    analysis->asset = project.assets[0].id;
    analysis->fingerprint = project.assets[0].fingerprint;
    analysis->pitch_track.source_rate = kTakeRate;
    analysis->pitch_track.source_frames = kTakeFrames;
    analysis->notes = notes;
    // Positions advance by 256 at 16,000 a second and are mapped to take frames, multiplying
    // before dividing because 44100 / 16000 would truncate to 2. Position 256 becomes frame 705,
    // and the loop yields 37,500 frames.
    for (std::uint64_t a = 0; a * kTakeRate / 16000 < kTakeFrames; a += 256) {
        pitch::PitchFrame frame;
        frame.analysis_position = a;
        frame.source_position = a * kTakeRate / 16000;
        // The same half-second test as the note ranges, so the contour has pitch exactly where a
        // note lies; elsewhere the pitch keeps its default.
        if (frame.source_position % spacing < spacing / 2) frame.pitch = 220.0f;
        analysis->pitch_track.frames.push_back(frame);
    }

    Session session;
    // The project is copied here, before the edits below, so this state stays without them.
    session.before = {std::make_shared<const engine::Project>(project), {{project.assets[0].id, analysis}}};
    engine::Clip& edited = project.tracks[0].clips[0];
    for (std::uint64_t i = 0; i < kEditedNotes; ++i) {
        pitch::NoteEdit edit;
        // The step is 600 / 200 = 3, giving ids 1, 4, 7 up to 598. Each one exists and none
        // repeats, and the edits spread over the whole take.
        edit.id = {i * (kNotes / kEditedNotes) + 1};
        edit.gain_db = -3.0f;
        edited.note_edits.push_back(edit);
    }
    // Both states hold the same analyses, so the note edits are the only difference to find.
    session.after = {std::make_shared<const engine::Project>(project), session.before.analyses};
    return session;
}

const Session& session() {
    static const Session built = build_session();
    return built;
}

// The times stay zero when a benchmark did not run or failed, and main then prints nothing.
struct {
    double diff_ms = 0.0;
    double json_ms = 0.0;
    std::size_t spans = 0;
} results;

void BM_ChangeSetAfterBatch(benchmark::State& state) {
    // Fetched before the passes, so building the session is not timed.
    const Session& s = session();
    bench::time_passes(state, "the pass failed", results.diff_ms, [&] {
        const auto diff = engine::diff_project_states(s.before, s.after);
        if (!diff) {
            std::fprintf(stderr, "%s\n", diff.error().message().c_str());
            return false;
        }
        // The inputs are constant, so keeping the last pass's count is enough.
        results.spans = diff->render_spans.size();
        benchmark::DoNotOptimize(diff->render_spans.data());
        return true;
    });
}

void BM_PrettyProjectJson(benchmark::State& state) {
    const Session& s = session();
    bench::time_passes(state, "the pass failed", results.json_ms, [&] {
        // A fresh string for each pass, so the growth of the text is part of the measured time.
        std::string text;
        json::StringSink sink(text);
        json::Writer writer(sink, json::Style::Pretty);
        engine::write_project(writer, *s.after.project);
        benchmark::DoNotOptimize(text.data());
        // Write errors are read from the writer's status after the whole project has gone through;
        // an error fails the pass.
        return writer.status().has_value();
    });
}

BENCHMARK(BM_ChangeSetAfterBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_PrettyProjectJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (!bench::run_benchmarks(argc, argv)) return 1;
    if (results.diff_ms > 0 && results.json_ms > 0) {
        std::printf("change set after editing %ju notes %.2f ms (%zu spans), pretty project JSON %.2f ms: ratio %.2f\n",
                    static_cast<std::uintmax_t>(kEditedNotes), results.diff_ms, results.spans, results.json_ms,
                    results.diff_ms / results.json_ms);
    }
    return 0;
}
