/*
 * Finds a clip and gathers the settings that drive its pitch correction, including its note edits
 * with reference-driven values filled in. A note gets such values when find_reference_match
 * locates a match that mirrors it and reference_target_frequency can turn that match into a
 * frequency. drop_reference_driven_edits works the other way, clearing stored values so that the
 * reference can supply them again. A pitch strength of zero switches the reference off on both
 * paths.
 */
#include "engine/clip/clip_context.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "engine/model/project_lookup.hpp"

namespace engine {

namespace {

using pitch::MatchStatus;
using pitch::NoteEdit;
using pitch::ReferenceMatch;
using pitch::SavedAlignment;
using pitch::Target;

// reference_target_frequency narrows a double and relies on isfinite to catch a result beyond
// float range.
static_assert(std::numeric_limits<float>::is_iec559, "a double too large for float must round to infinity");

// Float equality throughout: a NaN mirrors nothing.
bool mirrors(const pitch::MelodyObservation& recording, const pitch::Note& note) {
    return recording.id == note.id && recording.confidence == note.confidence &&
           recording.span.start == note.range.start && recording.span.end == note.range.end &&
           recording.pitch == note.center;
}

}  // namespace

std::expected<ClipContext, SessionError> resolve_clip_context(const Project& project, TrackId track_id,
                                                              ClipId clip_id) {
    const Track* track = find_track(project, track_id);
    if (track == nullptr) {
        return std::unexpected(SessionError{SessionError::Missing{"track " + format_id_debug(track_id)}});
    }
    const auto clip =
        std::find_if(track->clips.begin(), track->clips.end(), [&](const Clip& c) { return c.id == clip_id; });
    if (clip == track->clips.end()) {
        return std::unexpected(SessionError{SessionError::Missing{"clip " + format_id_debug(clip_id)}});
    }
    return build_clip_context(project, *track, *clip);
}

ClipContext build_clip_context(const Project& project, const Track& track, const Clip& clip) {
    ClipContext context;
    context.global = project.correction;
    context.track = track.correction;
    context.notes = effective_note_edits(clip.reference_alignment, clip.notes, clip.note_edits);
    context.selections = clip.selections;
    return context;
}

std::vector<NoteEdit> effective_note_edits(const std::optional<SavedAlignment>& alignment,
                                           const std::optional<pitch::NoteSequence>& notes,
                                           std::span<const NoteEdit> edits) {
    std::vector<NoteEdit> result(edits.begin(), edits.end());
    if (!alignment || !notes || alignment->config.pitch_strength == 0.0f) return result;

    // The first edit of each note; appended edits never share a note with a copy.
    std::map<pitch::NoteId, std::size_t> first_edit;
    // emplace leaves an existing key alone, so with duplicate ids the lowest index wins. Indexes
    // are stored instead of pointers because push_back below may reallocate result.
    for (std::size_t i = 0; i < result.size(); ++i) first_edit.emplace(result[i].id, i);

    for (const pitch::Note& note : notes->notes) {
        const std::size_t index = find_reference_match(alignment->matches, note);
        if (index == alignment->matches.size() || !mirrors(alignment->matches[index].recording, note)) continue;
        const std::optional<float> frequency = reference_target_frequency(*alignment, alignment->matches[index]);
        if (!frequency) continue;
        if (const auto found = first_edit.find(note.id); found != first_edit.end()) {
            NoteEdit& edit = result[found->second];
            // Values already in the edit take precedence. Target and center are tested separately,
            // so an edit with a target but no center still receives a center of 1.
            if (!edit.target) edit.target = Target::tune(*frequency);
            if (!edit.parameters.center) edit.parameters.center = 1.0f;
        } else {
            NoteEdit edit;
            edit.id = note.id;
            edit.target = Target::tune(*frequency);
            edit.parameters.center = 1.0f;
            result.push_back(std::move(edit));
        }
    }
    return result;
}

std::optional<float> reference_target_frequency(const SavedAlignment& alignment, const ReferenceMatch& match) {
    if (!match.reference || (match.status != MatchStatus::Matched && match.status != MatchStatus::Manual)) {
        return std::nullopt;
    }
    const double recording = match.recording.pitch;
    const double ratio = static_cast<double>(match.reference->pitch) / recording;
    double offset_cents = 0.0;
    if (alignment.config.octaves == pitch::OctavePolicy::PreserveRecording) {
        if (!match.octave_shift) return std::nullopt;
        // Makes up for the octave distance between reference and recording. With 440 Hz recorded,
        // 220 Hz in the reference and a shift of 1, the ratio gives -1200 cents, the shift adds
        // 1200, and the result stays at 440 Hz.
        offset_cents = 1200.0 * *match.octave_shift;
    }
    const double strength = alignment.config.pitch_strength;
    // Strength scales the distance in cents: 440 Hz toward 880 Hz at 0.5 moves 600 cents, to about
    // 622.25 Hz. Zero is answered apart, since 0 times an infinite logarithm would be NaN.
    const float frequency =
        strength == 0.0
            ? match.recording.pitch
            : static_cast<float>(recording * std::exp2(strength * (1200.0 * std::log2(ratio) + offset_cents) / 1200.0));
    // The smallest positive float is 2^-149, so this bound rejects zero and negative results but
    // lets subnormal ones through.
    if (!std::isfinite(frequency) || !(static_cast<double>(frequency) > 0x1p-150)) return std::nullopt;
    return frequency;
}

std::size_t find_reference_match(std::span<const ReferenceMatch> matches, const pitch::Note& note) {
    // A lower bound by hand: a file may hold matches out of order, which
    // then gives some index in range (and a match that does not mirror the note).
    std::size_t low = 0;
    std::size_t high = matches.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (matches[middle].recording.span.start < note.range.start) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

void drop_reference_driven_edits(std::vector<NoteEdit>& edits, const SavedAlignment& alignment) {
    if (alignment.config.pitch_strength == 0.0f) return;
    std::set<pitch::NoteId> driven;
    for (const ReferenceMatch& match : alignment.matches) {
        // A note counts as driven when one of its matches yields a frequency; otherwise its edit
        // stays as stored.
        if (reference_target_frequency(alignment, match)) driven.insert(match.recording.id);
    }
    std::vector<NoteEdit> kept;
    kept.reserve(edits.size());
    for (NoteEdit& edit : edits) {
        // A bypass is kept even on a driven note, since clearing it would let effective_note_edits
        // put a tuned target in its place.
        const bool bypass = edit.target && edit.target->kind == Target::Kind::Bypass;
        if (!bypass && driven.contains(edit.id)) {
            edit.target.reset();
            edit.parameters.center.reset();
            // Judged after the two resets, so an edit that held nothing but a target and a center
            // disappears, while one with gain, cents, a curve or other parameters survives.
            const bool empty = edit.manual_cents == 0.0f && edit.gain_db == 0.0f &&
                               edit.parameters == pitch::ParameterPatch{} && edit.curve.empty();
            if (empty) continue;
        }
        kept.push_back(std::move(edit));
    }
    edits = std::move(kept);
}

bool reference_uses_path(const Clip& clip, const std::filesystem::path& path) {
    if (!clip.reference) return false;
    const auto* midi = std::get_if<ReferenceSource::Midi>(&clip.reference->source.value);
    // Paths compare by their text, without looking at the disk, so two spellings of the same
    // location do not match.
    return midi != nullptr && midi->path == path;
}

}  // namespace engine
