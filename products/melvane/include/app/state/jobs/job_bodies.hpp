#pragma once
// The bodies of the main window's background jobs, each run by its spawner
// (job_hub.hpp) on a thread of its own with the job's context and inputs.
// A body calls the engine step by step, reports progress, turns the first
// failure into its English text and posts one result of its kind; a
// cancelled body posts nothing, except the two exports, which post their
// outcome (the cancellation text included). [job-thread]

#include "app/state/jobs/job_hub.hpp"
#include "app/state/analysis/take_session.hpp"
#include "app/state/jobs/loaded_session.hpp"

#include "codec/export_progress.hpp"
#include "engine/export/delivery.hpp"
#include "engine/model/session_error.hpp"
#include "engine/render/insert_pass.hpp"
#include "engine/service/engine_service.hpp"
#include "engine/session/editing_session.hpp"
#include "engine/preview/live_render.hpp"
#include "engine/session/session_snapshot.hpp"
#include "pcm/frame_range.hpp"
#include "sync/cancel_token.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace app {

// A project named from a file stem that is empty or not UTF-8.
inline constexpr std::string_view kFallbackProjectName = "Vocal Take";
inline constexpr std::string_view kReferenceSessionName = "Reference";

// Phase 0..4 of kind-0 messages and the fractions posted at a body's start.
inline constexpr std::uint8_t kDemoPhase = 0;
inline constexpr std::uint8_t kImportPhase = 1;
inline constexpr std::uint8_t kAnalysisPhase = 2;
inline constexpr std::uint8_t kGuidePhase = 3;
inline constexpr float kDemoStartFraction = 0.2f;
inline constexpr float kImportStartFraction = 0.1f;
inline constexpr float kResegmentStartFraction = 0.35f;
inline constexpr float kGuideStartFraction = 0.25f;

struct RenderJobInput {
    engine::SessionSnapshot snapshot;
    bool restart = false;            // the audition is loaded anew: render the dry take too
    std::uint64_t session_stamp = 0; // passed on to playback
    std::shared_ptr<engine::InsertRegistry> inserts;  // the hosted inserts; null: none
    // The preview that plays, brought up to date where the snapshot changed
    // it; null (or a restart): rendered whole.
    std::shared_ptr<const engine::LiveRender> base;
};

struct ReanalyzeJobInput {
    engine::SessionSnapshot snapshot;
    engine::AssetId asset;
    DetectorChoice detector = DetectorChoice::Neural;
};

struct ResegmentJobInput {
    engine::SessionSnapshot snapshot;
    engine::ClipId clip;
    pcm::FrameRange range;  // source frames, earliest start to latest end of the selected notes
};

// The guide, first found wins: a MIDI file, a reference take, the clip's own.
struct GuideJobInput {
    engine::SessionSnapshot snapshot;
    engine::ClipId clip;
    std::optional<std::filesystem::path> midi_file;
    std::optional<std::filesystem::path> reference_audio;
};

struct WavExportJobInput {
    engine::SessionSnapshot snapshot;
    engine::ExportRequest request;  // its render range is the selection, its path the destination
    bool overwrite = false;         // the user confirmed replacing the destination
};

struct ExportJobInput {
    engine::SessionSnapshot snapshot;
    std::vector<engine::ExportRequest> requests;  // 1 to 128 files
    bool overwrite = false;
    std::shared_ptr<engine::InsertRegistry> inserts;  // frozen export instances; null: none
};

// Why a take did not import: the English text, and whether the file is an
// audio file (by its signature) that failed to decode: damaged or incomplete.
struct TakeImportError {
    std::string text;
    bool damaged = false;
};

// The take at `path` imported into a new session and analysed; its overview
// goes to `overview_ready` before the analysis, the analysis's progress to
// `sink`. Errors: the engine's, the session's, "invalid
// audio sample rate", "asset missing".
[[nodiscard]] std::expected<LoadedSession, TakeImportError> run_take_import_job(const engine::EngineService& engine,
                                                            const std::filesystem::path& path,
                                                            const concurrency::CancelToken& token,
                                                            codec::JobProgressSink& sink,
                                                            const OverviewReady& overview_ready = {});

// A new session on the project file at `path`.
[[nodiscard]] std::expected<engine::EditingSession, engine::SessionError> open_project_file_session(
    const std::filesystem::path& path);

// Saves the session's project to `path` (an existing file is replaced) and
// makes it the session's file. [ui-thread]
[[nodiscard]] std::expected<void, engine::SessionError> save_project_to_path(engine::EditingSession& session,
                                                                            const std::filesystem::path& path);

void run_demo_job(JobContext context, std::filesystem::path work_folder);
void run_import_job(JobContext context, std::filesystem::path path);
void run_open_job(JobContext context, std::filesystem::path path);
void run_render_job(JobContext context, RenderJobInput input);
void run_reanalyze_job(JobContext context, ReanalyzeJobInput input);
void run_resegment_job(JobContext context, ResegmentJobInput input);
void run_reference_analysis_job(JobContext context, GuideJobInput input);
void run_wav_export_job(JobContext context, WavExportJobInput input);
void run_export_job(JobContext context, ExportJobInput input);

// [ui-thread] Each job's spawner with its body and inputs.
void start_demo_job(JobHub& hub, std::filesystem::path work_folder);
void start_import_job(JobHub& hub, std::filesystem::path path);
void start_open_job(JobHub& hub, std::filesystem::path path);
void start_render_job(JobHub& hub, RenderJobInput input);
void start_reanalyze_job(JobHub& hub, ReanalyzeJobInput input);
void start_resegment_job(JobHub& hub, ResegmentJobInput input);
void start_guide_job(JobHub& hub, GuideJobInput input);
void start_wav_export_job(JobHub& hub, WavExportJobInput input);
void start_export_job(JobHub& hub, ExportJobInput input);

}  // namespace app
