// Links source files and writes and reads project files, for checks by hand
// and by peer tools:
//   project-file-sample link PATH             links an audio file with the engine's default limits and prints
//                                             "ok SHA256 BYTES RATE CHANNELS FRAMES"
//   project-file-sample save PATH REVISION    saves a fixed project with two analysed assets at REVISION, as a
//                                             save-as without an opened file, and prints "WRITTEN-PATH SHA256"
//   project-file-sample open PATH             opens a project file and prints "ok revision=N analyses=K"
//   project-file-sample save-loop PATH FIRST  saves the fixed project at FIRST, FIRST + 1, ... until killed,
//                                             printing "saved N" after each save
// On a failure each prints the error's message alone and exits 1.

#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/import/asset_importer.hpp"
#include "engine/project/project_file.hpp"
#include "engine/project/source_link.hpp"
#include "engine/service/engine_config.hpp"
#include "json/uuid.hpp"
#include "pitch/notes/note_expression.hpp"
#include "platform/process.hpp"

namespace {

constexpr std::uint64_t kFrames = 64 * pitch::kAnalysisHop;

json::Uuid uuid(std::string_view text) { return json::parse_uuid(text).value(); }

// 64 analysis frames voiced at `hz` and one note over the first half.
engine::AnalysisResult sample_analysis(const engine::AudioAsset& asset, float hz) {
    engine::AnalysisResult analysis{asset.id, asset.fingerprint, {}, {}};
    analysis.pitch_track.source_rate = pitch::kAnalysisRate;
    analysis.pitch_track.source_frames = kFrames;
    for (std::uint64_t k = 0; k < kFrames / pitch::kAnalysisHop; ++k) {
        pitch::PitchFrame frame;
        frame.analysis_position = k * pitch::kAnalysisHop;
        frame.source_position = k * pitch::kAnalysisHop;
        frame.pitch = hz;
        frame.raw_pitch_hz = hz;
        frame.raw_confidence = frame.confidence = 0.9f;
        frame.level_dbfs = -20.0f;
        analysis.pitch_track.frames.push_back(frame);
    }
    analysis.notes = {pitch::kAnalysisRate, kFrames, {}, 2};
    analysis.notes.notes.push_back(
        pitch::analyze_note_range(analysis.pitch_track, pitch::NoteId{1}, 0, kFrames / 2, hz).value());
    return analysis;
}

engine::ProjectState sample_state() {
    engine::Project project;
    project.id = uuid("3b2a1908-7766-4554-8332-211009988776");
    project.name = "Sample";
    project.render_settings = codec::new_render_settings(pitch::kAnalysisRate);
    project.export_settings = codec::new_export_settings(pitch::kAnalysisRate);
    project.assets = {
        {engine::AssetId{uuid("11111111-2222-4333-8444-555555555555")}, "/takes/lead.wav",
         {kFrames * 2 + 44, std::string(64, 'c')}, pitch::kAnalysisRate, 1, kFrames},
        {engine::AssetId{uuid("66666666-7777-4888-8999-aaaaaaaaaaaa")}, "/takes/double.wav",
         {kFrames * 2 + 44, std::string(64, 'd')}, pitch::kAnalysisRate, 1, kFrames},
    };
    engine::ProjectState state;
    state.analyses[project.assets[0].id] =
        std::make_shared<const engine::AnalysisResult>(sample_analysis(project.assets[0], 220.0f));
    state.analyses[project.assets[1].id] =
        std::make_shared<const engine::AnalysisResult>(sample_analysis(project.assets[1], 330.0f));
    state.project = std::make_shared<const engine::Project>(std::move(project));
    return state;
}

std::optional<std::uint64_t> parse_u64(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int fail(const std::string& message) {
    platform::write_stdout_line(message);
    return 1;
}

std::expected<engine::SavedFile, engine::SaveFailure> save(const engine::ProjectState& state, const char* path,
                                                           std::uint64_t revision) {
    engine::SaveRequest request;
    request.destination = path;
    request.save_as = true;
    return engine::save_project_file(state, revision, request);
}

int link(const char* path) {
    const engine::EngineConfig config = engine::default_engine_config();
    const auto asset = engine::link_audio_asset(path, engine::import_decode_limits(config),
                                                config.packet_frame_capacity, concurrency::new_cancel_token());
    if (!asset) return fail(asset.error().message());
    std::printf("ok %s %" PRIu64 " %" PRIu32 " %u %" PRIu64 "\n", asset->fingerprint.sha256.c_str(),
                asset->fingerprint.encoded_bytes, asset->sample_rate, static_cast<unsigned>(asset->channels),
                asset->source_frames);
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: project-file-sample link PATH | save PATH REVISION | open PATH | save-loop PATH FIRST\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string_view command = argv[1];
    if (command == "link" && argc == 3) return link(argv[2]);
    if (command == "open" && argc == 3) {
        const auto opened = engine::open_project_file(argv[2]);
        if (!opened) return fail(opened.error().message());
        std::printf("ok revision=%" PRIu64 " analyses=%zu\n", opened->file.revision, opened->state.analyses.size());
        return 0;
    }
    if ((command == "save" || command == "save-loop") && argc == 4) {
        const auto revision = parse_u64(argv[3]);
        if (!revision) return usage();
        const engine::ProjectState state = sample_state();
        if (command == "save") {
            const auto saved = save(state, argv[2], *revision);
            if (!saved) return fail(saved.error().message());
            platform::write_stdout_line(saved->path.string() + " " + saved->sha256);
            return 0;
        }
        for (std::uint64_t next = *revision;; ++next) {
            const auto saved = save(state, argv[2], next);
            if (!saved) return fail(saved.error().message());
            platform::write_stdout_line("saved " + std::to_string(next));
        }
    }
    return usage();
}
