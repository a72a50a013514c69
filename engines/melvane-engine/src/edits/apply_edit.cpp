/*
 * Applies single edit operations to a working copy of a project and reports failures as
 * SessionError values. apply_edit dispatches on the operation's type to an EditApplier overload,
 * which looks up its track or clip by id on the read-only project and only then asks for mutable
 * access. Operations on time maps and notes pass on to helpers and translate or return their
 * errors. The remaining functions carry note edits over to a new set of notes, trimming drawn
 * curves to the new note ranges.
 */
#include "engine/edits/apply_edit.hpp"

#include <algorithm>
#include <utility>

#include "edit_support.hpp"
#include "engine/edits/note_edits.hpp"
#include "engine/model/project_lookup.hpp"

namespace engine {

namespace {

using edits_detail::invalid;
using edits_detail::materialise_notes;
using edits_detail::missing;
using edits_detail::missing_analysis;
using Result = std::expected<void, SessionError>;

// Carries the time map's own message into a session error, so the overloads below all report such
// failures alike.
std::unexpected<SessionError> time_map_failure(const resample::StretchError& error) {
    return invalid(resample::message(error));
}

// Returns the end iterator when no item matches. Constness follows the container, so a const list
// gives an iterator that cannot modify it.
template <class Items, class Key>
auto find_by_id(Items& items, Key key) {
    return std::find_if(items.begin(), items.end(), [key](const auto& item) { return item.id == key; });
}

// Applies one edit; the visit holds the working copy.
class EditApplier {
public:
    explicit EditApplier(WorkingCopy& copy) : copy_(copy) {}

