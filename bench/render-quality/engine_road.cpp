/*
 * Puts one audio file through an engine session and returns renders as mono samples scaled back to
 * the take. Opening commits a track and clip, analyses the asset, then measures on an uncorrected
 * render the gain that later renders divide out. Edit batches go through one commit step carrying
 * the session's current revision, and rendering takes a snapshot of that session, so edits must be
 * committed first. Settings and note edits stay in the session between renders, so the ids of the
 * last note edits are remembered for removal.
 */
#include "engine_road.hpp"

#include <utility>

#include "engine/analysis/analyze_asset.hpp"
#include "engine/edits/edit_op.hpp"
#include "engine/import/audio_import.hpp"
#include "engine/model/project_creation.hpp"
#include "engine/model/project_lookup.hpp"
#include "engine/render/project_render.hpp"
#include "engine/session/project_session.hpp"
#include "pitch/analysis/pitch_track.hpp"

namespace render_quality {

namespace {

const concurrency::CancelToken& no_cancel() {
    static const concurrency::CancelToken token = concurrency::new_cancel_token();
    return token;
}

}  // namespace

EngineRoad::EngineRoad(std::shared_ptr<const engine::EngineService> engine, engine::EditingSession session)
    : engine_(std::move(engine)), session_(std::move(session)) {}

std::expected<EngineRoad, std::string> EngineRoad::open(std::shared_ptr<const engine::EngineService> engine,
                                                        const std::filesystem::path& path,
                                                        std::span<const float> take) {
    // This first import supplies the sample rate, which the session needs before the clip can be
    // imported into it.
    auto source = engine::import_audio_asset(*engine, path);
    if (!source) return std::unexpected(source.error().message());
    auto session = engine::create_project_session(path.stem().string(), source->sample_rate);
    if (!session) return std::unexpected(session.error().message());
    auto asset = engine::import_project_clip(*engine, *session, path, no_cancel());
    if (!asset) return std::unexpected(asset.error().message());

    // The engine pointer is moved here, so the parameter is null from now on and later steps must
    // use road.engine_.
    EngineRoad road(std::move(engine), *std::move(session));
    road.rate_ = source->sample_rate;
    const engine::AudioAsset* entry = engine::find_entry_by_id(*road.session_.state->project, *asset);
    if (entry == nullptr) return std::unexpected("imported asset missing");
    engine::Track track = engine::create_track("Lead Vocal");
    engine::Clip clip = engine::create_clip(*entry, path.stem().string(), 0);
    // Both ids are copied out before the clip and track are moved into the batch. AddTrack goes
    // first because AddClip refers to the track's id.
    road.clip_ = clip.id;
    const engine::TrackId track_id = track.id;
    std::vector<engine::EditOp> added;
    added.emplace_back(engine::edit::AddTrack{std::move(track)});
    added.emplace_back(engine::edit::AddClip{std::move(clip), track_id});
    if (auto done = road.commit(std::move(added)); !done) return std::unexpected(done.error());

    auto analysed = engine::analyze_asset(*road.engine_, road.session_, *asset, no_cancel());
    if (!analysed) return std::unexpected(analysed.error().message());
    road.detector_ = analysed->detector == pitch::PitchDetectorKind::Yin ? "yin" : "swift-f0";
    road.analysis_ = road.session_.state->analyses.at(*asset);

    // The uncorrected mix against the take gives the pan law to take out.
    auto plain = road.render_mono(false);
    if (!plain) return std::unexpected(plain.error());
    // Least-squares gain of the render over the take: the sum of products divided by the take's
    // energy. If every render sample is 0.7 of the take's, the result is 0.7. pan_gain_ is still
    // 1.0 during this render, so it does not distort its own measurement.
    double mixed = 0.0, own = 0.0;
    for (std::size_t i = 0; i < plain->size() && i < take.size(); ++i) {
        mixed += static_cast<double>((*plain)[i]) * take[i];
        own += static_cast<double>(take[i]) * take[i];
    }
    // A positive sum needs at least one nonzero take sample, so own is above zero in the division
    // below. The negated test also rejects NaN.
    if (!(mixed > 0.0)) return std::unexpected("the uncorrected render is silent");
    road.pan_gain_ = mixed / own;
    return road;
}

std::expected<void, std::string> EngineRoad::commit(std::vector<engine::EditOp> edits) {
    auto applied = engine::apply_edit_batch(session_, {session_.revision, std::move(edits), std::nullopt});
    if (!applied) return std::unexpected(applied.error().message());
    return {};
}

std::expected<std::vector<float>, std::string> EngineRoad::render_mono(bool corrected) {
    engine::RenderRequest request;
    request.lead_only = true;
    request.corrected = corrected;
    auto output = engine::render_project(*engine_, engine::snapshot_project_session(session_), request, std::nullopt,
                                         std::nullopt, no_cancel());
    if (!output) return std::unexpected(output.error().message());
    const auto& mix = output->mix->samples;
    std::vector<float> mono(mix.size() / 2);
    // The mix interleaves two channels, and 0.5 averages them. With gain 0.5 and pan_gain_ 0.8, a
    // take sample of 0.5 arrives as 0.2 per channel; the scale is 1.25, and 0.4 * 1.25 gives 0.5
    // again.
    const double scale = 0.5 / (output->gain * pan_gain_);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        mono[i] = static_cast<float>((static_cast<double>(mix[2 * i]) + mix[2 * i + 1]) * scale);
    }
    return mono;
}

std::expected<std::vector<float>, std::string> EngineRoad::render(codec::RenderEngine method,
                                                                  const pitch::CorrectionParams& correction,
                                                                  const std::vector<pitch::NoteEdit>& note_edits) {
    codec::RenderSettings settings = codec::new_render_settings(rate_);
    settings.engine = method;
    std::vector<engine::EditOp> edits;
    edits.emplace_back(engine::edit::SetRenderSettings{settings});
    edits.emplace_back(engine::edit::SetProjectCorrection{correction});
    // Removals of the previous call's edits precede the new ones. After a call with notes 3 and 7,
    // a call with only 7 removes both and sets 7 again, leaving 3 unedited.
    for (const pitch::NoteId id : edited_) edits.emplace_back(engine::edit::RemoveNoteEdit{id, clip_});
    edited_.clear();
    for (const pitch::NoteEdit& edit : note_edits) {
        edits.emplace_back(engine::edit::SetNoteEdit{edit, clip_});
        edited_.push_back(edit.id);
    }
    if (auto done = commit(std::move(edits)); !done) return std::unexpected(done.error());
    return render_mono(true);
}

}  // namespace render_quality
