#pragma once
// Everything the note canvas draws for one clip, on the project clock in
// seconds and MIDI pitch units: notes, detected and target contours, harmony
// voices, the saved reference and the warp markers. Computed on the calling
// job thread from a snapshot; nothing is stored. [any-thread on values
// nobody changes]

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/clip/clip_context.hpp"
#include "engine/correction/note_views.hpp"
#include "engine/import/waveform.hpp"
#include "engine/model/project.hpp"
#include "engine/service/engine_fault.hpp"
#include "engine/session/session_snapshot.hpp"
#include "harmony/scale_targets.hpp"
#include "pitch/alignment/reference_alignment.hpp"
#include "pitch/correction/pitch_curve.hpp"
#include "pitch/notes/note_sequence.hpp"
#include "sync/cancel_token.hpp"
#include "tonality/key_inference.hpp"

namespace engine {

class EngineService;

struct ContourPoint {
    std::uint32_t voiced = 0;  // 1 when `pitch` holds a value
    float pitch = 0.0f;        // MIDI pitch units
    double time = 0.0;         // seconds, project clock
    float weight = 0.0f;       // 1 voiced, 0 otherwise
    friend bool operator==(const ContourPoint&, const ContourPoint&) = default;
};

struct VoiceSegment {
    double start = 0.0;
    double end = 0.0;  // seconds
    float pitch = 0.0f;
    friend bool operator==(const VoiceSegment&, const VoiceSegment&) = default;
};

struct VoiceView {
    std::string label;  // "Voice <n>", n counted from 1 among the clip's voices
    std::vector<VoiceSegment> segments;
    std::uint64_t voice_id = 0;
    bool audible = false;
    friend bool operator==(const VoiceView&, const VoiceView&) = default;
};

struct ReferenceSegment {
    double start = 0.0;
    double end = 0.0;  // seconds
    float pitch = 0.0f;
    pitch::MatchStatus status = pitch::MatchStatus::Unmatched;
    friend bool operator==(const ReferenceSegment&, const ReferenceSegment&) = default;
};

struct WarpMarkerView {
    std::uint64_t index = 0;  // position in the time map, from 0
    double source_time = 0.0;
    double render_time = 0.0;  // seconds
    friend bool operator==(const WarpMarkerView&, const WarpMarkerView&) = default;
};

struct ClipCorrection {
    std::vector<NoteView> notes;
    std::vector<ContourPoint> detected_contour;
    std::vector<ContourPoint> target_contour;
    std::vector<VoiceView> voices;
    std::vector<ReferenceSegment> reference;
    std::vector<WarpMarkerView> warp_markers;
    tonality::KeyEstimate key;
    double duration_seconds = 0.25;  // end of the lead-and-harmony extent, at least 0.25
    std::uint32_t project_rate = 0;
    std::uint32_t asset_rate = 0;

    // Copies of the nested lists are built once, in the engine's source.
    ClipCorrection();
    ClipCorrection(const ClipCorrection&);
    ClipCorrection(ClipCorrection&&) noexcept;
    ClipCorrection& operator=(const ClipCorrection&);
    ClipCorrection& operator=(ClipCorrection&&) noexcept;
    ~ClipCorrection();
};

// [job-thread] The data of clip `clip` of the snapshot; `overview` (nullptr:
// none) is the clip asset's waveform overview. Errors: InvalidInput "clip not
// found in project", "clip asset has not been analyzed yet"; then those of
// build_clip_correction.
[[nodiscard]] std::expected<ClipCorrection, EngineFault> prepare_clip_correction(const EngineService& engine,
                                                                                 const SessionSnapshot& snapshot,
                                                                                 ClipId clip,
                                                                                 const WaveformOverview* overview,
                                                                                 const concurrency::CancelToken& token);

// The data of `clip` on `track`. Errors in order: Cancelled when the token is
// set on entry; InvalidInput "clip references missing audio asset"; Tonality
// or Theory from key inference; the faults of assign_note_targets; Cancelled
// or Analysis for the pitch points; Project for the clip context; Correction
// for the target curve; Project for the extent; Harmony for voice planning.
[[nodiscard]] std::expected<ClipCorrection, EngineFault> build_clip_correction(
    const Project& project, const Track& track, const Clip& clip, const std::shared_ptr<const AnalysisResult>& analysis,
    const WaveformOverview* overview, const concurrency::CancelToken& token);

// The automatic target of every note, in note order (see
// automatic_note_targets, whose faults it returns): the project's `rules`,
// else the major or minor scale of `key`, else none; empty without rules
// and regions.
[[nodiscard]] std::expected<std::vector<NoteTarget>, EngineFault> assign_note_targets(
    const pitch::NoteSequence& notes, const tonality::KeyEstimate& key,
    const std::optional<harmony::TargetRules>& rules, std::span<const harmony::TargetRegion> regions,
    double concert_pitch_hz);

// The source spans of analysis notes that the clip's own notes no longer
// cover, parts of 440 frames or more, in analysis note order. Empty when the
// clip has no notes of its own.
std::vector<pitch::FrameRange> removed_note_regions(const std::optional<pitch::NoteSequence>& own,
                                                    std::span<const pitch::Note> analysis);

// A contour of at most about 1400 of `points` (every d-th with d = count /
// 1400, and the last) on the project clock. Points inside `removed` (ordered
// spans) are unvoiced; an unmappable point or a cut in the time map adds an
// unvoiced gap record just after the point before it.
std::vector<ContourPoint> build_pitch_contour(std::span<const pitch::PitchPoint> points,
                                              std::span<const pitch::FrameRange> removed,
                                              const ProjectClockPlacement& placement, double concert_pitch_hz);

// One view per harmony voice of the clip, planned from `notes` and the
// source-time `contour`. Error: Harmony from voice planning (cancellation too).
[[nodiscard]] std::expected<std::vector<VoiceView>, EngineFault> build_voice_views(
    const Clip& clip, const pitch::NoteSequence& notes, const pitch::PitchCurve& contour,
    const ProjectClockPlacement& placement, double concert_pitch_hz, const concurrency::CancelToken& token);

// The clip's saved reference matches of notes among `notes` that have a
// reference pitch and a span on the project clock; empty without an alignment.
std::vector<ReferenceSegment> build_reference_view(const Clip& clip, std::span<const pitch::Note> notes,
                                                   const ProjectClockPlacement& placement, double concert_pitch_hz);

// The inner markers of `map` (not the first or the last) in seconds; empty
// for two markers or fewer or an asset rate of 0.
std::vector<WarpMarkerView> warp_marker_views(const resample::TimeMap& map, std::uint32_t asset_rate,
                                              double clip_start_seconds);

}  // namespace engine
