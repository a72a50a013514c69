/*
 * Describes project changes as plain values, with no behaviour of their own. A caller wraps one
 * payload in EditOp, and apply_edit takes it by value and changes a working copy, so later edits
 * of a batch see the results of earlier ones. Payloads name their objects by id and hold no
 * pointers into the project. Range and duplicate-id checks wait for the commit, so building or
 * applying a payload doesn't prove its values valid.
 */
#pragma once
// One change of a project: the unit edit batches are built from. The
// alternatives' order is fixed (stored histories and callers rely on the
// index). Each edit owns its payload; applying it moves the payload into the
// project.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/model/project.hpp"

namespace engine {

// The note-sequence operations of an EditNotes edit; ranges are [start, end)
// source frames of the clip's asset.
namespace note_op {

struct Insert {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::optional<float> manual_center;  // Hz; none: derived from the pitch track
};
struct Remove {
    pitch::NoteId note;
};
struct Split {
    std::uint64_t position = 0;
    pitch::NoteId note;
};
// The first note remains and absorbs the second.
struct Merge {
    // Both ids have the same type, so swapping them compiles and changes which note survives.
    pitch::NoteId first;
    pitch::NoteId second;
};
// Moves the note's bounds in the source audio; RetimeNote instead keeps the source span and
// changes when it plays.
struct SetRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    pitch::NoteId note;
};

}  // namespace note_op

struct NoteOp {
    using Insert = note_op::Insert;
    using Remove = note_op::Remove;
    using Split = note_op::Split;
    using Merge = note_op::Merge;
    using SetRange = note_op::SetRange;

    std::variant<Insert, Remove, Split, Merge, SetRange> value;
};

namespace edit {

struct SetProjectName {
    std::string name;
};
struct AddTrack {
    Track track;
};
struct RemoveTrack {
    TrackId track;
};
struct DuplicateTrack {
    std::string name;
    TrackId source;
    TrackId new_id;
};
struct RenameTrack {
    std::string name;
    TrackId track;
};
// Carries the full mix with no "unchanged" marker: to change only the pan, fill in the current
// gain, mute and solo too, or they go in as 0 dB, off and off.
struct SetTrackMix {
    TrackId track;
    float gain_db = 0.0f;
    float pan = 0.0f;
    bool mute = false;
    bool solo = false;
};
struct AddClip {
    Clip clip;
    TrackId track;
};
struct RemoveClip {
    ClipId clip;
};
// Source and new_id are both ClipId, so positional initialisation can swap them unnoticed.
struct DuplicateClip {
    ClipId source;
    TrackId track;
    ClipId new_id;
    std::uint64_t position = 0;  // render-clock frames
};
struct MoveClip {
    ClipId clip;
    TrackId track;
    std::uint64_t position = 0;
};
struct RenameClip {
    std::string name;
    ClipId clip;
};
// A clip still using the asset is caught at commit, not here, so a batch may remove the asset
// before its clips.
struct RemoveAsset {
    AssetId asset;
};
struct SetRenderSettings {
    codec::RenderSettings render;
};
struct SetExportSettings {
    codec::ExportSettings export_settings;
};
struct SetTimeMap {
    std::vector<resample::WarpMarker> markers;
    ClipId clip;
};
struct InsertWarpMarker {
    ClipId clip;
    std::uint64_t source = 0;
    std::uint64_t render = 0;
};
// Three integers in the order source, render, index, whereas RippleWarpMarker puts index before
// render; name the fields when initialising.
struct MoveWarpMarker {
    ClipId clip;
    std::uint64_t source = 0;
    std::uint64_t render = 0;
    std::uint64_t index = 0;
};
// The index refers to the map as earlier edits of the batch left it: once marker 2 is removed, the
// former marker 3 is at 2.
struct RemoveWarpMarker {
    ClipId clip;
    std::uint64_t index = 0;
};
struct RippleWarpMarker {
    ClipId clip;
    std::uint64_t index = 0;
    std::uint64_t render = 0;
};
// start and end are render frames of the clip's timeline.
struct RetimeNote {
    pitch::NoteId note;
    ClipId clip;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool ripple = false;
};
struct SetProjectCorrection {
    pitch::CorrectionParams correction;
};
struct SetTuning {
    TuningSettings tuning;
};
// No edit adds or drops a single region, so the list must include those to keep.
struct SetTargetRegions {
    std::vector<harmony::TargetRegion> regions;
    ClipId clip;
};
struct SetVoices {
    std::vector<pitch::VoiceSpec> voices;
    ClipId clip;
};
struct SetReference {
    std::optional<ReferenceTrack> reference;
    ClipId clip;
};
struct SetTrackCorrection {
    pitch::ParameterPatch correction;
    TrackId track;
};
struct SetTrackVocalPlugin {
    std::optional<VocalPluginSlot> slot;
    TrackId track;
};
struct SetNoteEdit {
    pitch::NoteEdit edit;
    ClipId clip;
};
struct RemoveNoteEdit {
    pitch::NoteId note;
    ClipId clip;
};
struct SetSelections {
    std::vector<pitch::SelectionEdit> selections;
    ClipId clip;
};
struct SetProjectFormant {
    fx::FormantSettings formant;
};
struct SetNoteFormant {
    pitch::NoteId note;
    fx::FormantSettings settings;
    ClipId clip;
};
struct RemoveNoteFormant {
    pitch::NoteId note;
    ClipId clip;
};
// The clip's notes are first materialised from the analysis, and its note edits, formants and
// manual matches are carried along.
struct EditNotes {
    NoteOp operation;
    ClipId clip;
};

}  // namespace edit

using EditOp =
    std::variant<edit::SetProjectName, edit::AddTrack, edit::RemoveTrack, edit::DuplicateTrack, edit::RenameTrack,
                 edit::SetTrackMix, edit::AddClip, edit::RemoveClip, edit::DuplicateClip, edit::MoveClip,
                 edit::RenameClip, edit::RemoveAsset, edit::SetRenderSettings, edit::SetExportSettings,
                 edit::SetTimeMap, edit::InsertWarpMarker, edit::MoveWarpMarker, edit::RemoveWarpMarker,
                 edit::RippleWarpMarker, edit::RetimeNote, edit::SetProjectCorrection, edit::SetTuning,
                 edit::SetTargetRegions, edit::SetVoices, edit::SetReference, edit::SetTrackCorrection,
                 edit::SetTrackVocalPlugin, edit::SetNoteEdit, edit::RemoveNoteEdit, edit::SetSelections,
                 edit::SetProjectFormant, edit::SetNoteFormant, edit::RemoveNoteFormant, edit::EditNotes>;

}  // namespace engine