    // The overloads take their operation by non-const reference so they can move its contents into
    // the project. An operation is therefore spent once applied.
    Result operator()(edit::SetProjectName& e) {
        project().name = std::move(e.name);
        return {};
    }
    Result operator()(edit::AddTrack& e) {
        project().tracks.push_back(std::move(e.track));
        return {};
    }
    Result operator()(edit::RemoveTrack& e) {
        const auto index = find_track_index(copy_.project(), e.track);
        if (!index) return std::unexpected(index.error());
        auto& tracks = project().tracks;
        tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(*index));
        return {};
    }
    Result operator()(edit::DuplicateTrack& e) {
        const auto index = find_track_index(copy_.project(), e.source);
        if (!index) return std::unexpected(index.error());
        // Copied in full before project() is called, so nothing depends on the shared project once
        // the mutable one is requested.
        Track clone = copy_.project().tracks[*index];
        clone.id = e.new_id;
        clone.name = std::move(e.name);
        // Clips are looked up by id across the whole project, so the copies need ids of their own;
        // otherwise a later edit could reach the wrong clip.
        for (Clip& clip : clone.clips) clip.id = new_clip_id();
        project().tracks.push_back(std::move(clone));
        return {};
    }
    Result operator()(edit::RenameTrack& e) {
        auto track = track_mut(e.track);
        if (!track) return std::unexpected(track.error());
        (*track)->name = std::move(e.name);
        return {};
    }
    Result operator()(edit::SetTrackMix& e) {
        auto track = track_mut(e.track);
        if (!track) return std::unexpected(track.error());
        Track& t = **track;
        t.gain_db = e.gain_db;
        t.pan = e.pan;
        t.mute = e.mute;
        t.solo = e.solo;
        return {};
    }
    Result operator()(edit::AddClip& e) {
        auto track = track_mut(e.track);
        if (!track) return std::unexpected(track.error());
        (*track)->clips.push_back(std::move(e.clip));
        return {};
    }
    Result operator()(edit::RemoveClip& e) {
        const auto at = find_clip_position(copy_.project(), e.clip);
        if (!at) return std::unexpected(at.error());
        auto& clips = project().tracks[at->track].clips;
        clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(at->clip));
        return {};
    }
    Result operator()(edit::DuplicateClip& e) {
        // The source may sit on any track; e.track names only where the copy goes.
        const Clip* source = find_clip_by_id(copy_.project(), e.source);
        if (source == nullptr) return missing("clip " + format_id_debug(e.source));
        const auto index = find_track_index(copy_.project(), e.track);
        if (!index) return std::unexpected(index.error());
        // The pointer refers to the shared project, so the clip is copied out before project()
        // asks for a mutable one.
        Clip clone = *source;
        clone.id = e.new_id;
        clone.position = e.position;
        project().tracks[*index].clips.push_back(std::move(clone));
        return {};
    }
    Result operator()(edit::MoveClip& e) {
        // Both lookups come before any change, so an unknown track or clip leaves the project as
        // it was.
        const auto target = find_track_index(copy_.project(), e.track);
        if (!target) return std::unexpected(target.error());
        const auto at = find_clip_position(copy_.project(), e.clip);
        if (!at) return std::unexpected(at.error());
        auto& tracks = project().tracks;
        auto& from = tracks[at->track].clips;
        // On the same track only the position changes and the clip keeps its place in the list.
        // The code below would instead move it to the end.
        if (at->track == *target) {
            from[at->clip].position = e.position;
            return {};
        }
        // The clip is moved out before its slot is erased. The two lists differ here, so appending
        // to the target cannot disturb the source list.
        Clip clip = std::move(from[at->clip]);
        from.erase(from.begin() + static_cast<std::ptrdiff_t>(at->clip));
        clip.position = e.position;
        tracks[*target].clips.push_back(std::move(clip));
        return {};
    }
    Result operator()(edit::RenameClip& e) {
        auto clip = clip_mut(e.clip);
        if (!clip) return std::unexpected(clip.error());
        (*clip)->name = std::move(e.name);
        return {};
    }
    Result operator()(edit::RemoveAsset& e) {
        const auto& assets = copy_.project().assets;
        const auto it = find_by_id(assets, e.asset);
        if (it == assets.end()) return missing(format_id_hyphenated(e.asset));
        // Carried over as an index because project() may hand out a different copy, in which an
        // iterator from the shared list would be invalid.
        const auto index = it - assets.begin();
        auto& owned = project().assets;
        owned.erase(owned.begin() + index);
        // The stored analysis goes with its asset, so none is left for an id that no longer
        // exists.
        copy_.analyses_mut().erase(e.asset);
        return {};
    }
    Result operator()(edit::SetRenderSettings& e) {
        project().render_settings = std::move(e.render);
        return {};
    }
    Result operator()(edit::SetExportSettings& e) {
        project().export_settings = std::move(e.export_settings);
        return {};
    }
    Result operator()(edit::SetTimeMap& e) {
        auto clip = clip_mut(e.clip);
        if (!clip) return std::unexpected(clip.error());
        // The new map is built completely before it is assigned, so rejected markers leave the
        // clip's current map in place.
        auto map = resample::time_map_from_markers(std::move(e.markers));
        if (!map) return time_map_failure(map.error());
        (*clip)->time_map = std::move(*map);
        return {};
    }
    Result operator()(edit::InsertWarpMarker& e) {
        auto clip = clip_mut(e.clip);
        if (!clip) return std::unexpected(clip.error());
        // Unlike SetTimeMap, the marker operations from here on work directly on the clip's map.
        const auto done = resample::insert_warp_marker((*clip)->time_map, e.source, e.render);
        if (!done) return time_map_failure(done.error());
        return {};
    }
    Result operator()(edit::MoveWarpMarker& e) {
        auto clip = clip_mut(e.clip);
        if (!clip) return std::unexpected(clip.error());
        const auto done = resample::move_warp_marker((*clip)->time_map, marker_index(e.index), e.source, e.render);
        if (!done) return time_map_failure(done.error());
        return {};
    }
    Result operator()(edit::RemoveWarpMarker& e) {
        auto clip = clip_mut(e.clip);
        if (!clip) return std::unexpected(clip.error());
        const auto done = resample::remove_warp_marker((*clip)->time_map, marker_index(e.index));
        if (!done) return time_map_failure(done.error());
        return {};
    }
    Result operator()(edit::RippleWarpMarker& e) {
        auto clip = clip_mut(e.clip);
        if (!clip) return std::unexpected(clip.error());
        const auto done = resample::shift_warp_markers((*clip)->time_map, marker_index(e.index), e.render);
        if (!done) return time_map_failure(done.error());
        return {};
    }
    Result operator()(edit::RetimeNote& e) {
        auto clip = clip_mut(e.clip);
        if (!clip) return std::unexpected(clip.error());
        // The analysis pointer may be null when the asset has none; it is passed on as it is, and
        // the helper's result becomes this edit's result.
        return retime_note(**clip, copy_.analysis((*clip)->asset), e.note, e.start, e.end, e.ripple);
    }
    Result operator()(edit::SetProjectCorrection& e) {
        project().correction = std::move(e.correction);
        return {};
    }
    Result operator()(edit::SetTuning& e) {
        project().tuning = std::move(e.tuning);
        return {};
    }
    Result operator()(edit::SetTargetRegions& e) {
        auto clip = clip_mut(e.clip);
        if (!clip) return std::unexpected(clip.error());
        (*clip)->target_regions = std::move(e.regions);
        return {};
    }
    Result operator()(edit::SetVoices& e) {
        auto clip = clip_mut(e.clip);
        if (!clip) return std::unexpected(clip.error());
        (*clip)->voices = std::move(e.voices);
        return {};
    }
    Result operator()(edit::SetReference& e) {
        auto found = clip_mut(e.clip);
        if (!found) return std::unexpected(found.error());
        Clip& clip = **found;
        // Only a reference with manual entries needs this, and it runs before the reference is
        // stored.
        if (e.reference && !e.reference->manual.empty()) materialise_notes(clip, copy_.analysis(clip.asset));
        // An alignment belongs to the reference it was computed for. Setting an equal reference
        // keeps it, while any change drops it. The comparison must come before the move below,
        // which replaces the old reference.
        if (!references_equal(clip.reference, e.reference)) clip.reference_alignment.reset();
        clip.reference = std::move(e.reference);
        return {};
    }
    Result operator()(edit::SetTrackCorrection& e) {
        auto track = track_mut(e.track);
        if (!track) return std::unexpected(track.error());
        (*track)->correction = std::move(e.correction);
        return {};
    }
    Result operator()(edit::SetTrackVocalPlugin& e) {
        auto track = track_mut(e.track);
        if (!track) return std::unexpected(track.error());
        (*track)->vocal_plugin = std::move(e.slot);
        return {};
    }
    Result operator()(edit::SetNoteEdit& e) {
        auto found = clip_mut(e.clip);
        if (!found) return std::unexpected(found.error());
        Clip& clip = **found;
        materialise_notes(clip, copy_.analysis(clip.asset));
        // Replaces the edit with this id or appends a new one, so repeated calls for a note do not
        // pile up entries.
        const auto it = find_by_id(clip.note_edits, e.edit.id);
        if (it != clip.note_edits.end()) {
            *it = std::move(e.edit);
        } else {
            clip.note_edits.push_back(std::move(e.edit));
        }
        return {};
    }
    Result operator()(edit::RemoveNoteEdit& e) {
        auto found = clip_mut(e.clip);
        if (!found) return std::unexpected(found.error());
        auto& edits = (*found)->note_edits;
        const auto it = find_by_id(edits, e.note);
        // Removing an edit that is not there is an error, whereas SetNoteEdit accepts both cases.
        if (it == edits.end()) return missing("note edit " + e.note.debug_text());
        edits.erase(it);
        return {};
    }
    Result operator()(edit::SetSelections& e) {
        auto clip = clip_mut(e.clip);
        if (!clip) return std::unexpected(clip.error());
        (*clip)->selections = std::move(e.selections);
        return {};
    }
    Result operator()(edit::SetProjectFormant& e) {
        project().formant = std::move(e.formant);
        return {};
    }
    Result operator()(edit::SetNoteFormant& e) {
        auto found = clip_mut(e.clip);
        if (!found) return std::unexpected(found.error());
        Clip& clip = **found;
        materialise_notes(clip, copy_.analysis(clip.asset));
        auto& formants = clip.note_formants;
        // These entries name their note in the field `note` rather than `id`, so find_by_id does
        // not fit.
        const auto it =
            std::find_if(formants.begin(), formants.end(), [&](const NoteFormant& f) { return f.note == e.note; });
        if (it != formants.end()) {
            it->settings = std::move(e.settings);
        } else {
            formants.push_back({e.note, std::move(e.settings)});
        }
        return {};
    }
    Result operator()(edit::RemoveNoteFormant& e) {
        auto found = clip_mut(e.clip);
        if (!found) return std::unexpected(found.error());
        auto& formants = (*found)->note_formants;
        const auto it =
            std::find_if(formants.begin(), formants.end(), [&](const NoteFormant& f) { return f.note == e.note; });
        if (it == formants.end()) return missing("note formant " + e.note.debug_text());
        formants.erase(it);
        return {};
    }
    Result operator()(edit::EditNotes& e) {
        auto clip = clip_mut(e.clip);
        if (!clip) return std::unexpected(clip.error());
        const AnalysisResult* analysis = copy_.analysis((*clip)->asset);
        // Note operations need the analysis itself, so its absence is reported here rather than
        // passed on as null.
        if (analysis == nullptr) return missing_analysis((*clip)->asset);
        return apply_note_op(**clip, *analysis, e.operation);
    }

private:
    Project& project() { return copy_.project_mut(); }

