#pragma once
// The application's analyses of a take: what it asks of the detectors, and
// the take analysis with detector fallback that the import, the demo and the
// reference guide run. The fallback rule is the engine's: neural first when
// the runtime is found, YIN when it is missing or the neural run failed in
// the detector itself; a cancellation is final. [job-thread]

#include "app/state/jobs/job_message.hpp"

#include "codec/export_progress.hpp"
#include "engine/analysis/analyze_asset.hpp"
#include "engine/analysis/asset_analysis.hpp"
#include "engine/model/project.hpp"
#include "engine/service/engine_fault.hpp"
#include "engine/service/engine_service.hpp"
#include "engine/session/editing_session.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "pitch/notes/note_segmentation.hpp"
#include "sync/cancel_token.hpp"

#include <expected>
#include <memory>
#include <string>

namespace app {

// The options of one asset analysis.
struct AnalysisRequest {
    std::string model_path;  // left empty by the application
    // 46.875 to 2093.75 Hz, confidence 0.5, -65 dBFS, isolated errors repaired.
    pitch::DetectionThresholds thresholds = engine::kAssetAnalysisThresholds;
    DetectorChoice detector = DetectorChoice::Neural;
};

// The note segmentation of every analysis of the application.
inline constexpr pitch::NoteSegmentation kNoteSegmentation = pitch::kImportedTakeSegmentation;
static_assert(kNoteSegmentation.min_note_frames == 3 && kNoteSegmentation.change_cents == 75.0f &&
              kNoteSegmentation.reattack_db == 7.0f);

// The engine's detector settings of `request`.
engine::PitchAnalysisSettings detector_settings(const AnalysisRequest& request);

// The choice that names the detector `kind`.
DetectorChoice detector_choice(pitch::PitchDetectorKind kind);

// A take's analysis, attached to its session, and the detector that made it.
struct TakeAnalysis {
    std::shared_ptr<const engine::AnalysisResult> analysis;
    DetectorChoice detector = DetectorChoice::Neural;
};

// The import's progress reporting through `sink`: phase 2 with done / total
// of the detection in single precision; a total of 0 and the decoding post
// nothing; a cached track with frames posts 1.0.
engine::AnalysisProgress report_analysis_progress(codec::JobProgressSink& sink);

// The take analysis of `asset`: analyze_asset_for_import on a snapshot of
// `session`, reporting through report_analysis_progress(`sink`) (null:
// nothing reported), then
// store_analysis_result at the snapshot's revision. Errors: the analysis
// fault (Cancelled "operation cancelled" without a YIN run when the neural
// run was cancelled); Project carrying the session error of a refused store.
// A failure leaves the session as it was.
[[nodiscard]] std::expected<TakeAnalysis, engine::EngineFault> analyze_take_with_fallback(
    const engine::EngineService& engine, engine::EditingSession& session, const engine::AssetId& asset,
    const concurrency::CancelToken& token, codec::JobProgressSink* sink);

// The same analysis of a reference take inside the reference's own session,
// reporting nothing.
[[nodiscard]] std::expected<TakeAnalysis, engine::EngineFault> analyze_reference_with_fallback(
    const engine::EngineService& engine, engine::EditingSession& reference_session, const engine::AssetId& asset,
    const concurrency::CancelToken& token);

}  // namespace app
