/*
 * Runs the pitch analysis of a take and stores its result in the editing session. The analysis
 * works on a snapshot, and the result goes back together with the revision of that snapshot. The
 * caller gets the stored analysis and the detector that was used. A reference take goes through
 * the same steps without progress reports.
 */
#include "app/state/analysis/take_analysis.hpp"

#include "engine/session/session_results.hpp"
#include "engine/session/session_snapshot.hpp"

#include <utility>

namespace app {

engine::PitchAnalysisSettings detector_settings(const AnalysisRequest& request) {
    engine::PitchAnalysisSettings settings;
    settings.model_path = request.model_path;
    settings.thresholds = request.thresholds;
    // The enum's number is passed on unchanged, so the numbering of DetectorChoice has to agree
    // with what use_yin expects.
    settings.use_yin = static_cast<std::uint8_t>(request.detector);
    return settings;
}

// SwiftF0 counts as the neural detector; other kinds are reported as Yin.
DetectorChoice detector_choice(pitch::PitchDetectorKind kind) {
    return kind == pitch::PitchDetectorKind::SwiftF0 ? DetectorChoice::Neural : DetectorChoice::Yin;
}

engine::AnalysisProgress report_analysis_progress(codec::JobProgressSink& sink) {
    return {engine::AnalysisProgress::TakeImport{sink}};
}

std::expected<TakeAnalysis, engine::EngineFault> analyze_take_with_fallback(const engine::EngineService& engine,
                                                                            engine::EditingSession& session,
                                                                            const engine::AssetId& asset,
                                                                            const concurrency::CancelToken& token,
                                                                            codec::JobProgressSink* sink) {
    // Taken before the analysis, since its revision later tells the store which state of the
    // session the result belongs to.
    const engine::SessionSnapshot snapshot = engine::snapshot_project_session(session);
    // Without a sink the engine gets a default progress value, so callers may pass null.
    const engine::AnalysisProgress progress = sink != nullptr ? report_analysis_progress(*sink) : engine::AnalysisProgress{};
    auto analysed = engine::analyze_asset_for_import(engine, snapshot, asset, token, progress);
    if (!analysed) return std::unexpected(std::move(analysed.error()));
    const DetectorChoice detector = detector_choice(analysed->detector);
    auto stored = engine::store_analysis_result(session, std::move(analysed->analysis), snapshot.revision);
    if (!stored) return std::unexpected(engine::to_engine_fault(std::move(stored.error())));
    // The analysis was moved into the session, so it is read back from there; at() would throw if
    // the store had not filed it under this asset.
    return TakeAnalysis{session.state->analyses.at(asset), detector};
}

std::expected<TakeAnalysis, engine::EngineFault> analyze_reference_with_fallback(
    const engine::EngineService& engine, engine::EditingSession& reference_session, const engine::AssetId& asset,
    const concurrency::CancelToken& token) {
    return analyze_take_with_fallback(engine, reference_session, asset, token, nullptr);
}

}  // namespace app
