#include "engine/analysis/analyze_asset.hpp"

#include <utility>
#include <variant>

#include "engine/analysis/asset_analysis.hpp"
#include "engine/analysis/neural_detector.hpp"
#include "engine/service/engine_service.hpp"
#include "engine/session/session_results.hpp"
#include "pitch/notes/note_segmentation.hpp"

namespace engine {

namespace {

// One run with one detector: a snapshot, the cached analysis, the store at
// the snapshot's revision.
std::expected<CommitOutcome, EngineFault> analyze_and_store(const EngineService& engine, EditingSession& session,
                                                            const AssetId& asset, std::uint8_t use_yin,
                                                            const concurrency::CancelToken& token) {
    const SessionSnapshot snapshot = snapshot_project_session(session);
    PitchAnalysisSettings settings;
    settings.thresholds = kAssetAnalysisThresholds;
    settings.use_yin = use_yin;
    auto result = analyze_asset_pitch_cached(engine, *snapshot.project, asset, settings,
                                             pitch::kImportedTakeSegmentation, token);
    if (!result) return std::unexpected(std::move(result.error()));
    auto stored = store_analysis_result(session, *std::move(result), snapshot.revision);
    if (!stored) return std::unexpected(to_engine_fault(std::move(stored.error())));
    return *std::move(stored);
}

}  // namespace

bool retries_with_yin(const EngineFault& neural_fault, bool token_set) {
    if (token_set) return false;
    const auto* analysis = std::get_if<EngineFault::Analysis>(&neural_fault.value);
    return analysis != nullptr && analysis->error.kind != pitch::PitchAnalysisError::Kind::Cancelled;
}

std::expected<AssetAnalysisOutcome, EngineFault> analyze_asset(const EngineService& engine, EditingSession& session,
                                                               const AssetId& asset,
                                                               const concurrency::CancelToken& token) {
    // Only whether the runtime is there matters; the detector binds it when it opens.
    if (locate_onnx_runtime(engine)) {
        auto neural = analyze_and_store(engine, session, asset, 0, token);
        if (neural) return AssetAnalysisOutcome{pitch::PitchDetectorKind::SwiftF0, *std::move(neural)};
        if (!retries_with_yin(neural.error(), token.is_cancelled())) return std::unexpected(std::move(neural.error()));
    }
    auto yin = analyze_and_store(engine, session, asset, 1, token);
    if (!yin) return std::unexpected(std::move(yin.error()));
    return AssetAnalysisOutcome{pitch::PitchDetectorKind::Yin, *std::move(yin)};
}

}  // namespace engine
