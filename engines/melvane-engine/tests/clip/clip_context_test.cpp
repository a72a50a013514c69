/*
 * Checks how a clip's reference alignment becomes note edits and how those edits are taken out
 * again. A match yields a target frequency, find_reference_match() pairs notes with matches by
 * start frame, effective_note_edits() fills the gaps in the user's edits, and
 * drop_reference_driven_edits() undoes that. The last tests resolve a clip within a whole project
 * and compare reference paths. Most cases share one fixture, matched_clip(), whose note and match
 * describe the same frames, so a case changes one thing and shows whether the reference still
 * drives the note.
 */
#include "engine/clip/clip_context.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "../model/project_fixtures.hpp"

namespace engine {
namespace {

using pitch::MatchStatus;
using pitch::NoteEdit;
using pitch::OctavePolicy;
using pitch::Target;

pitch::ReferenceMatch match_of(MatchStatus status, float recording_hz, std::optional<float> reference_hz,
                               std::optional<std::int16_t> octave_shift = std::nullopt) {
    pitch::ReferenceMatch match;
    // The id and span are the ones matched_clip() gives its note. Tests that change either break
    // the pairing on purpose.
    match.recording = {{1}, {100, 200}, recording_hz, 0.9f};
    if (reference_hz) match.reference = pitch::MelodyObservation{{7}, {90, 210}, *reference_hz, 1.0f};
    match.status = status;
    match.octave_shift = octave_shift;
    return match;
}

pitch::SavedAlignment alignment_of(OctavePolicy octaves, float strength, std::vector<pitch::ReferenceMatch> matches) {
    pitch::SavedAlignment alignment;
    alignment.config.octaves = octaves;
    alignment.config.pitch_strength = strength;
    alignment.matches = std::move(matches);
    return alignment;
}

TEST(ClipContext, ReferenceTargetFrequency) {
    struct Case {
        const char* name;
        OctavePolicy octaves;
        float strength;
        pitch::ReferenceMatch match;
        std::optional<float> expected;
    };
    // Raised by one octave this doubles past the largest float, so there is no target. At the
    // other end, 1e-30 lowered by 127 octaves is about 6e-69, far below the smallest positive
    // float, and that gives no target either.
    const float max = std::numeric_limits<float>::max();
    // The strength works on the pitch ratio, not on the difference in Hz: half way from 200 to 400
    // is 200 * 2^0.5 = 282.84, not 300. When the recording's octave is preserved, the shift is
    // applied to the reference first, so 400 with a shift of -1 becomes 200.
    const Case cases[] = {
        {"half way to the exact reference", OctavePolicy::ExactReference, 0.5f,
         match_of(MatchStatus::Matched, 200.0f, 400.0f), 282.842712f},
        {"a manual match counts", OctavePolicy::ExactReference, 1.0f, match_of(MatchStatus::Manual, 200.0f, 300.0f),
         300.0f},
        {"strength 0 keeps the recording", OctavePolicy::ExactReference, 0.0f,
         match_of(MatchStatus::Matched, 200.0f, 400.0f), 200.0f},
        {"the octave shift is taken back", OctavePolicy::PreserveRecording, 1.0f,
         match_of(MatchStatus::Matched, 200.0f, 400.0f, std::int16_t{-1}), 200.0f},
        {"preserving needs an octave shift", OctavePolicy::PreserveRecording, 1.0f,
         match_of(MatchStatus::Matched, 200.0f, 400.0f), std::nullopt},
        {"low confidence", OctavePolicy::ExactReference, 1.0f, match_of(MatchStatus::LowConfidence, 200.0f, 400.0f),
         std::nullopt},
        {"unmatched", OctavePolicy::ExactReference, 1.0f, match_of(MatchStatus::Unmatched, 200.0f, 400.0f),
         std::nullopt},
        {"manual skip", OctavePolicy::ExactReference, 1.0f, match_of(MatchStatus::ManualSkip, 200.0f, 400.0f),
         std::nullopt},
        {"no reference observation", OctavePolicy::ExactReference, 1.0f,
         match_of(MatchStatus::Matched, 200.0f, std::nullopt), std::nullopt},
        {"beyond the float range", OctavePolicy::PreserveRecording, 1.0f,
         match_of(MatchStatus::Matched, 1.0f, max, std::int16_t{1}), std::nullopt},
        {"rounds to zero", OctavePolicy::PreserveRecording, 1.0f,
         match_of(MatchStatus::Matched, 1e-30f, 1e-30f, std::int16_t{-127}), std::nullopt},
        {"a NaN pitch", OctavePolicy::ExactReference, 1.0f,
         match_of(MatchStatus::Matched, 200.0f, std::numeric_limits<float>::quiet_NaN()), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto alignment = alignment_of(c.octaves, c.strength, {c.match});
        // Both sides are optional floats compared exactly, with no tolerance, so a change in the
        // order or precision of the arithmetic can fail this by one rounding step.
        EXPECT_EQ(reference_target_frequency(alignment, c.match), c.expected);
    }
}

TEST(ClipContext, FindReferenceMatchIsALowerBoundOnTheRecordingStart) {
    std::vector<pitch::ReferenceMatch> matches(3, match_of(MatchStatus::Matched, 200.0f, 400.0f));
    // The search relies on matches in ascending order of recording start.
    matches[0].recording.span = {100, 200};
    matches[1].recording.span = {300, 400};
    matches[2].recording.span = {500, 600};
    struct Case {
        std::uint64_t note_start;
        std::size_t expected;
    };
    // The result is the first match starting at or after the note: 100 finds index 0, 101 moves on
    // to 1. It is only a candidate, as 450 gives the match that starts at 500, and 501 gives 3,
    // the size of the list, so a caller has to check both the index and the span.
    const Case cases[] = {{0, 0}, {100, 0}, {101, 1}, {300, 1}, {450, 2}, {500, 2}, {501, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note_start);
        pitch::Note note;
        note.range = {c.note_start, c.note_start + 10};
        EXPECT_EQ(find_reference_match(matches, note), c.expected);
    }
    EXPECT_EQ(find_reference_match({}, pitch::Note{}), 0u);
}

// A clip with one note (id 1 over [100, 200) at 200 Hz) matched to a reference at 400 Hz.
Clip matched_clip(MatchStatus status, float strength = 0.5f) {
    Clip clip;
    pitch::NoteSequence notes;
    notes.rate = 48000;
    notes.source_frames = 1000;
    pitch::Note note;
    note.id = {1};
    // Same frames as the span in match_of(); the note counts as matched only while the two agree.
    note.range = {100, 200};
    note.center = 200.0f;
    note.confidence = 0.9f;
    notes.notes = {note};
    notes.next_id = 2;
    clip.notes = notes;
    clip.reference_alignment = alignment_of(OctavePolicy::ExactReference, strength, {match_of(status, 200.0f, 400.0f)});
    return clip;
}

NoteEdit edit_of(std::uint64_t note, std::optional<Target> target) {
    NoteEdit edit;
    edit.id = {note};
    edit.target = target;
    return edit;
}

// Builds the edit expected from a full match at strength 0.5. Only unset fields are filled, so a
// target or center already in the edit survives, and each is filled on its own: an edit with a
// bypass target still gains a center of 1.
NoteEdit driven(NoteEdit edit) {
    if (!edit.target) edit.target = Target::tune(282.842712f);
    if (!edit.parameters.center) edit.parameters.center = 1.0f;
    return edit;
}

TEST(ClipContext, EffectiveNoteEdits) {
    struct Case {
        const char* name;
        Clip clip;
        std::vector<NoteEdit> edits;
        std::vector<NoteEdit> expected;
    };
    // Note 5 is not in the clip, so this edit has to come through untouched and in its place.
    NoteEdit other = edit_of(5, Target::keep());
    NoteEdit gained = edit_of(1, std::nullopt);
    gained.gain_db = -3.0f;
    NoteEdit centred = edit_of(1, std::nullopt);
    centred.parameters.center = 0.25f;
    Clip moved = matched_clip(MatchStatus::Matched);
    // The lower bound for a note at 100 still lands on this match, since 101 is not before 100.
    // One frame of difference is enough for the match to be refused.
    moved.reference_alignment->matches[0].recording.span.start = 101;
    Clip unaligned = matched_clip(MatchStatus::Matched);
    unaligned.reference_alignment.reset();
    Clip without_notes = matched_clip(MatchStatus::Matched);
    without_notes.notes.reset();

    // The vectors are compared in order, so the first case also fixes that a new edit is added
    // after the existing ones, while an existing edit is filled in where it stands.
    const Case cases[] = {
        {"a matched note without an edit gains one",
         matched_clip(MatchStatus::Matched),
         {other},
         {other, driven(edit_of(1, std::nullopt))}},
        {"an edit's own values stay", matched_clip(MatchStatus::Matched), {gained, other}, {driven(gained), other}},
        {"a set center stays", matched_clip(MatchStatus::Matched), {centred}, {driven(centred)}},
        {"a bypass target stays",
         matched_clip(MatchStatus::Matched),
         {edit_of(1, Target::bypass())},
         {driven(edit_of(1, Target::bypass()))}},
        {"a tune target stays",
         matched_clip(MatchStatus::Matched),
         {edit_of(1, Target::tune(210.0f))},
         {driven(edit_of(1, Target::tune(210.0f)))}},
        {"low confidence changes nothing", matched_clip(MatchStatus::LowConfidence), {gained}, {gained}},
        {"unmatched changes nothing", matched_clip(MatchStatus::Unmatched), {gained}, {gained}},
        {"a match that does not mirror the note", moved, {gained}, {gained}},
        {"pitch strength 0", matched_clip(MatchStatus::Matched, 0.0f), {gained}, {gained}},
        {"no alignment", unaligned, {gained}, {gained}},
        {"no clip notes", without_notes, {gained}, {gained}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(effective_note_edits(c.clip.reference_alignment, c.clip.notes, c.edits), c.expected);
    }
}

TEST(ClipContext, DropReferenceDrivenEdits) {
    struct Case {
        const char* name;
        float strength;
        std::vector<NoteEdit> edits;
        std::vector<NoteEdit> expected;
    };
    // Nothing but a target and a center, so nothing is left once both are taken out and the whole
    // edit goes. The edits below each carry one more value, which has to survive with the edit
    // around it.
    const NoteEdit target_only = driven(edit_of(1, std::nullopt));
    NoteEdit gained = driven(edit_of(1, std::nullopt));
    gained.gain_db = -3.0f;
    NoteEdit gained_left = edit_of(1, std::nullopt);
    gained_left.gain_db = -3.0f;
    NoteEdit retuned = driven(edit_of(1, std::nullopt));
    retuned.parameters.retune_ms = 20.0f;
    NoteEdit retuned_left = edit_of(1, std::nullopt);
    retuned_left.parameters.retune_ms = 20.0f;
    NoteEdit drawn = driven(edit_of(1, std::nullopt));
    drawn.curve = {{150, 10.0f}};
    NoteEdit drawn_left = edit_of(1, std::nullopt);
    drawn_left.curve = {{150, 10.0f}};
    // driven() adds a center here as well, and the expected result keeps it: a bypass edit is left
    // whole, not stripped of its center.
    const NoteEdit bypass = driven(edit_of(1, Target::bypass()));
    // It has the same target and center as target_only, but the alignment has no match for note 5,
    // so it stays.
    const NoteEdit other = driven(edit_of(5, std::nullopt));

    const Case cases[] = {
        {"a target and center only is removed", 0.5f, {other, target_only, other}, {other, other}},
        {"a gain keeps the edit", 0.5f, {gained}, {gained_left}},
        {"another parameter keeps the edit", 0.5f, {retuned}, {retuned_left}},
        {"a drawn curve keeps the edit", 0.5f, {drawn}, {drawn_left}},
        {"bypass stays", 0.5f, {bypass}, {bypass}},
        {"pitch strength 0 changes nothing", 0.0f, {target_only}, {target_only}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Clip clip = matched_clip(MatchStatus::Matched, c.strength);
        // The function changes the vector in place and the cases are const, so it works on a copy.
        std::vector<NoteEdit> edits = c.edits;
        drop_reference_driven_edits(edits, *clip.reference_alignment);
        EXPECT_EQ(edits, c.expected);
    }
}

// The round trip holds for an edit without a target or center of its own: the gain of -3 dB goes
// in, 282.84 Hz and center 1 are added, and both are removed again.
TEST(ClipContext, DropAfterEffectiveEditsRestoresTheUserEdits) {
    NoteEdit gained = edit_of(1, std::nullopt);
    gained.gain_db = -3.0f;
    const Clip clip = matched_clip(MatchStatus::Matched);
    std::vector<NoteEdit> edits = effective_note_edits(clip.reference_alignment, clip.notes, std::vector{gained});
    drop_reference_driven_edits(edits, *clip.reference_alignment);
    EXPECT_EQ(edits, std::vector{gained});
}

TEST(ClipContext, ResolvesTheClipOnItsTrack) {
    Project project = testing::full_project();
    const Track& lead = project.tracks[0];
    const Clip& clip = lead.clips[0];

    const auto context = resolve_clip_context(project, lead.id, clip.id);
    ASSERT_TRUE(context.has_value()) << context.error().message();
    EXPECT_EQ(context->global, project.correction);
    EXPECT_EQ(context->track, lead.correction);
    EXPECT_EQ(context->selections, clip.selections);
    // The expected edits come from the same function, so this checks that the clip's own
    // alignment, notes and edits are passed on, not how they are combined.
    EXPECT_EQ(context->notes, effective_note_edits(clip.reference_alignment, clip.notes, clip.note_edits));

    struct Case {
        const char* name;
        TrackId track;
        ClipId clip;
        std::string expected;
    };
    const TrackId unknown_track{testing::uuid("7a7a7a7a-0000-4000-8000-0000000000ff")};
    // The second clip does exist in the project, but on tracks[1]. The clip is looked up only
    // within the given track, and the error names the clip because the track was found.
    const Case cases[] = {
        {"unknown track", unknown_track, clip.id,
         "project object does not exist: track TrackId(7a7a7a7a-0000-4000-8000-0000000000ff)"},
        {"a clip of another track", lead.id, project.tracks[1].clips[0].id,
         "project object does not exist: clip ClipId(c0c0c0c0-0000-4000-8000-000000000002)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto missing = resolve_clip_context(project, c.track, c.clip);
        ASSERT_FALSE(missing.has_value());
        ASSERT_TRUE(std::holds_alternative<SessionError::Missing>(missing.error().value));
        EXPECT_EQ(missing.error().message(), c.expected);
    }
}

TEST(ClipContext, ReferenceUsesPath) {
    // Taken by value, as the project is a temporary that is gone after this line; a reference
    // would dangle.
    const Clip midi = testing::full_project().tracks[0].clips[0];  // "/guides/melody.mid"
    Clip vocal = midi;
    vocal.reference->source.value = ReferenceSource::Vocal{testing::lead_asset().id};
    Clip none = midi;
    none.reference.reset();
    struct Case {
        const char* name;
        // Refers to midi, vocal or none above, which outlive the table.
        const Clip& clip;
        std::filesystem::path path;
        bool expected;
    };
    // The results are those of comparing std::filesystem::path element by element: a doubled
    // separator adds no element, while "." is one and makes the paths differ. Nothing is
    // normalized.
    const Case cases[] = {
        {"the same path", midi, "/guides/melody.mid", true},
        {"a doubled separator", midi, "/guides//melody.mid", true},
        {"another file", midi, "/guides/other.mid", false},
        {"a dot component", midi, "/guides/./melody.mid", false},
        {"a vocal reference", vocal, "/guides/melody.mid", false},
        {"no reference", none, "/guides/melody.mid", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reference_uses_path(c.clip, c.path), c.expected);
    }
}

}  // namespace
}  // namespace engine
