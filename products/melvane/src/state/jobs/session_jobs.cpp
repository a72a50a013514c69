// The bodies that build a new session: import, open and demo; and the save
// the save-as command runs.

#include "app/state/jobs/job_bodies.hpp"

#include "app/state/analysis/demo_session.hpp"
#include "app/state/analysis/take_session.hpp"
#include "app/state/jobs/job_progress.hpp"
#include "state/jobs/job_outcome.hpp"

#include "codec/asset_decoder.hpp"
#include "engine/import/asset_importer.hpp"
#include "engine/import/audio_import.hpp"
#include "engine/import/waveform.hpp"
#include "engine/model/project_lookup.hpp"
#include "engine/project/source_link.hpp"
#include "engine/session/project_session.hpp"
#include "engine/session/session_file.hpp"
#include "json/writer.hpp"

#include <string>
#include <utility>

namespace app {

namespace {

using detail::boxed;

// Only the last extension is dropped: "/takes/verse.one.wav" gives "verse.one". An empty stem, or
// one that is not valid UTF-8, gives the fallback name instead.
std::string project_name_from(const std::filesystem::path& path) {
    std::string stem = path.stem().string();
    if (stem.empty() || !json::is_valid_utf8(stem)) return std::string(kFallbackProjectName);
    return stem;
}

// The first track and its first clip; a project saved before any take was
// imported has a track and no clip.
JobOutcome<OpenedSession> open_session_for_editing(const engine::EngineService& engine,
                                                   const std::filesystem::path& path,
                                                   const concurrency::CancelToken& token) {
    auto session = open_project_file_session(path);
    if (!session) return std::unexpected(session.error().message());
    engine::SessionSnapshot snapshot = engine::snapshot_project_session(*session);
    const engine::Project& project = *snapshot.project;
    // Checked before front(), which needs at least one track. An open fails here or at loading;
    // what goes wrong further down does not stop it.
    if (project.tracks.empty()) return std::unexpected("project has no tracks");
    const engine::Track& track = project.tracks.front();
    if (track.clips.empty()) {
        return OpenedSession{*std::move(session), std::move(snapshot), track.id, std::nullopt, std::nullopt,
                             std::nullopt, false};
    }
    const engine::Clip& clip = track.clips.front();

    // From here on a failure costs only its own field: a project whose audio source cannot be
    // verified still opens, with no overview.
    std::optional<engine::WaveformOverview> overview;
    if (auto source = engine::verify_asset_source(project, clip.asset, token)) {
        if (auto built = engine::build_waveform_overview(engine, *source, kOpenedOverviewBins, token)) {
            overview = *std::move(built);
        }
    }
    std::optional<engine::ClipCorrection> correction;
    // The correction is attempted even without an overview, in which case a null pointer is passed
    // for it. If it cannot be prepared, the session opens without one.
    if (auto prepared = engine::prepare_clip_correction(engine, snapshot, clip.id,
                                                        overview ? &*overview : nullptr, token)) {
        correction = *std::move(prepared);
    }
    // Says whether the project has an entry for the clip's asset. This is separate from the check
    // above, which is about the audio source itself.
    const bool asset_recorded = engine::find_entry_by_id(project, clip.asset) != nullptr;
    // The ids are copied out first, because the return statement moves the snapshot through which
    // `track` and `clip` were reached.
    const engine::TrackId track_id = track.id;
    const engine::ClipId clip_id = clip.id;
    return OpenedSession{*std::move(session), std::move(snapshot), track_id,        clip_id,
                         std::move(overview),  std::move(correction), asset_recorded};
}

// A decoding error, also as the session's audio error.
bool is_decode_failure(const engine::EngineFault& fault) {
    // An audio error can arrive in two ways: directly as a codec fault, or wrapped in a project
    // fault as the session's audio error. Any other fault leaves the pointer null and gives false.
    const codec::AudioError* audio = nullptr;
    if (const auto* c = std::get_if<engine::EngineFault::Codec>(&fault.value)) audio = &c->error;
    if (const auto* p = std::get_if<engine::EngineFault::Project>(&fault.value)) {
        if (const auto* a = std::get_if<engine::SessionError::Audio>(&p->error.value)) audio = &a->error;
    }
    return audio != nullptr && std::holds_alternative<codec::AudioError::DecodeError>(audio->value);
}

// The fault's text; damaged when it failed to decode a file whose signature names audio.
TakeImportError import_error(const engine::EngineService& engine, const std::filesystem::path& path,
                             const engine::EngineFault& fault) {
    bool damaged = false;
    if (is_decode_failure(fault)) {
        // The file is looked at again only after a decode failure, so other faults, such as a
        // failed read, cost no second access and are never marked damaged.
        const auto kind = codec::read_container_kind(path.string(), engine::import_decode_limits(engine.config()));
        // Both parts must hold: a file whose kind cannot be read, or is Other, is reported as a
        // plain error.
        damaged = kind && *kind != codec::ContainerKind::Other;
    }
    return {fault.message(), damaged};
}

}  // namespace

// Builds a session from one audio file. The file is imported once on its own to learn its sample
// rate, a session is created at that rate, the clip is imported into it, and build_take_session
// does the rest. The first step that fails ends the run, and the half-built session is destroyed
// on return.
std::expected<LoadedSession, TakeImportError> run_take_import_job(const engine::EngineService& engine,
                                                                  const std::filesystem::path& path,
                                                                  const concurrency::CancelToken& token,
                                                                  codec::JobProgressSink& sink,
                                                                  const OverviewReady& overview_ready) {
    auto source = engine::import_audio_asset(engine, path);
    if (!source) return std::unexpected(import_error(engine, path, source.error()));
    // Stopped here because the session is about to be created at the source's rate.
    if (source->sample_rate == 0) return std::unexpected(TakeImportError{"invalid audio sample rate"});

    const std::string name = project_name_from(path);
    auto session = engine::create_project_session(name, source->sample_rate);
    if (!session) return std::unexpected(TakeImportError{session.error().message()});

    auto asset = engine::import_project_clip(engine, *session, path, token);
    if (!asset) return std::unexpected(import_error(engine, path, asset.error()));

    auto loaded = build_take_session(engine, *std::move(session), {*asset, path, name, "asset missing"}, token, &sink,
                                     overview_ready);
    if (!loaded) return std::unexpected(import_error(engine, path, loaded.error()));
    return *std::move(loaded);
}

// Loading and opening are separate steps, and an error from either reaches the caller as a
// SessionError. The open job turns it into text.
std::expected<engine::EditingSession, engine::SessionError> open_project_file_session(
    const std::filesystem::path& path) {
    auto core = engine::load_project_file(path);
    if (!core) return std::unexpected(std::move(core.error()));
    return engine::open_project_session(*std::move(core));
}

// What a successful save returns is dropped; the caller learns only whether it worked, and why
// not.
std::expected<void, engine::SessionError> save_project_to_path(engine::EditingSession& session,
                                                               const std::filesystem::path& path) {
    auto saved = engine::save_session_project(session, path, true);
    if (!saved) return std::unexpected(std::move(saved.error()));
    return {};
}

void run_demo_job(JobContext context, std::filesystem::path work_folder) {
    post_job_progress(context.sender, context.repaint, context.generation, kDemoPhase, kDemoStartFraction);
    auto outcome = boxed(build_demo_session(*context.engine, work_folder, context.token));
    // The session token is cancelled by a new generation or by shutdown, so the outcome would be
    // outdated or have no receiver. A session that was built anyway is destroyed here.
    if (context.token.is_cancelled()) return;
    post_job_result(context.sender, context.repaint, DemoLoaded{context.generation, std::move(outcome)});
}

void run_import_job(JobContext context, std::filesystem::path path) {
    post_job_progress(context.sender, context.repaint, context.generation, kImportPhase, kImportStartFraction);
    JobProgressPoster sink(context);
    // Captures `context` by reference, so it must not be called after run_import_job has returned.
    const OverviewReady overview_ready = [&context](const engine::WaveformOverview& overview) {
        // The overview is copied into shared ownership, as the callback only borrows it. This
        // message goes ahead of the outcome, and AudioImported may still report a failure after
        // it.
        post_job_result(context.sender, context.repaint,
                        TakeOverviewReady{context.generation, std::make_shared<const engine::WaveformOverview>(overview)});
    };
    auto imported = run_take_import_job(*context.engine, path, context.token, sink, overview_ready);
    if (context.token.is_cancelled()) return;
    // Taken before the next statement moves out of `imported`. An import that succeeded is never
    // damaged.
    const bool damaged = !imported && imported.error().damaged;
    auto outcome = imported ? JobOutcome<std::shared_ptr<LoadedSession>>(std::make_shared<LoadedSession>(*std::move(imported)))
                            : std::unexpected(std::move(imported.error().text));
    post_job_result(context.sender, context.repaint,
                    AudioImported{context.generation, std::move(outcome), std::move(path), damaged});
}

void run_open_job(JobContext context, std::filesystem::path path) {
    auto outcome = boxed(open_session_for_editing(*context.engine, path, context.token));
    if (context.token.is_cancelled()) return;
    // `path` is moved only now, after the job has finished reading from it, and tells the receiver
    // which file the outcome belongs to, also on failure.
    post_job_result(context.sender, context.repaint,
                    ProjectOpened{context.generation, std::move(outcome), std::move(path)});
}

}  // namespace app
