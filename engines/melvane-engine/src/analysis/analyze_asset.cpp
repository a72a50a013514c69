/*
 * Runs asset analyses on a session snapshot and shapes their results for import, direct storage
 * and note re-analysis. Import prefers the neural detector and falls back to YIN; a re-analysis
 * uses the settings it is given and has no fallback. The work reads only the snapshot, and
 * analyze_asset alone writes to the session, passing the snapshot's revision so that a result
 * computed on an older state is refused. Re-segmentation returns its notes with the session id and
 * revision that attach_note_analysis checks.
 */
#include "engine/analysis/analyze_asset.hpp"

#include <utility>
#include <variant>

#include "engine/analysis/neural_detector.hpp"
#include "engine/analysis/note_stage.hpp"
#include "engine/model/project_lookup.hpp"
#include "engine/service/engine_service.hpp"
#include "pitch/notes/note_editing.hpp"

namespace engine {

namespace {

// One run with one detector on the snapshot.
std::expected<AnalysisResult, EngineFault> analyze_with(const EngineService& engine, const SessionSnapshot& snapshot,
                                                        const AssetId& asset, std::uint8_t use_yin,
                                                        const concurrency::CancelToken& token,
                                                        const AnalysisProgress& progress) {
    PitchAnalysisSettings settings;
    settings.thresholds = kAssetAnalysisThresholds;
    settings.use_yin = use_yin;
    // The detector's kind is part of the cache key, so a YIN run after a neural one cannot pick up
    // the neural track.
    return analyze_asset_pitch_cached(engine, *snapshot.project, asset, settings, pitch::kImportedTakeSegmentation,
                                      token, progress);
}

}  // namespace

// A second run is worth making only when the analysis itself failed. Cancellation is tested twice,
// on the token and on the fault's kind, because the token may be set while the fault reports
// something else; other kinds of fault go back to the caller unchanged.
bool retries_with_yin(const EngineFault& neural_fault, bool token_set) {
    if (token_set) return false;
    const auto* analysis = std::get_if<EngineFault::Analysis>(&neural_fault.value);
    return analysis != nullptr && analysis->error.kind != pitch::PitchAnalysisError::Kind::Cancelled;
}

std::expected<ImportAnalysis, EngineFault> analyze_asset_for_import(const EngineService& engine,
                                                                    const SessionSnapshot& snapshot,
                                                                    const AssetId& asset,
                                                                    const concurrency::CancelToken& token,
                                                                    const AnalysisProgress& progress) {
    // Only whether the runtime is there matters; the detector binds it when it opens.
    if (locate_onnx_runtime(engine)) {
        auto neural = analyze_with(engine, snapshot, asset, 0, token, progress);
        if (neural) return ImportAnalysis{*std::move(neural), pitch::PitchDetectorKind::SwiftF0};
        if (!retries_with_yin(neural.error(), token.is_cancelled())) return std::unexpected(std::move(neural.error()));
    }
    // Reached without a runtime or after a retryable neural failure. In the second case the neural
    // fault is dropped, and a failure here is the one reported.
    auto yin = analyze_with(engine, snapshot, asset, 1, token, progress);
    if (!yin) return std::unexpected(std::move(yin.error()));
    return ImportAnalysis{*std::move(yin), pitch::PitchDetectorKind::Yin};
}

std::expected<AssetAnalysisOutcome, EngineFault> analyze_asset(const EngineService& engine, EditingSession& session,
                                                               const AssetId& asset,
                                                               const concurrency::CancelToken& token) {
    // Taken once, so the analysis and the revision passed to the store step belong to the same
    // state.
    const SessionSnapshot snapshot = snapshot_project_session(session);
    auto analysed = analyze_asset_for_import(engine, snapshot, asset, token);
    if (!analysed) return std::unexpected(std::move(analysed.error()));
    auto stored = store_analysis_result(session, std::move(analysed->analysis), snapshot.revision);
    if (!stored) return std::unexpected(to_engine_fault(std::move(stored.error())));
    // Only the `analysis` member was moved from above, so `detector` is still valid here.
    return AssetAnalysisOutcome{analysed->detector, *std::move(stored)};
}

// The progress value refers to `sink`, so the sink must stay alive until the call returns.
std::expected<AnalysisResult, EngineFault> analyze_asset_for_reanalysis(
    const EngineService& engine, const SessionSnapshot& snapshot, const AssetId& asset,
    const PitchAnalysisSettings& settings, const pitch::NoteSegmentation& segmentation,
    const concurrency::CancelToken& token, codec::JobProgressSink& sink) {
    return analyze_asset_pitch_cached(engine, *snapshot.project, asset, settings, segmentation, token,
                                      {AnalysisProgress::Reanalysis{sink}});
}

std::expected<NoteReanalysis, EngineFault> resegment_note_range(const EngineService& engine,
                                                                const SessionSnapshot& snapshot,
                                                                const NoteRangeRequest& request,
                                                                const concurrency::CancelToken& token) {
    if (token.is_cancelled()) return std::unexpected(EngineFault::cancelled());
    const Project& project = *snapshot.project;
    const Clip* clip = find_clip_by_id(project, request.clip);
    if (clip == nullptr) return std::unexpected(EngineFault::invalid_input("unknown clip"));
    const AudioAsset* asset = find_entry_by_id(project, clip->asset);
    const auto analysis = snapshot_analysis_for_asset(snapshot, clip->asset);
    if (asset == nullptr || analysis == nullptr) {
        return std::unexpected(EngineFault::invalid_input("analyze the lead before re-segmenting notes"));
    }
    // This is a copy: the region is replaced in it, and the notes shared through the snapshot stay
    // as they were.
    pitch::NoteSequence notes = clip->notes ? *clip->notes : analysis->notes;
    // The requested range is expanded against the current notes first. The expanded region is used
    // both for the new analysis and for the replacement, so what is removed and what is inserted
    // cover the same span.
    auto region = pitch::expand_note_analysis_range(notes, request.range.start, request.range.end);
    if (!region) return std::unexpected(to_engine_fault(std::move(region.error())));
    auto replacement =
        analyze_note_region_cached(engine, project, *asset, token, analysis, *region, request.segmentation);
    if (!replacement) return std::unexpected(std::move(replacement.error()));
    // Edits `notes` in place. On failure the copy is discarded with the function's return, so no
    // partly replaced sequence gets out.
    if (auto replaced = pitch::replace_note_region(notes, region->start, region->end, **replacement); !replaced) {
        return std::unexpected(to_engine_fault(std::move(replaced.error())));
    }
    return NoteReanalysis{snapshot.session_id, snapshot.revision, request.clip, std::move(notes)};
}

}  // namespace engine
