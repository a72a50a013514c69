// Results handed back to the session: analyses, note re-analyses, reference
// matches and a track's plug-in slot; what each commits and what each
// refuses, the refusals leaving the session exactly as it was.

#include "engine/session/session_results.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/model/project_lookup.hpp"
#include "session/session_fixtures.hpp"

namespace engine {
namespace {

using namespace engine::testing;

const ClipId kGuideClip{fixed_uuid("c0c0c0c0-0000-4000-8000-000000000002")};

// Turns a success into text as well, so a refusal test that wrongly succeeds fails with a readable
// difference instead of asking a success for its error.
std::string message_of(const std::expected<CommitOutcome, SessionError>& result) {
    return result ? std::string("success") : result.error().message();
}

// The reference points into the state the session holds now. A commit puts another state in its
// place, so fetch the clip again after each one. The clip must exist, as the lookup is
// dereferenced unchecked.
const Clip& lead_clip(const EditingSession& session) { return *find_clip_by_id(*session.state->project, kClip); }

// A tuned edit has a target and a centre besides its gain. Those two are what a reference match
// takes away from the notes it drives, so edit_of(3, -2, true) should end up equal to edit_of(3,
// -2, false).
pitch::NoteEdit edit_of(std::uint64_t note, float gain_db, bool tuned) {
    pitch::NoteEdit e;
    e.id = {note};
    e.gain_db = gain_db;
    if (tuned) {
        e.target = pitch::Target::tune(233.08f);
        e.parameters.center = 0.5f;
    }
    return e;
}

// Revision 2: a clip of the unanalysed take on the backing track, then an
// edit of note 3 of the lead clip.
EditingSession results_session() {
    EditingSession session = open_session();
    Clip guide = create_clip(session.state->project->assets[1], "Guide", 0);
    // Replaces the clip's own id with a fixed one, so the refusal tables can name this clip.
    guide.id = kGuideClip;
    EXPECT_TRUE(apply_edit_batch(session, batch_of({edit::AddClip{guide, kBacking}})));
    // A note edit also gives the clip notes of its own, which it did not have before. The edited
    // note 3 is what a later re-analysis must not lose.
    EXPECT_TRUE(apply_edit_batch(session, batch_of({edit::SetNoteEdit{edit_of(3, -2.0f, false), kClip}})));
    EXPECT_EQ(session.revision, 2u);
    return session;
}

// The analysis notes with note 2 sung a little higher.
pitch::NoteSequence reanalysed_notes() {
    // Index 1 is the note with id 2. The ids stay the same, so existing edits still find their
    // notes, while the sequence compares unequal to take_notes().
    pitch::NoteSequence notes = take_notes();
    notes.notes[1].center = 230.0f;
    return notes;
}

// ---- analyses -----------------------------------------------------------------

TEST(EditingSession, StoringTheSameAnalysisTwiceGivesOneRevision) {
    // The session opens with the lead take's analysis alone, so the first store adds a record and
    // takes revision 1.
    EditingSession session = open_session();
    const auto first = store_analysis_result(session, session_analysis(kOtherTake));
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->revision, 1u);
    EXPECT_EQ(first->changes.changed_analyses, std::set<AssetId>{kOtherTake});
    // Keeps the shared record itself, so the last check can tell the same object from an equal
    // copy.
    const auto record = session.state->analyses.at(kOtherTake);

