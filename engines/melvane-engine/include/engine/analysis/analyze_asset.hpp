#pragma once
// Analysing one asset of an editing session: the neural detector when its
// runtime is found, YIN when that run fails in the detector itself, and the
// result stored in the session at the revision it was computed from.

#include <expected>

#include "engine/model/project.hpp"
#include "engine/service/engine_fault.hpp"
#include "engine/session/editing_session.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

class EngineService;

// Which detector produced the stored analysis, and the commit that stored it.
struct AssetAnalysisOutcome {
    pitch::PitchDetectorKind detector = pitch::PitchDetectorKind::Yin;
    CommitOutcome commit;
};

// The thresholds every asset analysis of the engine uses: 46.875 to
// 2093.75 Hz, confidence 0.5, -65 dBFS, isolated errors repaired.
inline constexpr pitch::DetectionThresholds kAssetAnalysisThresholds{46.875f, 2093.75f, 0.5f, -65.0f, true};

// [any-thread] Whether a failed neural run may be retried with YIN: only for
// a fault of the detector itself (Analysis, a cancelled analysis excepted)
// while the token is not set. A cancellation, a refused store (Project) and
// the stages both detectors share are final.
bool retries_with_yin(const EngineFault& neural_fault, bool token_set);

// [session's thread] Runs the neural detector when the engine's runtime
// search succeeds, else YIN alone; after a neural failure that
// retries_with_yin accepts, runs YIN. Each run analyses a snapshot of the
// session with analyze_asset_pitch_cached (kAssetAnalysisThresholds, the
// imported-take segmentation, nothing reported) and stores the result with
// store_analysis_result at the snapshot's revision. Errors: the run's fault
// (Cancelled, Analysis, Notes, Codec, Json, InvalidInput, ...); Project for a
// refused store, among them "project edit expected revision N, current
// revision is M" when the session moved on while the run computed. A failed
// call leaves the session as it was.
[[nodiscard]] std::expected<AssetAnalysisOutcome, EngineFault> analyze_asset(const EngineService& engine,
                                                                            EditingSession& session,
                                                                            const AssetId& asset,
                                                                            const concurrency::CancelToken& token);

}  // namespace engine
