#pragma once
// Analysing one asset of an editing session: the neural detector when its
// runtime is found, YIN when that run fails in the detector itself, and the
// result stored in the session at the revision it was computed from. Also the
// analysis entries of the application's jobs, on a snapshot.

#include <expected>

#include "codec/export_progress.hpp"
#include "engine/analysis/asset_analysis.hpp"
#include "engine/model/project.hpp"
#include "engine/service/engine_fault.hpp"
#include "engine/session/editing_session.hpp"
#include "engine/session/session_results.hpp"
#include "engine/session/session_snapshot.hpp"
#include "pcm/frame_range.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "pitch/notes/note_segmentation.hpp"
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

// An analysis of an asset and the detector that produced it.
struct ImportAnalysis {
    AnalysisResult analysis;
    pitch::PitchDetectorKind detector = pitch::PitchDetectorKind::Yin;
};

// [job-thread] The import's analysis of `asset` on `snapshot`, nothing
// stored: the neural detector when the engine's runtime search succeeds, else
// YIN alone; after a neural failure that retries_with_yin accepts, YIN. Each
// run is analyze_asset_pitch_cached with kAssetAnalysisThresholds, the
// imported-take segmentation and `progress` (so a take import reports both
// runs). Errors: the last run's fault.
[[nodiscard]] std::expected<ImportAnalysis, EngineFault> analyze_asset_for_import(
    const EngineService& engine, const SessionSnapshot& snapshot, const AssetId& asset,
    const concurrency::CancelToken& token, const AnalysisProgress& progress = {});

// [job-thread] The re-analysis of `asset` on `snapshot` with the caller's
// detector and thresholds: analyze_asset_pitch_cached reporting phase 2 to
// `sink` (1.0 on a cache hit, done / total while detecting, 0.5 for a total
// of 0). Errors: analyze_asset_pitch_cached's.
[[nodiscard]] std::expected<AnalysisResult, EngineFault> analyze_asset_for_reanalysis(
    const EngineService& engine, const SessionSnapshot& snapshot, const AssetId& asset,
    const PitchAnalysisSettings& settings, const pitch::NoteSegmentation& segmentation,
    const concurrency::CancelToken& token, codec::JobProgressSink& sink);

// What a re-segmentation covers: source frames [start, end) of the clip's asset.
struct NoteRangeRequest {
    ClipId clip;
    pcm::FrameRange range;
    pitch::NoteSegmentation segmentation;
};

// [job-thread] The clip's notes (its own, else its asset's analysis notes)
// with the region of `request` segmented again: the token first (Cancelled),
// the range widened to whole notes, the region's notes from
// analyze_note_region_cached put in place of those it touches. The result
// carries the snapshot's session id and revision for attach_note_analysis.
// Errors: InvalidInput "unknown clip"; InvalidInput "analyze the lead before
// re-segmenting notes" for an asset without analysis; Notes for the range;
// analyze_note_region_cached's.
[[nodiscard]] std::expected<NoteReanalysis, EngineFault> resegment_note_range(const EngineService& engine,
                                                                              const SessionSnapshot& snapshot,
                                                                              const NoteRangeRequest& request,
                                                                              const concurrency::CancelToken& token);

// [session's thread] analyze_asset_for_import on a snapshot of the session,
// nothing reported, then store_analysis_result at the snapshot's revision.
// Errors: the run's fault (Cancelled, Analysis, Notes, Codec, Json,
// InvalidInput, ...); Project for a refused store, among them "project edit
// expected revision N, current revision is M" when the session moved on while
// the run computed. A failed call leaves the session as it was.
[[nodiscard]] std::expected<AssetAnalysisOutcome, EngineFault> analyze_asset(const EngineService& engine,
                                                                            EditingSession& session,
                                                                            const AssetId& asset,
                                                                            const concurrency::CancelToken& token);

}  // namespace engine