    // Looked up on the shared project so that a failed lookup clones nothing.
    std::expected<Track*, SessionError> track_mut(TrackId id) {
        const auto index = find_track_index(copy_.project(), id);
        if (!index) return std::unexpected(index.error());
        // The pointer refers into the project's track list, so it must not be kept across a change
        // to that list. The same holds for clip_mut and the clip list.
        return &project().tracks[*index];
    }
    std::expected<Clip*, SessionError> clip_mut(ClipId id) {
        const auto at = find_clip_position(copy_.project(), id);
        if (!at) return std::unexpected(at.error());
        return &project().tracks[at->track].clips[at->clip];
    }

    // Indices past the address range are out of range for every map.
    static std::size_t marker_index(std::uint64_t index) {
        // Where size_t has 32 bits, a plain cast would turn 2^32 into 0 and pick the first marker.
        // The largest value is passed instead, so the map sees an index out of range.
        return index > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(index);
    }

    // Borrowed, not owned: the working copy must outlive the applier, which apply_edit ensures by
    // creating one per call.
    WorkingCopy& copy_;
};

// Value of a drawn curve at `position`: held before the first and after the
// last point, linear between points. A linear search: curves inside a batch
// are not yet checked for order, and an unordered one must not read past it.
float curve_value_at(std::span<const pitch::DrawnPoint> curve, std::uint64_t position) {
    // The curve must not be empty; trim_drawn_points returns early in that case.
    if (position <= curve.front().position) return curve.front().offset_cents;
    if (position >= curve.back().position) return curve.back().offset_cents;
    // A match is certain, because the last point was just shown to lie after `position`. Points
    // skipped on the way are at or before it, so the gap to the previous point is above zero even
    // in an unordered curve.
    const auto next = std::find_if(curve.begin() + 1, curve.end(),
                                   [position](const pitch::DrawnPoint& point) { return point.position > position; });
    const auto& b = *next;
    const auto& a = *(next - 1);
    // Points at 100 with 0 cents and 200 with 50 cents give a share of 0.5 at position 150, and so
    // 25 cents.
    const double share = static_cast<double>(position - a.position) / static_cast<double>(b.position - a.position);
    return static_cast<float>(a.offset_cents + (static_cast<double>(b.offset_cents) - a.offset_cents) * share);
}

}  // namespace