    const SessionImage before = image_of(session);
    // session_analysis builds a new object on every call, so the repeat can only be recognised by
    // its value. The expected revision 1 is current, and the outcome reports 1 both before and
    // after.
    const auto again = store_analysis_result(session, session_analysis(kOtherTake), 1);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(again->previous_revision, 1u);
    EXPECT_EQ(again->revision, 1u);
    EXPECT_TRUE(image_of(session) == before);
    EXPECT_EQ(session.state->analyses.at(kOtherTake), record);
}

TEST(EditingSession, StoringADifferentAnalysisReplacesTheHeldOne) {
    EditingSession session = open_session();
    // Holding the old record lets the test show that undo brings back that very object and not one
    // rebuilt from its contents.
    const auto old_record = session.state->analyses.at(kTake);
    AnalysisResult changed = session_analysis(kTake);
    changed.notes = reanalysed_notes();
    const auto outcome = store_analysis_result(session, changed);
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(outcome->revision, 1u);
    // The first check compares pointers and the next one values: a new record is in place, and it
    // holds what was stored.
    EXPECT_NE(session.state->analyses.at(kTake), old_record);
    EXPECT_EQ(*session.state->analyses.at(kTake), changed);
    ASSERT_TRUE(undo_edit(session));
    EXPECT_EQ(session.state->analyses.at(kTake), old_record);
}

TEST(EditingSession, StoringAnAnalysisRefuses) {
    struct Case {
        const char* name;
        AnalysisResult analysis;
        std::optional<std::uint64_t> expected_revision;
        std::string message;
    };
    AnalysisResult unknown = session_analysis();
    unknown.asset = {fixed_uuid("abababab-0000-4000-8000-000000000001")};
    // The asset is in the project and its analysis is otherwise sound, so the borrowed fingerprint
    // is the one thing left to refuse.
    AnalysisResult mismatched = session_analysis(kOtherTake);
    mismatched.fingerprint = kTakePrint;
    AnalysisResult broken = session_analysis(kOtherTake);
    broken.notes.notes[1].range = {7000, 9000};  // overlaps note 1
    // Each case has one thing wrong. The stale one passes a good analysis with expected revision
    // 1, while results_session stands at 2.
    const Case cases[] = {
        {"unknown asset", unknown, std::nullopt, "project object does not exist: abababab-0000-4000-8000-000000000001"},
        {"stale expected revision", session_analysis(kOtherTake), 1,
         "project edit expected revision 1, current revision is 2"},
        {"another file's fingerprint", mismatched, std::nullopt,
         "invalid project: analysis does not match the original audio asset"},
        {"overlapping notes", broken, std::nullopt,
         "invalid project: invalid vocal note input: invalid note, analysis data or identifier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case, so one that wrongly commits cannot spoil the ones after it.
        EditingSession session = results_session();
        const SessionImage before = image_of(session);
        EXPECT_EQ(message_of(store_analysis_result(session, c.analysis, c.expected_revision)), c.message);
        EXPECT_TRUE(image_of(session) == before);
    }
}

// ---- note re-analyses ------------------------------------------------------------

TEST(EditingSession, ANoteAnalysisReplacesTheClipsNotes) {
    // A re-analysis names the session, the revision and the clip it was worked out for. All three
    // fit here, so it is committed as revision 3. Each of them is put wrong in turn in the refusal
    // table below.
    EditingSession session = results_session();
    const auto outcome =
        attach_note_analysis(session, {session.session_id, session.revision, kClip, reanalysed_notes()});
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(outcome->revision, 3u);
    EXPECT_EQ(outcome->changes.changed_clips, std::set<ClipId>{kClip});
    ASSERT_TRUE(lead_clip(session).notes);
    EXPECT_EQ(*lead_clip(session).notes, reanalysed_notes());
    // The gain edit survives because note 3 is also in the new notes.
    EXPECT_EQ(lead_clip(session).note_edits, std::vector{edit_of(3, -2.0f, false)});
    EXPECT_FALSE(session.gesture);
}

TEST(EditingSession, NoteAnalysesThatDoNotFitAreRefused) {
    struct Case {
        const char* name;
        // A function and not a value, because the result has to carry the id and revision of a
        // session that is opened only inside the loop.
        std::function<NoteReanalysis(const EditingSession&)> result;
        std::string message;
    };
    pitch::NoteSequence without_third = take_notes();
    // Drops note 3, the one results_session has edited. Accepting these notes would leave the edit
    // without a note.
    without_third.notes.pop_back();
    const Case cases[] = {
        {"from another session",
         [](const EditingSession& s) {
             // Opens a second session just for its id. The revision and clip are right, so the
             // foreign id is what gets refused.
             return NoteReanalysis{open_session().session_id, s.revision, kClip, {}};
         },
         "invalid project: note analysis belongs to another editing session"},
        {"from an older revision",
         [](const EditingSession& s) {
             return NoteReanalysis{s.session_id, 1, kClip, reanalysed_notes()};
         },
         "project edit expected revision 1, current revision is 2"},
        {"for an unknown clip",
         [](const EditingSession& s) {
             return NoteReanalysis{s.session_id, s.revision, kUnknownClip, reanalysed_notes()};
         },
         "project object does not exist: clip " + format_id_debug(kUnknownClip)},
        {"for a clip of an unanalysed take",
         [](const EditingSession& s) {
             // The guide clip exists, but its take was never analysed, so the refusal names the
             // missing analysis and not the clip.
             return NoteReanalysis{s.session_id, s.revision, kGuideClip, reanalysed_notes()};
         },
         "project object does not exist: analysis for " + format_id_hyphenated(kOtherTake)},
        {"losing an edited note",
         [=](const EditingSession& s) {
             return NoteReanalysis{s.session_id, s.revision, kClip, without_third};
         },
         "invalid project: reanalysis would remove edited note NoteId(3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingSession session = results_session();
        const SessionImage before = image_of(session);
        EXPECT_EQ(message_of(attach_note_analysis(session, c.result(session))), c.message);
        EXPECT_TRUE(image_of(session) == before);
    }
}

// ---- reference matches -----------------------------------------------------------

pitch::AlignmentConfig reference_config() {
    // Used both for the clip's reference and inside the saved alignment, so the two agree on how
    // the match was made.
    pitch::AlignmentConfig config;
    config.mode = pitch::ReferenceMode::PitchAndDuration;
    config.octaves = pitch::OctavePolicy::ExactReference;
    config.pitch_strength = 0.8f;
    return config;
}

ReferenceTrack guide_reference() {
    return ReferenceTrack{{ReferenceSource::Vocal{kOtherTake}}, reference_config(), {}};
}

// Notes 1 and 3 matched to guide notes, note 2 unmatched.
pitch::SavedAlignment guide_alignment_of(const pitch::NoteSequence& notes) {
    pitch::SavedAlignment alignment;
    // The source and reference clocks are both taken from the same notes, since the two takes have
    // the same rate and length. One refusal case sets the source length to 100 and breaks this
    // agreement with the clip.
    alignment.source_rate = notes.rate;
    alignment.source_frames = notes.source_frames;
    alignment.reference_rate = notes.rate;
    alignment.reference_frames = notes.source_frames;
    alignment.config = reference_config();
    for (const pitch::Note& note : notes.notes) {
        pitch::ReferenceMatch match;
        match.recording = pitch::melody_observation(note);
        if (note.id.value != 2) {
            // Guide ids are the recorded ids plus 10, so notes 1 and 3 are matched to 11 and 13.
            // The ranges are the recorded ones, and 233.08 is also the pitch edit_of tunes to.
            match.reference = pitch::MelodyObservation{{note.id.value + 10}, note.range, 233.08f, 1.0f};
            match.status = pitch::MatchStatus::Matched;
            match.confidence = 0.9f;
            match.octave_shift = 0;
        }
        // Added for the unmatched note as well, so the alignment has an entry for every note; note
        // 2 simply carries no reference.
        alignment.matches.push_back(match);
    }
    return alignment;
}

// Stamps the match with the session's id and present revision. Call it after the last commit of
// the setup, or the match is already out of date when it is attached.
GuideAlignment match_for(const EditingSession& session, std::optional<resample::TimeMap> time_map = std::nullopt) {
    return {guide_reference(),   guide_alignment_of(take_notes()),
            std::move(time_map), session.session_id,
            session.revision,    kClip};
}

TEST(EditingSession, AReferenceMatchIsCommittedToItsClip) {
    // Pairs frame 25600 with 30000 and leaves the ends 0 and 51200 in place, so it differs from
    // the identity map while covering the same length.
    const resample::TimeMap warped = resample::time_map_from_markers({{0, 0}, {25600, 30000}, {51200, 51200}}).value();
    const resample::TimeMap identity = resample::identity_time_map(51200);
    struct Case {
        const char* name;
        bool edited;
        bool own_notes;
        std::optional<resample::TimeMap> time_map;
        resample::TimeMap expected_map;
    };
    // The cases show where the clip's notes and time map come from. Without notes of its own the
    // clip takes those of the analysis, and existing notes stay. A match without a time map leaves
    // the clip's identity map in force.
    const Case cases[] = {
        {"a clip without notes takes the analysis notes", false, false, std::nullopt, identity},
        {"edits of driven notes lose their target and centre", true, false, std::nullopt, identity},
        {"a carried time map replaces the clip's", true, false, warped, warped},
        {"the clip's own notes stay", true, true, std::nullopt, identity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingSession session = open_session();
        // All three edits go into one batch and so make one revision. They are tuned alike, and
        // differ in gain and in whether the match drives their note.
        if (c.edited) {
            // Note 1 is driven and left with nothing, note 2 is not driven, note 3 keeps its gain.
            ASSERT_TRUE(apply_edit_batch(session, batch_of({edit::SetNoteEdit{edit_of(3, -2.0f, true), kClip},
                                                            edit::SetNoteEdit{edit_of(1, 0.0f, true), kClip},
                                                            edit::SetNoteEdit{edit_of(2, 0.0f, true), kClip}})));
        }
        if (c.own_notes) {
            ASSERT_TRUE(
                attach_note_analysis(session, {session.session_id, session.revision, kClip, reanalysed_notes()}));
        }
        // Editing a note already gives the clip notes, so they are present in every case with
        // edits, whether or not a re-analysis was attached.
        ASSERT_EQ(lead_clip(session).notes.has_value(), c.edited);
        // Read after the setup because its length varies: 0 for the plain clip, 1 after the edits,
        // 2 when a re-analysis follows them.
        const std::uint64_t revision = session.revision;
        const auto outcome = attach_reference_match(session, match_for(session, c.time_map));
        ASSERT_TRUE(outcome) << outcome.error().message();
        EXPECT_EQ(outcome->revision, revision + 1);

        const Clip& clip = lead_clip(session);
        ASSERT_TRUE(clip.notes);
        // In the last case note 2 stays at 230, although the match was made from the analysis
        // notes: attaching it does not put those in place of the clip's own.
        EXPECT_EQ(*clip.notes, c.own_notes ? reanalysed_notes() : take_notes());
        // The match takes over pitch for notes 1 and 3. Note 3 keeps its -2 dB, and note 1 had 0
        // dB and so has nothing left and is dropped. Note 2 is unmatched and keeps its tuning. The
        // survivors stay in the order in which they were edited, 3 before 2.
        const std::vector<pitch::NoteEdit> edits =
            c.edited ? std::vector{edit_of(3, -2.0f, false), edit_of(2, 0.0f, true)} : std::vector<pitch::NoteEdit>{};
        EXPECT_EQ(clip.note_edits, edits);
        EXPECT_EQ(clip.time_map, c.expected_map);
        EXPECT_EQ(clip.reference, guide_reference());
        EXPECT_EQ(clip.reference_alignment, guide_alignment_of(take_notes()));
    }
}

TEST(EditingSession, ReferenceMatchesThatDoNotFitAreRefused) {
    struct Case {
        const char* name;
        // Alters a match that would otherwise be accepted, so the message can be put down to that
        // one change.
        std::function<void(GuideAlignment&)> change;
        std::string message;
    };
    const Case cases[] = {
        {"from another session", [](GuideAlignment& m) { m.session_id = open_session().session_id; },
         "invalid project: reference match belongs to another editing session"},
        {"from an older revision", [](GuideAlignment& m) { m.revision = 0; },
         "project edit expected revision 0, current revision is 2"},
        {"for an unknown clip", [](GuideAlignment& m) { m.clip_id = kUnknownClip; },
         "project object does not exist: clip " + format_id_debug(kUnknownClip)},
        {"for a clip without notes of an unanalysed take", [](GuideAlignment& m) { m.clip_id = kGuideClip; },
         "project object does not exist: analysis for " + format_id_hyphenated(kOtherTake)},
        {"evidence of another clock", [](GuideAlignment& m) { m.alignment.source_frames = 100; },
         "invalid project: saved reference evidence does not describe this clip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingSession session = results_session();
        // Built from the session under test at revision 2. The case for an older revision then
        // sets it back to 0.
        GuideAlignment match = match_for(session);
        c.change(match);
        const SessionImage before = image_of(session);
        EXPECT_EQ(message_of(attach_reference_match(session, match)), c.message);
        EXPECT_TRUE(image_of(session) == before);
    }
}

// ---- plug-in slots ---------------------------------------------------------------

class FakeHost : public TrackPluginSlots {
public:
    std::map<TrackId, VocalPluginSlot> slots;
    // Mutable because reading a slot is a const call that still has to be logged here.
    mutable std::vector<TrackId> asked;

    // A track without an entry gives nullopt, which stands for a track with no insert. A slot that
    // is found is returned as a copy.
    std::optional<VocalPluginSlot> read_track_plugin_slot(TrackId track) const override {
        asked.push_back(track);
        const auto it = slots.find(track);
        if (it == slots.end()) return std::nullopt;
        return it->second;
    }
};

TEST(EditingSession, StoringATrackPluginSlot) {
    const VocalPluginSlot slot{"sorvint", "5d3b1c2a-0001", "Sorvint", false, "Warm Lead", false, "AAECAwQF"};
    struct Case {
        const char* name;
        std::map<TrackId, VocalPluginSlot> host_slots;
        TrackId track;
        std::uint64_t new_revisions;
    };
    // The third case has a slot in the host for a track that is not in the project. The host is
    // still asked, but there is nowhere to store the answer.
    const Case cases[] = {
        {"the track has no insert", {}, kLead, 0},
        {"a slot for the lead track", {{kLead, slot}}, kLead, 1},
        {"a slot for a track the project lacks", {{kUnknownTrack, slot}}, kUnknownTrack, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingSession session = results_session();
        // Set so that the image shows what happens to the gesture: a call that commits nothing
        // must keep it, and a commit must clear it.
        session.gesture = gesture_key(4);
        FakeHost host;
        host.slots = c.host_slots;
        const SessionImage before = image_of(session);
        // The effect is judged by the session and the host's log alone, so what the call returns
        // plays no part here.
        store_track_plugin_slot(host, session, c.track);
        // Comparing with a list of one track checks both which track was asked for and that it was
        // asked exactly once.
        EXPECT_EQ(host.asked, std::vector{c.track});
        EXPECT_EQ(session.revision, before.revision + c.new_revisions);
        if (c.new_revisions == 0) {
            EXPECT_TRUE(image_of(session) == before);
            continue;
        }
        EXPECT_EQ(session.state->project->tracks[0].vocal_plugin, slot);
        // The image counts the undo entries before the call. results_session leaves two, so a
        // stored slot makes three and can be undone like any edit.
        EXPECT_EQ(session.history.undo_stack.size(), before.undo_identities.size() + 1);
        EXPECT_FALSE(session.gesture);

        // The same slot again changes nothing.
        const SessionImage stored = image_of(session);
        store_track_plugin_slot(host, session, c.track);
        EXPECT_TRUE(image_of(session) == stored);
    }
}

}  // namespace
}  // namespace engine
