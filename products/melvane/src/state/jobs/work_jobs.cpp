// The bodies that work on a snapshot of the current session: render,
// re-analysis, re-segmentation, reference guide and the two exports.

#include "app/state/jobs/job_bodies.hpp"

#include "app/state/analysis/take_analysis.hpp"
#include "app/state/jobs/job_progress.hpp"
#include "state/jobs/job_outcome.hpp"

#include "engine/alignment/guide_alignment.hpp"
#include "engine/analysis/analyze_asset.hpp"
#include "engine/import/audio_import.hpp"
#include "engine/model/project_lookup.hpp"
#include "engine/project/source_link.hpp"
#include "engine/render/project_render.hpp"
#include "engine/render/render_windows.hpp"
#include "engine/session/project_session.hpp"

#include "platform/process_memory.hpp"

#include <cerrno>
#include <string>
#include <utility>
#include <variant>

namespace app {

namespace {

using detail::boxed;

// The alignment settings of a MIDI guide.
constexpr pitch::AlignmentConfig midi_guide_alignment() {
    // Starts from the defaults, so the fields not set below keep the values that AlignmentConfig
    // gives them.
    pitch::AlignmentConfig config;
    config.max_cells = 4000000;
    config.pitch_strength = 1.0f;
    config.timing_strength = 1.0f;
    config.minimum_confidence = 0.55f;
    config.band_notes = 48;
    return config;
}

// Every field cleared: the whole project, quality "preview".
engine::RenderRequest preview_request(bool corrected) {
    engine::RenderRequest request;
    // run_render_job asks for false to get the dry mix and true for the full render.
    request.corrected = corrected;
    request.quality = codec::RenderQuality::Preview;
    return request;
}

// Lets a render that stopped because of a cancel end silently, where other faults are posted as
// error text.
bool is_cancelled_fault(const engine::EngineFault& fault) {
    return std::holds_alternative<engine::EngineFault::Cancelled>(fault.value);
}

JobOutcome<GuideAnalysis> align_to(const engine::SessionSnapshot& snapshot, engine::ClipId clip,
                                   const engine::ReferenceTrack& reference, const concurrency::CancelToken& token) {
    auto match = engine::align_reference_guide(snapshot, clip, reference, token);
    if (!match) return std::unexpected(match.error().message());
    // Only the match is filled in here. analyse_reference_take does the reverse: it leaves the
    // match empty and returns the path and the analysis.
    return GuideAnalysis{*std::move(match), std::nullopt, nullptr};
}

// The first stage of a vocal guide: the reference take analysed in a session
// of its own.
JobOutcome<GuideAnalysis> analyse_reference_take(const engine::EngineService& engine,
                                                 const std::filesystem::path& path,
                                                 const concurrency::CancelToken& token) {
    // Imported on its own first, because the session below needs the sample rate before the clip
    // can be added to it.
    auto source = engine::import_audio_asset(engine, path);
    if (!source) return std::unexpected(source.error().message());
    if (source->sample_rate == 0) return std::unexpected("invalid reference audio sample rate");
    auto session = engine::create_project_session(std::string(kReferenceSessionName), source->sample_rate);
    if (!session) return std::unexpected(session.error().message());
    auto asset = engine::import_project_clip(engine, *session, path, token);
    if (!asset) return std::unexpected(asset.error().message());
    auto analysed = analyze_reference_with_fallback(engine, *session, *asset, token);
    if (!analysed) return std::unexpected(analysed.error().message());
    // An analysis that succeeds without finding a note is turned into an error, so a GuideAnalysis
    // that carries a reference analysis has at least one note.
    if (analysed->analysis->notes.notes.empty()) return std::unexpected("reference audio analysis produced no notes");
    return GuideAnalysis{std::nullopt, path, analysed->analysis};
}

JobOutcome<GuideAnalysis> analyse_guide(const engine::EngineService& engine, const GuideJobInput& input,
                                        const concurrency::CancelToken& token) {
    // The sources have a fixed priority: a MIDI file first, then reference audio, then the guide
    // stored on the clip. With both a MIDI file and reference audio set, the audio is ignored.
    if (input.midi_file) {
        auto reference = engine::make_midi_reference(*input.midi_file, std::nullopt, midi_guide_alignment(), {}, token);
        if (!reference) return std::unexpected(reference.error().message());
        return align_to(input.snapshot, input.clip, *reference, token);
    }
    // Returns without aligning: the outcome holds the analysis of the reference take and no match.
    if (input.reference_audio) return analyse_reference_take(engine, *input.reference_audio, token);
    // The clip is looked up in the job's own snapshot, not in the live session. The null test has
    // to come before `reference` is read.
    const engine::Clip* clip = engine::find_clip_by_id(*input.snapshot.project, input.clip);
    if (clip == nullptr || !clip->reference) return std::unexpected("no reference guide configured");
    return align_to(input.snapshot, input.clip, *clip->reference, token);
}

// The folder `destination` lies in, when `fault` is the system refusing to
// write there (no permission, a locked folder, a read-only file system).
std::optional<std::filesystem::path> refused_folder(const engine::EngineFault& fault,
                                                    const std::filesystem::path& destination) {
    // The system's error can sit directly in the fault or inside a codec error, depending on which
    // layer was writing. If neither holds one, the pointer stays null.
    const platform::IoError* io = nullptr;
    if (const auto* e = std::get_if<engine::EngineFault::Io>(&fault.value)) io = &e->error;
    if (const auto* c = std::get_if<engine::EngineFault::Codec>(&fault.value)) {
        if (const auto* e = std::get_if<codec::AudioError::IoError>(&c->error.value)) io = &e->error;
    }
    // The kind is tested before the code, since `os_code` is compared with errno values below.
    if (io == nullptr || io->kind != platform::IoError::Kind::Os) return std::nullopt;
    // EACCES while writing "/music/out/take.wav" gives "/music/out", but a full disk (ENOSPC)
    // gives nothing. A bare "take.wav" gives an empty path, not nullopt.
    if (io->os_code != EACCES && io->os_code != EPERM && io->os_code != EROFS) return std::nullopt;
    return destination.parent_path();
}

// Common ending of both exports. The folder is worked out only on failure, and the error text is
// sent whether or not a folder was found.
ExportFinished export_finished(std::uint64_t generation,
                               std::expected<std::vector<std::filesystem::path>, engine::EngineFault> written,
                               const std::filesystem::path& destination) {
    if (written) return ExportFinished{generation, *std::move(written), std::nullopt};
    return ExportFinished{generation, std::unexpected(written.error().message()),
                          refused_folder(written.error(), destination)};
}

}  // namespace

// Renders what the preview plays. A restart makes a dry mix and a new full render; otherwise the
// render in `base` is updated, or a full one is made when there is no base. The result goes back
// with the session stamp and snapshot it was made from, so the receiver can match them up.
void run_render_job(JobContext context, RenderJobInput input) {
    const engine::EngineService& engine = *context.engine;
    std::optional<playback::PreviewChannels> dry;
    if (input.restart) {
        auto rendered =
            engine::render_compact_mix(engine, input.snapshot, preview_request(false), std::nullopt, context.token);
        if (rendered) {
            // A dry mix that fails for a reason other than a cancel leaves `dry` empty, and the
            // job goes on to the full render.
            dry = std::move(rendered->preview);
        } else if (is_cancelled_fault(rendered.error())) {
            return;
        }
    }
    // Catches a cancel that came after the dry mix was done, or before a job without a restart got
    // to work.
    if (context.token.is_cancelled()) return;
    std::optional<engine::InsertPass> pass;
    if (input.inserts) pass = engine::InsertPass::playback(input.inserts);
    // An edit renders only where it changed the preview that plays.
    auto full = input.base && !input.restart
                    ? input.base->update(engine, input.snapshot, pass, context.token)
                    : engine::LiveRender::render(engine, input.snapshot, preview_request(true), pass, context.token);
    // Two tests, because a render can succeed although its token was cancelled meanwhile, and a
    // fault can itself say that it was cancelled. Other faults pass through and are posted below.
    if (context.token.is_cancelled() || (!full && is_cancelled_fault(full.error()))) return;
    // Read now because `full` is moved from in the next statement. A failed render counts as
    // whole, so memory is released after it too.
    const bool whole = !full || full->whole();
    JobOutcome<std::shared_ptr<const engine::LiveRender>> result =
        full ? JobOutcome<std::shared_ptr<const engine::LiveRender>>(
                   std::make_shared<const engine::LiveRender>(*std::move(full)))
             : std::unexpected(full.error().message());
    // Carries both the generation and the render sequence, as is_current_job_message compares the
    // two for renders. The snapshot can be moved here because the rendering is over.
    post_job_result(context.sender, context.repaint,
                    RenderFinished{input.restart, context.generation, context.render_sequence, input.session_stamp,
                                   std::move(dry), std::move(result), std::move(input.snapshot)});
    // A whole render's windows are freed: their pages go back to the system.
    if (whole) platform::release_free_memory();
}

void run_reanalyze_job(JobContext context, ReanalyzeJobInput input) {
    // Only the detector is chosen by the caller; the rest of the request keeps its defaults before
    // detector_settings turns it into settings.
    AnalysisRequest request;
    request.detector = input.detector;
    JobProgressPoster sink(context);
    auto outcome = boxed(engine::analyze_asset_for_reanalysis(*context.engine, input.snapshot, input.asset,
                                                              detector_settings(request), kNoteSegmentation,
                                                              context.token, sink));
    if (context.token.is_cancelled()) return;
    // The detector is sent back with the outcome, so the receiver knows which one was used even
    // when the analysis failed.
    post_job_result(context.sender, context.repaint,
                    ReanalysisFinished{input.detector, context.generation, std::move(outcome)});
}

void run_resegment_job(JobContext context, ResegmentJobInput input) {
    post_job_progress(context.sender, context.repaint, context.generation, kAnalysisPhase, kResegmentStartFraction);
    // Works on one range of one clip, with the same segmentation settings that re-analysis uses.
    auto outcome = boxed(engine::resegment_note_range(*context.engine, input.snapshot,
                                                      {input.clip, input.range, kNoteSegmentation}, context.token));
    if (context.token.is_cancelled()) return;
    post_job_result(context.sender, context.repaint, ResegmentFinished{context.generation, std::move(outcome)});
}

void run_reference_analysis_job(JobContext context, GuideJobInput input) {
    post_job_progress(context.sender, context.repaint, context.generation, kGuidePhase, kGuideStartFraction);
    // `input` is passed by reference and stays owned by this function, so the snapshot lives until
    // the analysis is done.
    auto outcome = boxed(analyse_guide(*context.engine, input, context.token));
    if (context.token.is_cancelled()) return;
    post_job_result(context.sender, context.repaint, GuideAnalysed{context.generation, std::move(outcome)});
}

// The result is posted without testing the token, unlike in the analysis jobs, so a cancelled
// export reports its outcome as well. If a new session has begun, the generation marks that
// message as outdated.
void run_wav_export_job(JobContext context, WavExportJobInput input) {
    JobProgressPoster sink(context);
    const codec::ExportSettings& settings = engine::effective_export_settings(input.request, *input.snapshot.project);
    auto written = engine::export_selection_render(*context.engine, input.snapshot, input.request, settings,
                                                   input.request.path, nullptr, input.overwrite, context.token,
                                                   {codec::ExportProgress::Frames{sink}});
    // Success is reported as a list holding the one requested path, so that export_finished can
    // serve this job and the batch export alike.
    std::expected<std::vector<std::filesystem::path>, engine::EngineFault> paths =
        written ? std::expected<std::vector<std::filesystem::path>, engine::EngineFault>(std::vector{input.request.path})
                : std::unexpected(std::move(written.error()));
    post_job_result(context.sender, context.repaint,
                    export_finished(context.generation, std::move(paths), input.request.path));
}

void run_export_job(JobContext context, ExportJobInput input) {
    JobProgressPoster sink(context);
    // The inserts are moved because nothing reads them afterwards; the requests are not, as the
    // first path is still needed below.
    auto written = engine::export_deliverables_job(*context.engine, input.snapshot, input.requests,
                                                   std::move(input.inserts), input.overwrite, context.token, sink);
    // The first request's path stands for the batch when a refused folder is looked for. An empty
    // batch gives an empty path, since front() needs at least one request.
    const std::filesystem::path first = input.requests.empty() ? std::filesystem::path() : input.requests.front().path;
    post_job_result(context.sender, context.repaint, export_finished(context.generation, std::move(written), first));
}

}  // namespace app
