#pragma once
// The note step of an asset's analysis through the engine's caches: the note
// spectrum under "project/spectrum-v1", the notes under "project/notes-v3",
// and the notes of one region of a saved analysis under
// "project/note-region-v1". A note cache of budget 0 computes every time.

#include <expected>
#include <memory>

#include "engine/cache/artifact_key.hpp"
#include "engine/import/audio_import.hpp"
#include "engine/model/project.hpp"
#include "engine/service/engine_fault.hpp"
#include "pcm/frame_range.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "pitch/notes/note_segmentation.hpp"
#include "pitch/notes/note_sequence.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

class EngineService;

// What the note step of one asset reads besides its settings.
struct NoteStepContext {
    const EngineService& engine;
    const Project& project;
    const AudioAsset& asset;
    const concurrency::CancelToken& token;
    DecodeProgress progress;                         // of the decode, when one is needed
    std::shared_ptr<const pitch::PitchTrack> track;  // the analysis `pitch_key` names
};

// Cache weight of a note sequence: 48 plus its heap estimate, saturating.
std::uint64_t note_sequence_cost(const pitch::NoteSequence& notes);
// Cache weight of a note spectrum: 4 bytes per flux value and 1 per voiced flag, saturating.
std::uint64_t note_spectrum_cost(const pitch::NoteSpectrum& spectrum);

// [job-thread] The notes of the whole track. On a miss: the spectrum from its
// cache, or computed from the asset's decoded PCM and cached; then the notes,
// cached. Errors: Json (key), decode_asset_cached's faults, Notes.
[[nodiscard]] std::expected<std::shared_ptr<const pitch::NoteSequence>, EngineFault> analyze_notes_cached(
    const ArtifactKey& pitch_key, const pitch::NoteSegmentation& segmentation, const NoteStepContext& context);

// [job-thread] The notes of `analysis`'s pitch track inside `region` (source
// frames), measured on the asset's decoded PCM. Errors: decode_asset_cached's
// faults (nothing else runs), Notes (a region outside the source among them).
// The handle on the PCM is dropped before returning.
[[nodiscard]] std::expected<pitch::NoteSequence, EngineFault> analyze_note_region(
    const EngineService& engine, const Project& project, const AudioAsset& asset, const concurrency::CancelToken& token,
    const std::shared_ptr<const AnalysisResult>& analysis, pcm::FrameRange region,
    const pitch::NoteSegmentation& segmentation);

// [job-thread] analyze_note_region through the note cache, keyed by the
// asset's fingerprint, the analysis's pitch digest (from the digest memo), the
// region and the segmentation. Errors: Json, then analyze_note_region's.
[[nodiscard]] std::expected<std::shared_ptr<const pitch::NoteSequence>, EngineFault> analyze_note_region_cached(
    const EngineService& engine, const Project& project, const AudioAsset& asset, const concurrency::CancelToken& token,
    const std::shared_ptr<const AnalysisResult>& analysis, pcm::FrameRange region,
    const pitch::NoteSegmentation& segmentation);

}  // namespace engine
