/*
 * Runs edit operations through apply_edit on a WorkingCopy and compares the resulting project with
 * one changed by hand. Most checks are table driven: a row holds an edit and either a function
 * that makes the same change on a plain project or the exact error text. The other tests cover
 * what a table row can't show, such as fresh ids, dropped analyses and when the working copy
 * clones. A working copy starts from a shared revision, so the tests also hold on to that revision
 * and check that edits don't reach it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include "edit_fixtures.hpp"
#include "engine/edits/apply_edit.hpp"
#include "engine/model/project_json.hpp"
#include "json/writer.hpp"

namespace engine {
namespace {

using namespace engine::testing;
using resample::WarpMarker;

// Turns a project into text for failure messages, so that a failed comparison shows both sides in
// full instead of just false.
std::string json_of(const Project& project) {
    return json::write_string(json::Style::Pretty, [&](json::Writer& w) { write_project(w, project); }).value();
}

pitch::NoteEdit note_edit(std::uint64_t note, float cents, std::vector<pitch::DrawnPoint> curve = {}) {
    pitch::NoteEdit edit;
    edit.id = {note};
    edit.manual_cents = cents;
    edit.curve = std::move(curve);
    return edit;
}

// The default asset differs from the clip's own take. Calling it twice with the same arguments
// gives equal references, which the case that keeps the alignment relies on.
ReferenceTrack vocal_reference(std::vector<pitch::ManualMatch> manual = {}, AssetId asset = kOtherTake) {
    ReferenceTrack reference;
    reference.source.value = ReferenceSource::Vocal{asset};
    reference.manual = std::move(manual);
    return reference;
}

// Pins the position of each alternative in the EditOp variant. Inserting or reordering a kind
// shifts the index of those after it and fails here; a new kind at the end needs a new row and a
// new count.
TEST(EditOps, AlternativeIndexIsTheKindsNumber) {
    struct Case {
        EditOp op;
        std::size_t number;
    };
    const Case cases[] = {
        {edit::SetProjectName{}, 0},
        {edit::AddTrack{}, 1},
        {edit::RemoveTrack{}, 2},
        {edit::DuplicateTrack{}, 3},
        {edit::RenameTrack{}, 4},
        {edit::SetTrackMix{}, 5},
        {edit::AddClip{}, 6},
        {edit::RemoveClip{}, 7},
        {edit::DuplicateClip{}, 8},
        {edit::MoveClip{}, 9},
        {edit::RenameClip{}, 10},
        {edit::RemoveAsset{}, 11},
        {edit::SetRenderSettings{}, 12},
        {edit::SetExportSettings{}, 13},
        {edit::SetTimeMap{}, 14},
        {edit::InsertWarpMarker{}, 15},
        {edit::MoveWarpMarker{}, 16},
        {edit::RemoveWarpMarker{}, 17},
        {edit::RippleWarpMarker{}, 18},
        {edit::RetimeNote{}, 19},
        {edit::SetProjectCorrection{}, 20},
        {edit::SetTuning{}, 21},
        {edit::SetTargetRegions{}, 22},
        {edit::SetVoices{}, 23},
        {edit::SetReference{}, 24},
        {edit::SetTrackCorrection{}, 25},
        {edit::SetTrackVocalPlugin{}, 26},
        {edit::SetNoteEdit{}, 27},
        {edit::RemoveNoteEdit{}, 28},
        {edit::SetSelections{}, 29},
        {edit::SetProjectFormant{}, 30},
        {edit::SetNoteFormant{}, 31},
        {edit::RemoveNoteFormant{}, 32},
        {edit::EditNotes{}, 33},
    };
    // Catches a kind that was added without a row in the table, which the loop below could not
    // notice.
    EXPECT_EQ(std::variant_size_v<EditOp>, 34u);
    for (const Case& c : cases) EXPECT_EQ(c.op.index(), c.number);
}

// Each row starts from the same base and states the full expected project, so an edit that also
// touches something else fails. DuplicateTrack has no row because it draws clip ids that can't be
// written down beforehand; it has its own test below.
TEST(EditOps, EachKindChangesTheProjectAsDescribed) {
    // The fixture with a saved alignment and a marker list to edit.
    Project base = edit_project();
    // Three markers leave index 1 as the one between the two ends, so the move, remove and ripple
    // rows have a marker to work on.
    clip_in(base).time_map = resample::time_map_from_markers({{0, 0}, {16000, 16000}, {51200, 51200}}).value();
    clip_in(base).reference = vocal_reference();
    // An alignment must be present for the SetReference rows to show whether it is kept or
    // dropped.
    clip_in(base).reference_alignment.emplace();
    clip_in(base).reference_alignment->source_rate = 16000;
    clip_in(base).note_formants = {{{2}, {}}};
    // Notes 1 and 2 have edits and note 2 has a formant entry, while note 3 has neither. Rows can
    // thus replace an entry for one note and append one for another.
    clip_in(base).note_edits = {note_edit(1, 10.0f), note_edit(2, 20.0f)};

    Track added;
    // The ids named unknown are absent from the base project, so here they serve as free ids for
    // new objects.
    added.id = kUnknownTrack;
    added.name = "Added";
    Clip extra = clip_in(base);
    extra.id = kUnknownClip;
    fx::FormantSettings formant;
    formant.shift_semitones = 3.0f;
    pitch::CorrectionParams correction;
    correction.retune_ms = 5.0f;
    pitch::ParameterPatch patch;
    patch.retune_ms = 7.0f;
    TuningSettings tuning;
    tuning.concert_pitch_hz = 432.0;
    VocalPluginSlot slot;
    slot.product_id = "vst3";
    slot.plugin_name = "Deesser";
    // DuplicateClip takes the new clip's id from the caller, which makes its result predictable.
    const ClipId duplicate{fixed_uuid("c0c0c0c0-0000-4000-8000-000000000002")};
    // The base clip has no notes of its own. Rows that expect this value check that the edit first
    // copied the analysis notes into the clip.
    const pitch::NoteSequence analysed = take_notes();

    struct Case {
        const char* name;
        EditOp edit;
        // Makes the expected change directly on a copy of the base, without going through the edit
        // code.
        std::function<void(Project&)> expect;
    };
    const Case cases[] = {
        {"SetProjectName", edit::SetProjectName{"Renamed"}, [](Project& p) { p.name = "Renamed"; }},
        {"AddTrack", edit::AddTrack{added}, [&](Project& p) { p.tracks.push_back(added); }},
        {"RemoveTrack", edit::RemoveTrack{kLead}, [](Project& p) { p.tracks.erase(p.tracks.begin()); }},
        {"RenameTrack", edit::RenameTrack{"Harmony", kBacking}, [](Project& p) { p.tracks[1].name = "Harmony"; }},
        {"SetTrackMix", edit::SetTrackMix{kBacking, -6.0f, 0.5f, true, false},
         [](Project& p) {
             // The last flag in the edit is false and matches the track's default, so it needs no
             // line here.
             p.tracks[1].gain_db = -6.0f;
             p.tracks[1].pan = 0.5f;
             p.tracks[1].mute = true;
         }},
        {"AddClip", edit::AddClip{extra, kBacking}, [&](Project& p) { p.tracks[1].clips.push_back(extra); }},
        {"RemoveClip", edit::RemoveClip{kClip}, [](Project& p) { p.tracks[0].clips.clear(); }},
        {"DuplicateClip", edit::DuplicateClip{kClip, kBacking, duplicate, 4000},
         [&](Project& p) {
             // Copying the whole clip means its time map, edits, formants, reference and alignment
             // are expected to come along; only id and position differ.
             Clip copy = clip_in(p);
             copy.id = duplicate;
             copy.position = 4000;
             p.tracks[1].clips.push_back(copy);
         }},
        {"MoveClip to its own track", edit::MoveClip{kClip, kLead, 777}, [](Project& p) { clip_in(p).position = 777; }},
        {"MoveClip to another track", edit::MoveClip{kClip, kBacking, 777},
         [](Project& p) {
             // The clip must be copied out before its track is cleared, since clear destroys the
             // element that clip_in refers to.
             Clip moved = clip_in(p);
             moved.position = 777;
             p.tracks[0].clips.clear();
             p.tracks[1].clips.push_back(moved);
         }},
        {"RenameClip", edit::RenameClip{"Chorus", kClip}, [](Project& p) { clip_in(p).name = "Chorus"; }},
        {"RemoveAsset", edit::RemoveAsset{kOtherTake}, [](Project& p) { p.assets.pop_back(); }},
        {"SetRenderSettings", edit::SetRenderSettings{codec::new_render_settings(44100)},
         [](Project& p) { p.render_settings = codec::new_render_settings(44100); }},
        {"SetExportSettings", edit::SetExportSettings{codec::new_export_settings(44100)},
         [](Project& p) { p.export_settings = codec::new_export_settings(44100); }},
        {"SetTimeMap", edit::SetTimeMap{{{0, 0}, {51200, 60000}}, kClip},
         [](Project& p) {
             clip_in(p).time_map = resample::time_map_from_markers({{0, 0}, {51200, 60000}}).value();
         }},
        {"InsertWarpMarker", edit::InsertWarpMarker{kClip, 30000, 31000},
         [](Project& p) {
             // The new marker lands between (16000, 16000) and (51200, 51200) because both of its
             // coordinates lie between theirs. The caller gives no index.
             clip_in(p).time_map =
                 resample::time_map_from_markers({{0, 0}, {16000, 16000}, {30000, 31000}, {51200, 51200}}).value();
         }},
        {"MoveWarpMarker", edit::MoveWarpMarker{kClip, 17000, 15000, 1},
         [](Project& p) {
             // The marker at index 1 may change both coordinates as long as it stays between its
             // neighbours; here it moves 1000 later in the source and 1000 earlier in the render.
             clip_in(p).time_map = resample::time_map_from_markers({{0, 0}, {17000, 15000}, {51200, 51200}}).value();
         }},
        {"RemoveWarpMarker", edit::RemoveWarpMarker{kClip, 1},
         [](Project& p) { clip_in(p).time_map = resample::identity_time_map(51200); }},
        {"RippleWarpMarker", edit::RippleWarpMarker{kClip, 1, 18000},
         [](Project& p) {
             // Marker 1 goes from 16000 to 18000 in the render, a shift of 2000. The later marker
             // gets the same shift, 51200 to 53200, and the source positions stay.
             clip_in(p).time_map = resample::time_map_from_markers({{0, 0}, {16000, 18000}, {51200, 53200}}).value();
         }},
        {"RippleWarpMarker on the last marker", edit::RippleWarpMarker{kClip, 2, 50000},
         [](Project& p) {
             // No marker follows index 2, so only the end moves, from 51200 to 50000. Ripple
             // accepts the last marker, whereas RemoveWarpMarker refuses it in the failure table.
             clip_in(p).time_map = resample::time_map_from_markers({{0, 0}, {16000, 16000}, {51200, 50000}}).value();
         }},
        {"RetimeNote", edit::RetimeNote{{2}, kClip, 12800, 16000, false},
         [](Project& p) {
             // Note 2 covers source 12800 to 19200 and now renders in 3200 frames, half its
             // length. The end of note 1 at 8000 and the start of note 3 at 25600 become fixed
             // points, so the neighbours don't move. The old marker at 16000 lay inside the note
             // and is gone. The gap after the note absorbs the change: its 6400 source frames now
             // take 9600 render frames.
             clip_in(p).time_map =
                 resample::time_map_from_markers(
                     {{0, 0}, {8000, 8000}, {12800, 12800}, {19200, 16000}, {25600, 25600}, {51200, 51200}})
                     .value();
         }},
        {"SetProjectCorrection", edit::SetProjectCorrection{correction},
         [&](Project& p) { p.correction = correction; }},
        {"SetTuning", edit::SetTuning{tuning}, [&](Project& p) { p.tuning = tuning; }},
        {"SetTargetRegions", edit::SetTargetRegions{{harmony::TargetRegion{}}, kClip},
         [](Project& p) { clip_in(p).target_regions = {harmony::TargetRegion{}}; }},
        {"SetVoices", edit::SetVoices{{pitch::VoiceSpec{}}, kClip},
         [](Project& p) { clip_in(p).voices = {pitch::VoiceSpec{}}; }},
        {"SetReference equal keeps the alignment", edit::SetReference{vocal_reference(), kClip}, [](Project&) {}},
        {"SetReference other drops the alignment", edit::SetReference{vocal_reference({}, kTake), kClip},
         [](Project& p) {
             // The reference now names another asset, so an alignment made for the old one must
             // not survive.
             clip_in(p).reference = vocal_reference({}, kTake);
             clip_in(p).reference_alignment.reset();
         }},
        {"SetReference with manual matches materialises the notes",
         edit::SetReference{vocal_reference({{{2}, std::nullopt}}), kClip},
         [&](Project& p) {
             // Manual matches refer to notes by id, so the clip gets its own copy of the analysis
             // notes. The reference also differs from the old one, which drops the alignment.
             clip_in(p).notes = analysed;
             clip_in(p).reference = vocal_reference({{{2}, std::nullopt}});
             clip_in(p).reference_alignment.reset();
         }},
        {"SetTrackCorrection", edit::SetTrackCorrection{patch, kLead},
         [&](Project& p) { p.tracks[0].correction = patch; }},
        {"SetTrackVocalPlugin", edit::SetTrackVocalPlugin{slot, kLead},
         [&](Project& p) { p.tracks[0].vocal_plugin = slot; }},
        {"SetNoteEdit replaces the note's edit in place", edit::SetNoteEdit{note_edit(1, -30.0f), kClip},
         [&](Project& p) {
             clip_in(p).notes = analysed;
             // Index 0 holds the edit of note 1. Replacing it there keeps the order of the list,
             // which the comparison checks.
             clip_in(p).note_edits[0] = note_edit(1, -30.0f);
         }},
        {"SetNoteEdit appends a new note's edit", edit::SetNoteEdit{note_edit(3, 5.0f), kClip},
         [&](Project& p) {
             clip_in(p).notes = analysed;
             // Note 3 had no edit yet, so the new one goes to the end.
             clip_in(p).note_edits.push_back(note_edit(3, 5.0f));
         }},
        {"RemoveNoteEdit", edit::RemoveNoteEdit{{1}, kClip},
         [](Project& p) { clip_in(p).note_edits.erase(clip_in(p).note_edits.begin()); }},
        {"SetSelections", edit::SetSelections{{pitch::SelectionEdit{{10, 20}, {}}}, kClip},
         [](Project& p) {
             // Unlike the note edit and formant rows, this one expects the clip to stay without
             // notes of its own.
             clip_in(p).selections = {pitch::SelectionEdit{{10, 20}, {}}};
         }},
        {"SetProjectFormant", edit::SetProjectFormant{formant}, [&](Project& p) { p.formant = formant; }},
        {"SetNoteFormant replaces", edit::SetNoteFormant{{2}, formant, kClip},
         [&](Project& p) {
             clip_in(p).notes = analysed;
             // The only formant entry belongs to note 2, so its settings change and no second
             // entry appears.
             clip_in(p).note_formants[0].settings = formant;
         }},
        {"SetNoteFormant appends", edit::SetNoteFormant{{3}, formant, kClip},
         [&](Project& p) {
             clip_in(p).notes = analysed;
             clip_in(p).note_formants.push_back({{3}, formant});
         }},
        {"RemoveNoteFormant", edit::RemoveNoteFormant{{2}, kClip},
         [](Project& p) { clip_in(p).note_formants.clear(); }},
        {"EditNotes", edit::EditNotes{{NoteOp::Remove{{3}}}, kClip},
         [&](Project& p) {
             clip_in(p).notes = analysed;
             // Note 3 is the last of the copied notes. It has no edit or formant entry, so nothing
             // else in the clip changes.
             clip_in(p).notes->notes.pop_back();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state includes the analysis, which the rows that copy notes into the clip depend on.
        WorkingCopy copy(edit_state(base));
        // Holding this pointer keeps the revision shared during the edit and lets the last check
        // see whether it was written to.
        const auto before = copy.state().project;
        ASSERT_TRUE(apply_edit(copy, c.edit)) << c.name;
        Project expected = base;
        c.expect(expected);
        EXPECT_TRUE(copy.project() == expected) << json_of(copy.project()) << "\nexpected\n" << json_of(expected);
        EXPECT_TRUE(*before == base) << "the shared revision was changed";
    }
}

// With a second clip behind it, the moved clip would end up at index 1 if the move removed and
// appended it. It must stay at index 0 with only its position changed.
TEST(EditOps, MoveClipWithinItsTrackKeepsItsPlace) {
    Project base = edit_project();
    Clip second = clip_in(base);
    second.id = kUnknownClip;
    base.tracks[0].clips.push_back(second);
    WorkingCopy copy(edit_state(base));
    ASSERT_TRUE(apply_edit(copy, edit::MoveClip{kClip, kLead, 500}));
    ASSERT_EQ(copy.project().tracks[0].clips.size(), 2u);
    EXPECT_EQ(copy.project().tracks[0].clips[0].id, kClip);
    EXPECT_EQ(copy.project().tracks[0].clips[0].position, 500u);
}

// The caller gives the name and id of the new track, but the clip ids are made by the edit, so the
// test checks that they are unused instead of comparing them with fixed values. Note ids may
// repeat between clips and stay the same.
TEST(EditOps, DuplicateTrackDrawsFreshClipIdsAndKeepsNoteIds) {
    Project base = edit_project();
    Clip second = clip_in(base);
    second.id = kUnknownClip;
    // Only the second clip has notes of its own, so the two clips cover copying with and without
    // them.
    second.notes = take_notes();
    base.tracks[0].clips.push_back(second);
    base.tracks[0].gain_db = -3.0f;
    WorkingCopy copy(edit_state(base));
    ASSERT_TRUE(apply_edit(copy, edit::DuplicateTrack{"Double", kLead, kUnknownTrack}));
    const auto& tracks = copy.project().tracks;
    ASSERT_EQ(tracks.size(), 3u);
    // The copy goes after the existing two tracks, hence index 2.
    const Track& clone = tracks[2];
    EXPECT_EQ(clone.id, kUnknownTrack);
    EXPECT_EQ(clone.name, "Double");
    EXPECT_EQ(clone.gain_db, -3.0f);
    ASSERT_EQ(clone.clips.size(), 2u);
    // Starts with the ids of the original clips. An insert then fails both when the copy reuses
    // one of those and when two copied clips share an id.
    std::set<ClipId> ids{kClip, kUnknownClip};
    for (std::size_t i = 0; i < clone.clips.size(); ++i) {
        EXPECT_TRUE(ids.insert(clone.clips[i].id).second) << "clip id reused";
        Clip same = clone.clips[i];
        // Giving the copy the original's id lets one comparison cover every other part of the
        // clip.
        same.id = tracks[0].clips[i].id;
        EXPECT_TRUE(same == tracks[0].clips[i]);
    }
    EXPECT_EQ(clone.clips[1].notes, base.tracks[0].clips[1].notes);
}

// The first edit copies the analysis notes into the clip and the second finds them there. The
// second value must replace the first, -25 rather than a sum of -15, and must not add a second
// entry for note 2.
TEST(EditOps, SetNoteEditTwiceKeepsTheSecond) {
    WorkingCopy copy(edit_state(edit_project()));
    ASSERT_TRUE(apply_edit(copy, edit::SetNoteEdit{note_edit(2, 10.0f), kClip}));
    ASSERT_TRUE(apply_edit(copy, edit::SetNoteEdit{note_edit(2, -25.0f), kClip}));
    const Clip& clip = copy.project().tracks[0].clips[0];
    ASSERT_EQ(clip.note_edits.size(), 1u);
    EXPECT_EQ(clip.note_edits[0].manual_cents, -25.0f);
    // The clip without own notes took a copy of the analysis notes.
    EXPECT_EQ(clip.notes, take_notes());
}

// Removing an asset must also remove the analysis stored under its id. The clip that uses it is
// left alone, so this edit by itself can leave a project that names an absent asset.
TEST(EditOps, RemoveAssetDropsItsAnalysis) {
    WorkingCopy copy(edit_state(edit_project()));
    ASSERT_TRUE(apply_edit(copy, edit::RemoveAsset{kTake}));
    EXPECT_EQ(copy.project().assets.size(), 1u);
    EXPECT_FALSE(copy.analyses().contains(kTake));
    // Clips still naming the asset are left for the commit to refuse.
    EXPECT_EQ(copy.project().tracks[0].clips.size(), 1u);
}

// Checks copy on write. An edit clones the project while someone else also holds it, and writes in
// place once the working copy is the sole owner.
TEST(EditOps, WorkingCopyClonesOnlyWhileShared) {
    WorkingCopy copy(edit_state(edit_project()));
    const auto published = copy.state().project;
    ASSERT_TRUE(apply_edit(copy, edit::SetProjectName{"One"}));
    // This must be a raw pointer. Another shared owner would make the next edit clone again and
    // the address check below would fail.
    const Project* clone = &copy.project();
    EXPECT_NE(clone, published.get());
    EXPECT_EQ(published->name, "Session");
    ASSERT_TRUE(apply_edit(copy, edit::SetProjectName{"Two"}));
    EXPECT_EQ(&copy.project(), clone) << "an unshared clone is changed in place";
    // Taking the state hands out the current project, so it counts as shared again and the edit
    // named Three has to leave this one at Two.
    const auto handed_out = copy.state().project;
    ASSERT_TRUE(apply_edit(copy, edit::SetProjectName{"Three"}));
    EXPECT_EQ(handed_out->name, "Two");
    EXPECT_EQ(copy.project().name, "Three");
    // A failing lookup clones nothing.
    WorkingCopy untouched(edit_state(edit_project()));
    const auto shared = untouched.state().project;
    ASSERT_FALSE(apply_edit(untouched, edit::RenameTrack{"x", kUnknownTrack}));
    // The address is unchanged, so the track was looked up before any clone was made.
    EXPECT_EQ(&untouched.project(), shared.get());
}

// Pins the full error text of each refusal, including which id it names. Ids of tracks, clips and
// notes are printed with their type name, while asset ids appear as the bare UUID.
TEST(EditOps, FailuresNameWhatIsMissingOrInvalid) {
    const std::string track = "TrackId(7a7a7a7a-0000-4000-8000-0000000000ff)";
    const std::string clip = "ClipId(c0c0c0c0-0000-4000-8000-0000000000ff)";
    const std::string take = "6f9619ff-8b86-4d01-b42d-00cf4fc964ff";
    const std::string missing = "project object does not exist: ";
    const std::string bad_marker = "invalid project: warp marker index or position is outside the editable map";
    Project base = edit_project();
    // Only note 1 has an edit, so removing the edit of note 2 must fail even though that note
    // exists in the analysis.
    clip_in(base).note_edits = {note_edit(1, 0.0f)};
    // Valid marker indices are 0 to 2. Index 0 can't be moved or rippled, index 2 can't be
    // removed, and index 3 is past the end.
    clip_in(base).time_map = resample::time_map_from_markers({{0, 0}, {16000, 16000}, {51200, 51200}}).value();
    struct Case {
        const char* name;
        EditOp edit;
        std::string message;
        // Rows that leave this out run with the analysis present; two rows turn it off to reach
        // the error for an absent analysis.
        bool with_analysis = true;
    };
    // Some rows depend on their numbers. The insert at source 100 falls before the marker at
    // 16000, so render 60000 would break the order. The overflowing ripple puts marker 1 at 100
    // below the 64-bit limit, and the last marker, 35200 frames later, no longer fits. The note
    // insert ends at 52000, past the 51200 source frames. The merge of notes 1 and 3 skips note 2.
    const Case cases[] = {
        {"RemoveTrack", edit::RemoveTrack{kUnknownTrack}, missing + "track " + track},
        {"DuplicateTrack", edit::DuplicateTrack{"x", kUnknownTrack, kBacking}, missing + "track " + track},
        {"SetTrackMix", edit::SetTrackMix{kUnknownTrack}, missing + "track " + track},
        {"AddClip", edit::AddClip{Clip{}, kUnknownTrack}, missing + "track " + track},
        {"RemoveClip", edit::RemoveClip{kUnknownClip}, missing + "clip " + clip},
        {"DuplicateClip source", edit::DuplicateClip{kUnknownClip, kLead, kUnknownClip, 0}, missing + "clip " + clip},
        {"DuplicateClip track", edit::DuplicateClip{kClip, kUnknownTrack, kUnknownClip, 0}, missing + "track " + track},
        {"MoveClip track", edit::MoveClip{kClip, kUnknownTrack, 0}, missing + "track " + track},
        {"MoveClip clip", edit::MoveClip{kUnknownClip, kLead, 0}, missing + "clip " + clip},
        {"RemoveAsset", edit::RemoveAsset{AssetId{fixed_uuid("00000000-0000-4000-8000-000000000009")}},
         missing + "00000000-0000-4000-8000-000000000009"},
        {"SetTimeMap unordered", edit::SetTimeMap{{{0, 0}, {100, 100}, {50, 200}}, kClip},
         "invalid project: a time map must start at (0, 0) and increase in at least one coordinate per segment"},
        {"SetTimeMap unknown clip", edit::SetTimeMap{{{0, 0}}, kUnknownClip}, missing + "clip " + clip},
        {"InsertWarpMarker out of order", edit::InsertWarpMarker{kClip, 100, 60000}, bad_marker},
        {"MoveWarpMarker first", edit::MoveWarpMarker{kClip, 0, 0, 0}, bad_marker},
        {"RemoveWarpMarker last", edit::RemoveWarpMarker{kClip, 2}, bad_marker},
        {"RippleWarpMarker index 0", edit::RippleWarpMarker{kClip, 0, 10}, bad_marker},
        {"RippleWarpMarker past the end", edit::RippleWarpMarker{kClip, 3, 20000}, bad_marker},
        {"RippleWarpMarker overflow", edit::RippleWarpMarker{kClip, 1, UINT64_MAX - 100},
         "invalid project: stretch result exceeds memory or integer position limits"},
        {"RetimeNote without notes", edit::RetimeNote{{1}, kClip, 0, 100, false}, missing + "analysis for " + take,
         false},
        {"RetimeNote unknown note", edit::RetimeNote{{9}, kClip, 0, 100, false}, missing + "note NoteId(9)"},
        {"RemoveNoteEdit", edit::RemoveNoteEdit{{2}, kClip}, missing + "note edit NoteId(2)"},
        {"RemoveNoteFormant without entries", edit::RemoveNoteFormant{{1}, kClip}, missing + "note formant NoteId(1)"},
        {"EditNotes without analysis", edit::EditNotes{{NoteOp::Remove{{1}}}, kClip}, missing + "analysis for " + take,
         false},
        {"EditNotes unknown note", edit::EditNotes{{NoteOp::Remove{{9}}}, kClip},
         "invalid project: note ID or range does not exist"},
        {"EditNotes insert outside", edit::EditNotes{{NoteOp::Insert{51000, 52000, std::nullopt}}, kClip},
         "invalid project: invalid vocal note input: note range must be inside the source"},
        {"EditNotes merge out of order", edit::EditNotes{{NoteOp::Merge{{1}, {3}}}, kClip},
         "invalid project: invalid vocal note input: merge requires consecutive notes in source order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkingCopy copy(edit_state(base, c.with_analysis));
        const auto result = apply_edit(copy, c.edit);
        // Must stop here on success, since the next line reads an error that would not exist.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.message);
    }
}

}  // namespace
}  // namespace engine