// Takes the operation by value because the overloads move out of it; a caller that still needs its
// own must pass a copy.
Result apply_edit(WorkingCopy& copy, EditOp edit) {
    EditApplier applier(copy);
    return std::visit(applier, edit);
}

bool references_equal(const std::optional<ReferenceTrack>& a, const std::optional<ReferenceTrack>& b) {
    // The record's equality already compares paths by component and floats
    // by IEEE value.
    return a == b;
}

// Switches a clip to new notes if each edited note still exists in them, matched by id. It checks
// everything first and changes the clip afterwards, so an error leaves the clip untouched.
Result keep_edits_over_reanalysis(Clip& clip, const pitch::NoteSequence& analysis_notes,
                                  const pitch::NoteSequence& new_notes) {
    const pitch::NoteSequence& base = clip.notes ? *clip.notes : analysis_notes;
    // With equal notes nothing is stored, so a clip without its own notes stays that way.
    if (base == new_notes) return {};
    std::vector<const pitch::Note*> edited;
    edited.reserve(clip.note_edits.size());
    for (const pitch::NoteEdit& edit : clip.note_edits) {
        const auto it = std::find_if(new_notes.notes.begin(), new_notes.notes.end(),
                                     [&](const pitch::Note& note) { return note.id == edit.id; });
        if (it == new_notes.notes.end()) return invalid("reanalysis would remove edited note " + edit.id.debug_text());
        // Kept in step with note_edits, so edited[i] is the new note for edit i in the second
        // loop. The pointers refer into new_notes.
        edited.push_back(&*it);
    }
    for (std::size_t i = 0; i < clip.note_edits.size(); ++i) {
        auto& curve = clip.note_edits[i].curve;
        const pitch::FrameRange range = edited[i]->range;
        // Looks only at the first and last points, and the end is exclusive: for a range of 1000
        // to 2000, a last point at 2000 triggers a trim.
        if (!curve.empty() && (curve.front().position < range.start || curve.back().position >= range.end)) {
            // The trimmed points are built in a separate vector, so the old curve stays readable
            // until this assignment.
            curve = trim_drawn_points(curve, range.start, range.end);
        }
    }
    clip.notes = new_notes;
    return {};
}

