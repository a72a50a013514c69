/*
 * Turns an imported take into a session ready for editing. It adds a track and a clip, computes
 * the waveform overview, analyses the pitch and prepares a correction, whose detected key sets the
 * tuning rules. The correction is then prepared again under those rules. Setup edits go through
 * edit batches, and the history is reset before the session is handed out. An error at one step
 * ends the build, and the session goes with it.
 */
#include "app/state/analysis/take_session.hpp"

#include "engine/edits/edit_op.hpp"
#include "engine/model/project_creation.hpp"
#include "engine/model/project_lookup.hpp"
#include "harmony/scale_targets.hpp"
#include "platform/io_error.hpp"

#include <utility>
#include <vector>

namespace app {

namespace {

std::expected<void, engine::EngineFault> apply_edits(engine::EditingSession& session,
                                                     std::vector<engine::EditOp> edits) {
    // The batch names the session's current revision, so it is built on the state left by the
    // edits before it.
    auto applied = engine::apply_edit_batch(session, {session.revision, std::move(edits), std::nullopt});
    if (!applied) return std::unexpected(engine::to_engine_fault(std::move(applied.error())));
    return {};
}

std::expected<engine::ClipCorrection, engine::EngineFault> prepare_correction(
    const engine::EngineService& engine, const engine::EditingSession& session, engine::ClipId clip,
    const engine::WaveformOverview& overview, const concurrency::CancelToken& token) {
    // The snapshot is taken anew in each call, which is how the second preparation sees the tuning
    // set after the first.
    return engine::prepare_clip_correction(engine, engine::snapshot_project_session(session), clip, &overview, token);
}

}  // namespace

// Picks the scale that the notes are drawn to. The settled key comes first, then the leading
// candidate, and the estimate's confidence has to reach kScaleTargetConfidence in both cases.
// Otherwise the default scale is returned.
harmony::Scale choose_clip_scale_target(const tonality::KeyEstimate& key) {
    std::optional<tonality::KeyCandidate> chosen = key.key;
    if (!chosen && !key.candidates.empty()) chosen = key.candidates.front();
    // Written as a negated comparison so that a NaN confidence is also refused.
    if (!chosen || !(key.confidence >= kScaleTargetConfidence)) return harmony::Scale{};
    harmony::Scale scale;
    scale.tonic = static_cast<harmony::Note>(engine::pitch_class_of_note(chosen->tonic));
    scale.kind.tag = chosen->mode == tonality::KeyMode::Minor ? harmony::ScaleKind::Tag::Minor
                                                              : harmony::ScaleKind::Tag::Major;
    return scale;
}

// Wraps a plain text as an I/O error, which gives it a form that to_engine_fault accepts.
engine::EngineFault plain_fault(std::string_view text) {
    return engine::to_engine_fault(platform::IoError::other(std::string(text)));
}

std::expected<LoadedSession, engine::EngineFault> build_take_session(const engine::EngineService& engine,
                                                                     engine::EditingSession session,
                                                                     const LinkedTake& take,
                                                                     const concurrency::CancelToken& token,
                                                                     codec::JobProgressSink* sink,
                                                                     const OverviewReady& overview_ready) {
    // The pointer leads into the session's project, so it is used for the clip before the first
    // edit is applied and not after.
    const engine::AudioAsset* asset = engine::find_entry_by_id(*session.state->project, take.asset);
    if (asset == nullptr) return std::unexpected(plain_fault(take.missing_text));

    engine::Track track = engine::create_track(std::string(kVocalTrackName));
    engine::Clip clip = engine::create_clip(*asset, take.clip_name, 0);
    // Both ids are copied now because the track and the clip are moved into the edits below.
    const engine::TrackId track_id = track.id;
    const engine::ClipId clip_id = clip.id;
    std::vector<engine::EditOp> added;
    // The track goes first, as the clip's edit refers to it by id.
    added.emplace_back(engine::edit::AddTrack{std::move(track)});
    added.emplace_back(engine::edit::AddClip{std::move(clip), track_id});
    if (auto applied = apply_edits(session, std::move(added)); !applied) return std::unexpected(applied.error());

    // The overview first: the window shows it while the analysis runs.
    auto overview = engine::compute_take_waveform(engine, take.path, kTakeOverviewBins, token);
    if (!overview) return std::unexpected(std::move(overview.error()));
    // The callback is optional. It runs on the calling thread, before the analysis starts, and the
    // overview stays here for the correction.
    if (overview_ready) overview_ready(*overview);

    auto analysis = analyze_take_with_fallback(engine, session, take.asset, token, sink);
    if (!analysis) return std::unexpected(std::move(analysis.error()));

    // From this first pass only the detected key is used; its result is replaced further down.
    auto correction = prepare_correction(engine, session, clip_id, *overview, token);
    if (!correction) return std::unexpected(std::move(correction.error()));

    // A copy of the present tuning, so the settings other than the rules stay as they are.
    engine::TuningSettings tuning = session.state->project->tuning;
    tuning.rules = harmony::target_rules_for_scale(choose_clip_scale_target(correction->key));
    if (auto applied = apply_edits(session, {engine::edit::SetTuning{std::move(tuning)}}); !applied)
        return std::unexpected(applied.error());

    // Makes the finished setup the baseline, so that the edits above do not count as the user's.
    engine::reset_editing_session(session);
    // The first correction was made under the old rules and would not match the tuning now in the
    // project.
    correction = prepare_correction(engine, session, clip_id, *overview, token);
    if (!correction) return std::unexpected(std::move(correction.error()));

    return LoadedSession{std::move(session), track_id,        clip_id,  *std::move(analysis),
                         *std::move(overview), *std::move(correction), take.path};
}

}  // namespace app
