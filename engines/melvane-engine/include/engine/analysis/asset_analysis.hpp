#pragma once
// One asset's pitch track and notes through the engine's caches: a second
// request for the same asset, detector and thresholds costs two checks of the
// linked file and cache lookups. This layer never falls back from one
// detector to the other; retrying with YIN is the caller's decision.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <variant>

#include "codec/export_progress.hpp"
#include "engine/model/project.hpp"
#include "engine/service/engine_fault.hpp"
#include "pitch/analysis/pitch_detector.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "pitch/notes/note_segmentation.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

class EngineService;

// What a caller asks of the detection.
struct PitchAnalysisSettings {
    // Names a runtime library; not read here (the registry opens the detector
    // from the engine's own configuration).
    std::filesystem::path model_path;
    pitch::DetectionThresholds thresholds;  // the defaults are what every caller uses
    std::uint8_t use_yin = 0;               // 0: the neural detector; any other value: YIN

    friend bool operator==(const PitchAnalysisSettings&, const PitchAnalysisSettings&) = default;
};

// The same record under the name the analysis entry points use.
using DetectorSettings = PitchAnalysisSettings;

// The job phase of pitch analysis (also used by re-segmentation).
inline constexpr std::uint8_t kPitchAnalysisPhase = 2;

// Where an analysis reports, on the calling thread, and how.
struct AnalysisProgress {
    // Nothing is reported (acceptance run, demo session, reference guide).
    struct Silent {};
    // Detection posts done / total, nothing when total is 0; a cache hit
    // posts 1.0 when the track has frames.
    struct TakeImport {
        std::reference_wrapper<codec::JobProgressSink> sink;
    };
    // Detection posts done / total, 0.5 when total is 0; a cache hit posts
    // 1.0, or 0.5 when the track has no frames.
    struct Reanalysis {
        std::reference_wrapper<codec::JobProgressSink> sink;
    };

    std::variant<Silent, TakeImport, Reanalysis> kind = Silent{};
};

// Cache weight of a pitch track: 56 bytes per frame of its list's capacity, saturating.
std::uint64_t pitch_track_cost(const pitch::PitchTrack& track);

// [job-thread] The `AnalysisResult` of `asset`, in this order: the thresholds
// (Analysis wrapping the threshold error); the asset in the project
// (InvalidInput "unknown project asset"); the linked file checked against its
// identity (Project, or Cancelled when the token is set); the detector of `settings.use_yin`
// (select_pitch_detector's errors, also when a track is cached); the
// "project/pitch-v1" key (Json); the track from `pitch_tracks`, or decoded
// (decode_asset_cached's faults), detected (Cancelled, or Analysis) and
// cached; the notes (analyze_notes_cached's faults); the linked file checked
// again (as before). The result owns copies of the shared track and notes.
// Stages that succeeded keep what they cached when a later one fails.
[[nodiscard]] std::expected<AnalysisResult, EngineFault> analyze_asset_pitch_cached(
    const EngineService& engine, const Project& project, const AssetId& asset, const PitchAnalysisSettings& settings,
    const pitch::NoteSegmentation& segmentation, const concurrency::CancelToken& token,
    const AnalysisProgress& progress = {});

// [any-thread] A new YIN detector for a nonzero `use_yin`, touching neither
// the runtime nor the registry; else the registry's neural detector, opened
// with open_swift_f0_detector on first use. Errors: the opener's (the
// registry stays empty and the next request opens again); InvalidInput
// "detector registry is poisoned".
[[nodiscard]] std::expected<std::shared_ptr<const pitch::PitchDetector>, EngineFault> select_pitch_detector(
    const EngineService& engine, std::uint8_t use_yin);

// [any-thread] Whether the runtime search of the engine's configuration
// found and verified a library: the first call searches (the library found
// is dropped at once), later ones answer what the latest search found (every
// locate_onnx_runtime on this engine, as an analysis makes, searches again).
bool is_onnx_runtime_available(const EngineService& engine);

}  // namespace engine