// Cuts a curve to the frames from start up to, but not including, end, and adds a point at either
// edge that lacks one so the shape inside is kept. Points at 50 with 0 cents and 150 with 100
// cents, cut to 100 to 200, become 100 with 50, 150 with 100 and 199 with 100.
std::vector<pitch::DrawnPoint> trim_drawn_points(std::span<const pitch::DrawnPoint> curve, std::uint64_t start,
                                                 std::uint64_t end) {
    if (curve.empty() || end <= start) return {};
    std::vector<pitch::DrawnPoint> kept;
    // Leaves room for the two edge points that may be added.
    kept.reserve(curve.size() + 2);
    for (const auto& point : curve) {
        if (point.position >= start && point.position < end) kept.push_back(point);
    }
    if (kept.empty() || kept.front().position != start) {
        // Edge values are read from the full curve, not the kept points, because the points
        // outside the range still shape the slope at the edge. This also covers a range with no
        // points in it.
        kept.insert(kept.begin(), pitch::DrawnPoint{start, curve_value_at(curve, start)});
    }
    // kept has at least the start point by now, so back() is valid. In a range of one frame that
    // point is also the last, and no second one is added.
    if (kept.back().position != end - 1) kept.push_back({end - 1, curve_value_at(curve, end - 1)});
    return kept;
}

}  // namespace engine
