#pragma once
// What differs between two revisions of a project: the changed assets,
// analyses, tracks and clips, three flags, and the ranges of the new
// project's render clock whose audio renders differently now, each widened by
// the context that synthesis, fades and formant processing read around it.
// Where a change cannot be narrowed down, the clip's whole extent is marked.
// All functions are pure. [any-thread on states nobody changes]

#include <cstdint>
#include <expected>
#include <set>
#include <span>
#include <vector>

#include "engine/model/project.hpp"
#include "engine/model/session_error.hpp"
#include "pcm/frame_range.hpp"

namespace engine {

struct ProjectChangeSet {
    // Frames at the new render rate; ascending, no two overlapping or touching.
    std::vector<pcm::FrameRange> render_spans{};
    std::set<AssetId> changed_assets{};    // added, removed or different
    std::set<AssetId> changed_analyses{};  // added, removed or another record
    std::set<TrackId> changed_tracks{};    // added, removed or different
    std::set<ClipId> changed_clips{};      // added, removed from a track or different
    bool name_changed = false;
    bool settings_changed = false;  // render, export, correction, tuning or formant settings
    bool render_rate_changed = false;

    friend bool operator==(const ProjectChangeSet&, const ProjectChangeSet&) = default;
};

// Both states must hold a project. Records compare with their own equality
// (a NaN anywhere counts as a change); two analyses are the same only when
// both states share the very record. Errors: Missing with the asset's
// identifier when a changed clip refers to an asset the new project lacks;
// Invalid with the message of a failed rate conversion or formant geometry;
// the errors of compute_clip_extent.
[[nodiscard]] std::expected<ProjectChangeSet, SessionError> diff_project_states(const RevisionState& old_state,
                                                                                const RevisionState& new_state);

// ---- steps of the diff ----------------------------------------------------------

// The render ranges being built. Ranges at a clip's asset rate wait in
// `native` until the clip is done, then are converted to the render rate in
// one pass; `whole_clip` asks for the clip's whole extent instead, set when a
// range cannot be placed.
struct RenderSpanList {
    std::vector<pcm::FrameRange> spans;   // render clock
    std::vector<pcm::FrameRange> native;  // the clip's render frames at its asset's rate
    bool whole_clip = false;
};

// The clip's extent on the render clock; nothing when the project lacks its asset.
[[nodiscard]] std::expected<void, SessionError> add_clip_extent_span(RenderSpanList& list, const Project& project,
                                                                     const Clip& clip);

// [start, end) of the clip's render frames, widened by 5 ms each side within
// the clip's render length. Error: Missing when the project lacks the asset.
[[nodiscard]] std::expected<void, SessionError> add_fade_context_span(RenderSpanList& list, const Project& project,
                                                                      const Clip& clip, std::uint64_t render_start,
                                                                      std::uint64_t render_end);

// What a note-level change reads around it: the new project and clip, the
// voiced spans of the asset's analysis and whether formant processing runs.
struct NoteSpanContext {
    const Project& project;
    const Clip& clip;
    std::span<const pcm::FrameRange> voiced;
    bool formant = false;
};

// Source range [start, end) widened by 20 ms, the voiced spans it touches and
// the synthesis context, mapped through the clip's time map. Errors: Missing
// when the project lacks the asset; Invalid with the formant error's message.
[[nodiscard]] std::expected<void, SessionError> add_note_span(RenderSpanList& list, const NoteSpanContext& context,
                                                              std::uint64_t source_start, std::uint64_t source_end);

// Queues the clip's render frames [start, end) at the asset's rate. Error:
// Invalid with the conversion's message when the rates cannot be converted.
[[nodiscard]] std::expected<void, SessionError> add_native_span(RenderSpanList& list, const Project& project,
                                                                const Clip& clip, const AudioAsset& asset,
                                                                std::uint64_t render_start, std::uint64_t render_end);

// Converts the queued ranges to the render rate, shifts them by the clip's
// position and moves them to `spans`; one that overflows or comes out empty
// sets `whole_clip`. Errors: Invalid with the conversion's message.
[[nodiscard]] std::expected<void, SessionError> place_native_spans(RenderSpanList& list, const Project& project,
                                                                   const Clip& clip, const AudioAsset& asset);

// Whether the asset of either clip, or of either clip's sung reference, has a changed analysis.
bool clip_uses_changed_analysis(const Clip* old_clip, const Clip* new_clip, const std::set<AssetId>& changed_analyses);

// Each maximal run of voiced frames, from its first frame's source position
// to the next frame's (the track's source frames after the last frame); a
// run that would end before it starts is left out.
std::vector<pcm::FrameRange> voiced_spans(const pitch::PitchTrack& track);

}  // namespace engine
