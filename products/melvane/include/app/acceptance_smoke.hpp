#pragma once
// The headless acceptance run: the demo take through import, analysis,
// correction, save, reopen, render and export, then a JSON report. It opens no
// window; everything it creates is dropped before it returns, and nothing
// but its files is left.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/correction/clip_correction.hpp"
#include "engine/export/delivery.hpp"
#include "engine/render/clip_render_context.hpp"
#include "engine/service/engine_config.hpp"
#include "engine/service/engine_fault.hpp"
#include "engine/service/engine_service.hpp"
#include "engine/session/editing_session.hpp"
#include "json/error.hpp"
#include "json/writer.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "sync/cancel_token.hpp"

namespace app {

inline constexpr std::string_view kSmokeReportSchema = "melvane.acceptance-smoke.v1";
// The name the report gives the demo take when its file name is not text.
inline constexpr std::string_view kFallbackDemoFileName = "vuvizavir-vocal-demo-v1.wav";
inline constexpr std::string_view kAcceptanceBundleName = "acceptance.melvane";
inline constexpr std::string_view kCorrectedAudioName = "corrected.wav";
inline constexpr std::string_view kMelodyMidiName = "melody.mid";
inline constexpr std::string_view kReportName = "report.json";

// The run's report; the fields in the order of the JSON object's keys.
struct AcceptanceReport {
    std::string schema{kSmokeReportSchema};
    std::string product = "melvane";
    std::string version = "0.1.0";
    std::string detector;             // "swift-f0" or "yin"
    std::uint64_t note_count = 0;     // notes of the prepared clip correction
    std::uint64_t rendered_frames = 0;  // of the rendered mix
    std::uint32_t sample_rate_hz = 0;   // of the rendered mix
    std::vector<std::string> outputs;   // the demo take's name, then the four files of the run

    friend bool operator==(const AcceptanceReport&, const AcceptanceReport&) = default;
};

// [any-thread] "swift-f0" for the neural detector, "yin" for YIN.
std::string_view smoke_detector_text(pitch::PitchDetectorKind kind);

// [any-thread] The demo take's file name as text, else kFallbackDemoFileName;
// then the run's four file names.
std::vector<std::string> smoke_report_outputs(const std::filesystem::path& demo_file);

// [any-thread] Frames of a mix of `samples` interleaved samples over `channels` channels
// (0 channels: none).
std::uint64_t rendered_frame_count(std::uint64_t samples, std::uint32_t channels);

// [any-thread] The report as one object, keys in field order, through `writer`.
void write_smoke_report(json::Writer& writer, const AcceptanceReport& report);
// Compact JSON: no white space, nothing after the object.
[[nodiscard]] std::expected<std::string, json::Error> serialize_smoke_report(const AcceptanceReport& report);
// Pretty JSON: two spaces per level, one key per line, no final line break.
[[nodiscard]] std::expected<std::string, json::Error> pretty_smoke_report(const AcceptanceReport& report);

// [any-thread] Writes the compact report and one line break through a part file beside
// `path` and renames it over whatever file is there. Errors: Cancelled when
// the token is set before the part file is made or before the rename; Json
// when the report does not serialise; Io for every file failure.
[[nodiscard]] std::expected<void, engine::EngineFault> write_acceptance_report(
    const concurrency::CancelToken& token, const std::filesystem::path& path, const AcceptanceReport& report);

// The project the run builds, as far as the reopened bundle.
struct AcceptanceProject {
    engine::EditingSession session;  // reopened from the saved bundle
    std::filesystem::path demo_file;
    pitch::PitchDetectorKind detector = pitch::PitchDetectorKind::Yin;
    // The clip's correction data as prepared from the analysis, before the
    // run's note edit and harmony voice: at least one note.
    engine::ClipCorrection correction;
    engine::ClipId clip;
};

// [calling thread] The run's steps from writing the demo take into `output_dir` (an existing
// folder) to reopening the saved "acceptance.melvane" there. Errors: each
// step's fault unchanged; "imported demo asset missing" and "acceptance smoke
// detected zero vocal notes" for the run's own checks.
[[nodiscard]] std::expected<AcceptanceProject, engine::EngineFault> build_acceptance_project(
    const engine::EngineService& engine, const std::filesystem::path& output_dir,
    const concurrency::CancelToken& token);

// [any-thread] What the run renders and exports: the whole target (no range, voice, track
// or clip), the corrected lead with its harmony voices, at the project's own
// quality.
engine::RenderRequest acceptance_render_request();

// [any-thread] The two deliverables in `output_dir`, both on acceptance_render_request:
// "corrected.wav" as 24-bit WAV at 44100 Hz without dither, and "melody.mid"
// at 44100 Hz with 500000 microseconds and 960 ticks per quarter note.
std::vector<engine::ExportRequest> acceptance_export_requests(const std::filesystem::path& output_dir);

// [calling thread] The whole run with an engine built from `config`: returns the pretty report
// or the first failing step's fault. A failure leaves the files written so
// far; a report left by an earlier run is removed first.
[[nodiscard]] std::expected<std::string, engine::EngineFault> run_acceptance_smoke_with(
    const std::filesystem::path& output_dir, const engine::EngineConfig& config);

// The run with default_engine_config.
[[nodiscard]] std::expected<std::string, engine::EngineFault> run_acceptance_smoke(
    const std::filesystem::path& output_dir);

}  // namespace app
