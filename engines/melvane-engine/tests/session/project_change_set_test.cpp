// The change set: a fixture of two tracks, then tables of project, track,
// clip and note changes; a take at another rate; analyses by identity;
// voiced runs; merging; failures; random changes.

#include "engine/session/project_change_set.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>

#include "engine/model/project_validation.hpp"
#include "fx/formant_shift.hpp"
#include "resample/offline_resample.hpp"

namespace engine {
namespace {

using pcm::FrameRange;
using Spans = std::vector<FrameRange>;

// Checks diff_project_states, which compares two revision states and reports the frame spans to
// render again together with the assets, analyses, tracks, clips and settings that changed. Most
// tests copy one base project, change the copy, wrap both in states and compare the result with
// spans worked out by hand. Note ranges are in asset frames while spans are in project frames, so
// expected values add the clip position of 1000, after rate conversion where the rates differ. The
// last test replaces fixed answers with rules that must hold for random changes.
json::Uuid uuid(std::string_view text) { return json::parse_uuid(text).value(); }

const AssetId kLead{uuid("6f9619ff-8b86-4d01-b42d-00cf4fc964ff")};
const AssetId kGuide{uuid("5e5e5e5e-1111-4222-8333-444455556666")};
const TrackId kLeadTrack{uuid("7a7a7a7a-0000-4000-8000-000000000001")};
const TrackId kGuideTrack{uuid("7a7a7a7a-0000-4000-8000-000000000002")};
const ClipId kLeadClip{uuid("c0c0c0c0-0000-4000-8000-000000000001")};
const ClipId kGuideClip{uuid("c0c0c0c0-0000-4000-8000-000000000002")};

constexpr std::uint64_t kFrames = 480000;

AudioAsset asset(AssetId id, std::string path, std::uint32_t rate) {
    // The fingerprint and frame count are the same for every asset, so assets differ by id, path
    // and rate. A lower rate therefore means a longer take: 480000 frames last 10 s at 48000 Hz
    // but about 10.9 s at 44100 Hz.
    return {id, std::move(path), {1000, std::string(64, 'a')}, rate, 1, kFrames};
}

pitch::Note note(std::uint64_t id, FrameRange range) {
    pitch::Note n;
    n.id = {id};
    n.range = range;
    n.center = 220.0f;
    n.confidence = 0.9f;
    return n;
}

// Two tracks on a 48000 Hz "natural" project: the lead clip at 1000 on the
// identity map of its asset, with its own two notes and an edit of the
// first; the guide clip at 600000, another asset, nothing edited.
Project base_project(std::uint32_t lead_rate = 48000) {
    Project project;
    project.id = uuid("0f8e2d3c-4b5a-4697-8877-665544332211");
    project.name = "Session";
    project.assets = {asset(kLead, "/takes/lead.wav", lead_rate), asset(kGuide, "/takes/guide.wav", 48000)};
    project.render_settings = codec::new_render_settings(48000);
    project.export_settings = codec::new_export_settings(48000);

    Clip lead = create_clip(project.assets[0], "Lead take", 1000);
    // Replaces the id from create_clip with a fixed one, so that expected sets can name the clip.
    lead.id = kLeadClip;
    pitch::NoteSequence notes;
    // Notes are counted at the asset's rate, not the project's, so this follows lead_rate.
    notes.rate = lead_rate;
    notes.source_frames = kFrames;
    notes.notes = {note(1, {96000, 144000}), note(2, {300000, 340000})};
    // Stays one past the highest note id in use, here 2.
    notes.next_id = 3;
    lead.notes = notes;
    pitch::NoteEdit edit;
    edit.id = {1};
    edit.gain_db = -2.0f;
    lead.note_edits = {edit};

    Clip guide = create_clip(project.assets[1], "Guide take", 600000);
    guide.id = kGuideClip;

    Track lead_track;
    lead_track.id = kLeadTrack;
    lead_track.name = "Lead";
    lead_track.clips = {lead};
    Track guide_track;
    guide_track.id = kGuideTrack;
    guide_track.name = "Guide";
    guide_track.clips = {guide};
    project.tracks = {lead_track, guide_track};
    return project;
}

// Finds the clip by place, not by id, so it holds only while the lead clip is first on the first
// track.
Clip& lead_clip(Project& project) { return project.tracks[0].clips[0]; }

// Takes the project by value, so later changes to the caller's project do not reach the state. The
// analyses are left empty, which means no voiced runs widen the spans in tests that use it.
RevisionState state_of(Project project) { return {std::make_shared<const Project>(std::move(project)), {}}; }

resample::TimeMap time_map(std::vector<resample::WarpMarker> markers) {
    // value() throws if the markers are rejected, so a bad map in a case fails the test instead of
    // passing unnoticed.
    return resample::time_map_from_markers(std::move(markers)).value();
}

// The lead clip's extent, and the guide clip's, at 48000 Hz.
constexpr FrameRange kLeadExtent{1000, 481000};
constexpr FrameRange kGuideExtent{600000, 1080000};

struct Case {
    std::string name;
    // May be null, in which case the base project is used as it stands; change has no such check
    // and must be set.
    std::function<void(Project&)> before;  // applied to both states
    std::function<void(Project&)> change;  // applied to the new state only
    // Fields a case leaves out are empty or false and are still compared, so each case also states
    // what must not change.
    ProjectChangeSet expected;
};

// The copy for the new state is made after before runs, so only change can cause a difference.
// Both projects must be valid first, so that a case cannot pass on a project the model would
// refuse. A failed ASSERT leaves this function only, and the caller's loop goes on to the next
// case.
void expect_change_set(const Case& c) {
    SCOPED_TRACE(c.name);
    Project old_project = base_project();
    if (c.before) c.before(old_project);
    ASSERT_TRUE(validate_project(old_project).has_value()) << validate_project(old_project).error().message();
    Project new_project = old_project;
    c.change(new_project);
    ASSERT_TRUE(validate_project(new_project).has_value()) << validate_project(new_project).error().message();
    const auto diff = diff_project_states(state_of(old_project), state_of(new_project));
    ASSERT_TRUE(diff.has_value()) << diff.error().message();
    // Compared field by field rather than as a whole, so that a failure names the part that is
    // wrong.
    EXPECT_EQ(diff->render_spans, c.expected.render_spans);
    EXPECT_EQ(diff->changed_assets, c.expected.changed_assets);
    EXPECT_EQ(diff->changed_analyses, c.expected.changed_analyses);
    EXPECT_EQ(diff->changed_tracks, c.expected.changed_tracks);
    EXPECT_EQ(diff->changed_clips, c.expected.changed_clips);
    EXPECT_EQ(diff->name_changed, c.expected.name_changed);
    EXPECT_EQ(diff->settings_changed, c.expected.settings_changed);
    EXPECT_EQ(diff->render_rate_changed, c.expected.render_rate_changed);
}

// A time map with markers either side of the middle, so that one retime
// leaves a common beginning and a common end.
resample::TimeMap warped_map() {
    return time_map({{0, 0}, {100000, 100000}, {240000, 250000}, {300000, 300000}, {kFrames, kFrames}});
}

TEST(ProjectChangeSet, ProjectTrackAndClipChanges) {
    // The spans around one note are a margin plus a context K on each side. At 48000 Hz the margin
    // is 48000 / 50 = 960; with the natural renderer U = ceil(8 x 48000 / 225) = 1707 and K = 3 x
    // 1707 = 5121. For [96000, 144000) that gives 96000 - 960 - 5121 + 1000 = 90919 and 144000 +
    // 960 + 5121 + 1000 = 151081.
    const auto edit_first_note = [](Project& p) { lead_clip(p).note_edits[0].gain_db = 3.0f; };
    const std::vector<Case> cases = {
        {"export format only",
         nullptr,
         [](Project& p) { p.export_settings.format = codec::ExportFormat::audio(codec::AudioEncoding::Flac24); },
         {.settings_changed = true}},
        {"name only", nullptr, [](Project& p) { p.name = "Renamed"; }, {.name_changed = true}},
        {"renderer natural to classic",
         nullptr,
         [](Project& p) { p.render_settings.engine = codec::RenderEngine::Classic; },
         {.render_spans = {kLeadExtent, kGuideExtent}, .settings_changed = true}},
        // 480000 frames at 48000 Hz are 441000 at 44100 Hz; the old extents stay out.
        {"render rate",
         nullptr,
         [](Project& p) { p.render_settings.sample_rate = 44100; },
         {.render_spans = {{1000, 442000}, {600000, 1041000}}, .settings_changed = true, .render_rate_changed = true}},
        {"solo toggled", nullptr, [](Project& p) { p.tracks[0].solo = true; }, {.changed_tracks = {kLeadTrack}}},
        {"gain changed",
         nullptr,
         [](Project& p) { p.tracks[1].gain_db = -6.0f; },
         {.render_spans = {kGuideExtent}, .changed_tracks = {kGuideTrack}}},
        // [96000 - 960 - 5121, 144000 + 960 + 5121) shifted by 1000.
        {"one note edit on an identity map",
         nullptr,
         edit_first_note,
         {.render_spans = {{90919, 151081}}, .changed_tracks = {kLeadTrack}, .changed_clips = {kLeadClip}}},
        // "classic": U = 4096, H = 192, K = 4096 + 2 x 4096 = 12288.
        {"one note edit with the classic renderer",
         [](Project& p) { p.render_settings.engine = codec::RenderEngine::Classic; },
         edit_first_note,
         {.render_spans = {{83752, 158248}}, .changed_tracks = {kLeadTrack}, .changed_clips = {kLeadClip}}},
        // A note formant adds the formant frame, 2048 at 48000 Hz, to K.
        {"note formant added",
         nullptr,
         [](Project& p) {
             // K becomes 5121 + 2048 = 7169, so the span starts at 96000 - 960 - 7169 + 1000 =
             // 88871 and ends at 144000 + 960 + 7169 + 1000 = 153129.
             lead_clip(p).note_formants = {{{1}, {2.0f, 1.0f, 0.0f}}};
         },
         {.render_spans = {{88871, 153129}}, .changed_tracks = {kLeadTrack}, .changed_clips = {kLeadClip}}},
        {"note moved with automatic tuning",
         nullptr,
         [](Project& p) {
             // The same move as in the next case, but with the fixture's tuning left alone; here
             // the whole clip is expected, where fixed tuning keeps the span around the note.
             lead_clip(p).notes->notes[0].range = {100000, 150000};
         },
         {.render_spans = {kLeadExtent}, .changed_tracks = {kLeadTrack}, .changed_clips = {kLeadClip}}},
        // The old range's span and the new one's, merged.
        {"note moved with fixed tuning",
         [](Project& p) { p.tuning.automatic = false; },
         [](Project& p) {
             // The old range gives [90919, 151081) and the new one [94919, 157081). They overlap,
             // so one span from the lowest start to the highest end is expected.
             lead_clip(p).notes->notes[0].range = {100000, 150000};
         },
         {.render_spans = {{90919, 157081}}, .changed_tracks = {kLeadTrack}, .changed_clips = {kLeadClip}}},
        {"one note edit with corrected attacks on a warped map",
         [](Project& p) {
             // Corrected attacks and the warped map are set in both states, so the gain edit is
             // still the only difference, yet the whole clip is expected instead of the 90919 to
             // 151081 span of the identity map.
             lead_clip(p).warp_transients = WarpTransients::Corrected;
             lead_clip(p).time_map = warped_map();
         },
         edit_first_note,
         {.render_spans = {kLeadExtent}, .changed_tracks = {kLeadTrack}, .changed_clips = {kLeadClip}}},
        // Markers 0-1 and 3-4 are common: [100000, 300000) and 5 ms (240 frames) each side.
        {"moved warp marker",
         [](Project& p) { lead_clip(p).time_map = warped_map(); },
         [](Project& p) {
             // Only the middle marker's second value differs, 250000 against 230000. The span is
             // 100000 - 240 + 1000 = 100760 to 300000 + 240 + 1000 = 301240.
             lead_clip(p).time_map =
                 time_map({{0, 0}, {100000, 100000}, {240000, 230000}, {300000, 300000}, {kFrames, kFrames}});
         },
         {.render_spans = {{100760, 301240}}, .changed_tracks = {kLeadTrack}, .changed_clips = {kLeadClip}}},
        // No common end: up to the larger render end, 480000, held within it.
        {"moved last marker",
         [](Project& p) { lead_clip(p).time_map = warped_map(); },
         [](Project& p) {
             // The first four markers are common, so the change starts at 300000 - 240 + 1000 =
             // 300760. The 240 frames past 480000 are cut off, which leaves 480000 + 1000 =
             // 481000, the old end of the clip.
             lead_clip(p).time_map =
                 time_map({{0, 0}, {100000, 100000}, {240000, 250000}, {300000, 300000}, {kFrames, 470000}});
         },
         {.render_spans = {{300760, 481000}}, .changed_tracks = {kLeadTrack}, .changed_clips = {kLeadClip}}},
        {"clip moved to another track",
         nullptr,
         [](Project& p) {
             // Copied before the first track is cleared, since clearing destroys the clip that
             // lead_clip refers to. Both the place it left and the place it moved to need
             // rendering, and both tracks count as changed.
             Clip moved = lead_clip(p);
             moved.position = 2000000;
             p.tracks[0].clips.clear();
             p.tracks[1].clips.push_back(moved);
         },
         {.render_spans = {kLeadExtent, {2000000, 2480000}},
          .changed_tracks = {kLeadTrack, kGuideTrack},
          .changed_clips = {kLeadClip}}},
        {"selection added",
         nullptr,
         [](Project& p) {
             pitch::SelectionEdit selection;
             // Lies between the two notes, which end at 144000 and start at 300000, so the
             // expected span comes from the selection's own range and not from a note.
             selection.range = {200000, 210000};
             selection.parameters.retune_ms = 30.0f;
             lead_clip(p).selections = {selection};
         },
         // [200000 - 960 - 5121, 210000 + 960 + 5121) shifted by 1000.
         {.render_spans = {{194919, 217081}}, .changed_tracks = {kLeadTrack}, .changed_clips = {kLeadClip}}},
        // The guide clip has no notes on either side: nothing to render again.
        {"asset path changed",
         nullptr,
         [](Project& p) { p.assets[1].path = "/takes/guide-moved.wav"; },
         {.changed_assets = {kGuide}}},
    };
    for (const Case& c : cases) expect_change_set(c);
}

// A 44100 Hz take on the 48000 Hz project: the note's span is worked out at
// the asset's rate and converted by the resampler's own selection rule.
TEST(ProjectChangeSet, NoteEditOnATakeAtAnotherRate) {
    Project old_project = base_project(44100);
    ASSERT_TRUE(validate_project(old_project).has_value()) << validate_project(old_project).error().message();
    Project new_project = old_project;
    lead_clip(new_project).note_edits[0].gain_db = 3.0f;

    // Margin ceil(44100 / 50) = 882; U = ceil(8 x 44100 / 225) = 1568,
    // H = floor(8 x 44100 / 1000) = 352, K = 1568 + 2 x 1568 = 4704.
    const std::uint64_t start = 96000 - 882 - 4704;
    const std::uint64_t end = 144000 + 882 + 4704;
    // Taking the bounds from the resampler keeps its rounding in one place, so the expected span
    // cannot drift from it by a frame.
    const auto converted = resample::check_resampling_selection(44100, kFrames, 48000, start, end).value();

    const auto diff = diff_project_states(state_of(old_project), state_of(new_project));
    ASSERT_TRUE(diff.has_value()) << diff.error().message();
    // The clip position is already in project frames, so it is added after the conversion and is
    // not scaled.
    EXPECT_EQ(diff->render_spans, (Spans{{1000 + converted.first, 1000 + converted.end}}));
    EXPECT_EQ(diff->changed_clips, std::set<ClipId>{kLeadClip});
}

TEST(ProjectChangeSet, AnalysisRecordsCompareByIdentity) {
    const Project project = base_project();
    auto analysis =
        std::make_shared<const AnalysisResult>(AnalysisResult{kLead, project.assets[0].fingerprint, {}, {}});
    // The states below share this project pointer, so the analysis records are the only thing that
    // can differ.
    const RevisionState old_state{std::make_shared<const Project>(project), {{kLead, analysis}}};

    const RevisionState shared{old_state.project, {{kLead, analysis}}};
    EXPECT_EQ(diff_project_states(old_state, shared).value(), ProjectChangeSet{});

    // An equal copy behind another pointer must count as changed, because records are compared by
    // pointer and not by content. The lead clip's whole extent is then rendered again, although
    // the clip itself is not reported as changed.
    const RevisionState copied{old_state.project, {{kLead, std::make_shared<const AnalysisResult>(*analysis)}}};
    const auto diff = diff_project_states(old_state, copied);
    ASSERT_TRUE(diff.has_value()) << diff.error().message();
    EXPECT_EQ(diff->changed_analyses, std::set<AssetId>{kLead});
    EXPECT_EQ(diff->render_spans, Spans{kLeadExtent});
    EXPECT_TRUE(diff->changed_clips.empty());

    // A record found on one side only is a change too.
    const RevisionState dropped{old_state.project, {}};
    EXPECT_EQ(diff_project_states(old_state, dropped).value().changed_analyses, std::set<AssetId>{kLead});
}

// Voiced runs of the asset's analysis that the 20 ms margin reaches widen
// the span before the synthesis context is added. The note is [96000,
// 144000); its margin reaches [95040, 144960).
TEST(ProjectChangeSet, NoteSpanWidensToTouchedVoicedRuns) {
    // The run is in asset frames, the expected span in project frames. The pairs of cases one
    // frame apart fix the edges: a run ending at 95040 or starting at 144960 touches the margin
    // and widens the span, while 95039 and 144961 do not. A widened start is 80000 - 5121 + 1000 =
    // 75879, with no second margin added.
    struct RunCase {
        std::string name;
        FrameRange run;
        FrameRange expected;
    };
    const std::vector<RunCase> cases = {
        {"run overlapping the margin's start", {80000, 95500}, {80000 - 5121 + 1000, 151081}},
        {"run ending at the margin's start", {80000, 95040}, {80000 - 5121 + 1000, 151081}},
        {"run ending before the margin", {80000, 95039}, {90919, 151081}},
        {"run starting at the margin's end", {144960, 150000}, {90919, 150000 + 5121 + 1000}},
        {"run starting past the margin", {144961, 150000}, {90919, 151081}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        Project old_project = base_project();
        AnalysisResult analysis{kLead, old_project.assets[0].fingerprint, {}, {}};
        analysis.pitch_track.source_rate = 48000;
        analysis.pitch_track.source_frames = kFrames;
        // The run lasts from the first voiced frame's position to the next unvoiced frame's
        // position, so two frames placed at its ends are enough. A frame with no pitch set counts
        // as unvoiced.
        pitch::PitchFrame voiced;
        voiced.source_position = c.run.start;
        voiced.pitch = 220.0f;
        pitch::PitchFrame unvoiced;
        unvoiced.source_position = c.run.end;
        analysis.pitch_track.frames = {pitch::PitchFrame{}, voiced, unvoiced};
        // One record is shared by both states, so that the analysis does not itself count as
        // changed; two equal copies would bring in the whole clip and hide the widening.
        const auto shared = std::make_shared<const AnalysisResult>(analysis);
        Project new_project = old_project;
        lead_clip(new_project).note_edits[0].gain_db = 3.0f;

        const auto diff = diff_project_states({std::make_shared<const Project>(old_project), {{kLead, shared}}},
                                              {std::make_shared<const Project>(new_project), {{kLead, shared}}});
        ASSERT_TRUE(diff.has_value()) << diff.error().message();
        EXPECT_EQ(diff->render_spans, Spans{c.expected});
    }
}

// A run starts at its first voiced frame and ends where the next unvoiced frame starts: voiced at
// 0 and 768, then unvoiced at 1536, gives [0, 1536). With no unvoiced frame after it, the run goes
// to the track's source_frames, here 5000. Positions out of order, 4000 and then 100, would give a
// backwards span, and that is dropped.
TEST(ProjectChangeSet, VoicedSpans) {
    const auto frame = [](std::uint64_t position, bool voiced) {
        pitch::PitchFrame f;
        f.source_position = position;
        if (voiced) f.pitch = 200.0f;
        return f;
    };
    struct VoicedCase {
        std::string name;
        std::vector<pitch::PitchFrame> frames;
        Spans expected;
    };
    const std::vector<VoicedCase> cases = {
        {"no frames", {}, {}},
        {"unvoiced only", {frame(0, false), frame(768, false)}, {}},
        {"runs inside",
         {frame(0, true), frame(768, true), frame(1536, false), frame(2304, true), frame(3072, false)},
         {{0, 1536}, {2304, 3072}}},
        {"run to the last frame", {frame(0, false), frame(768, true), frame(1536, true)}, {{768, 5000}}},
        {"run ending before it starts", {frame(4000, true), frame(100, false)}, {}},
    };
    for (const VoicedCase& c : cases) {
        SCOPED_TRACE(c.name);
        pitch::PitchTrack track;
        track.source_frames = 5000;
        track.frames = c.frames;
        EXPECT_EQ(voiced_spans(track), c.expected);
    }
}

TEST(ProjectChangeSet, TouchingExtentsMerge) {
    Project old_project = base_project();
    // Shortened before the clips are made, because create_clip works from the asset it is given.
    old_project.assets[1].source_frames = 50;
    Clip first = create_clip(old_project.assets[1], "First", 0);
    Clip second = create_clip(old_project.assets[1], "Second", 100);
    // Stretches 50 source frames to 100, so the first clip covers [0, 100) and the second,
    // unstretched at position 100, covers [100, 150). They share no frame but touch at 100, and
    // one span [0, 150) must come out.
    first.time_map = time_map({{0, 0}, {50, 100}});
    old_project.tracks[1].clips = {first, second};
    Project new_project = old_project;
    // A gain change renders the track's whole clips again, which brings both extents into the
    // result.
    new_project.tracks[1].gain_db = -1.0f;
    const auto diff = diff_project_states(state_of(old_project), state_of(new_project));
    ASSERT_TRUE(diff.has_value()) << diff.error().message();
    EXPECT_EQ(diff->render_spans, (Spans{{0, 150}}));
}

// Each failure ends the diff with nothing else returned.
TEST(ProjectChangeSet, Failures) {
    // The projects are deliberately not run through validate_project, so that broken ones reach
    // the diff. Where the cause lies in another library, the expected text is built from that
    // library's own error.
    struct FailureCase {
        std::string name;
        std::function<void(Project&)> before;  // both states
        std::function<void(Project&)> change;  // the new state, beside one note edit
        std::string expected;
    };
    const auto nothing = [](Project&) {};
    const std::vector<FailureCase> cases = {
        {"asset missing from the new project", nothing, [](Project& p) { p.assets.erase(p.assets.begin()); },
         "project object does not exist: " + format_id_hyphenated(kLead)},
        {"formant geometry at an unsupported rate",
         [](Project& p) {
             p.assets[0].sample_rate = 4000;
             // The unsupported rate matters here because a formant shift is set, which makes the
             // note's span depend on the formant frame geometry.
             p.formant.shift_semitones = 2.0f;
         },
         nothing, "invalid project: " + fx::formant_frame_geometry(4000).error().message()},
        {"conversion to a zero render rate", [](Project& p) { p.render_settings.sample_rate = 0; }, nothing,
         "invalid project: " + resample::converted_frame_count(48000, 1, 0).error().message()},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Project old_project = base_project();
        c.before(old_project);
        Project new_project = old_project;
        // Every case carries this edit, so there is always a changed note whose span has to be
        // worked out; that work is where the faults arise.
        lead_clip(new_project).note_edits[0].gain_db = 3.0f;
        c.change(new_project);
        const auto diff = diff_project_states(state_of(old_project), state_of(new_project));
        ASSERT_FALSE(diff.has_value());
        EXPECT_EQ(diff.error().message(), c.expected);
    }
}

// Random field changes to a valid project with many notes.
TEST(ProjectChangeSet, RandomChanges) {
    const std::uint32_t seed = 20261217;
    // The fixed seed makes a run repeatable with one standard library. The engine's sequence is
    // the same everywhere, but uniform_int_distribution may turn it into other values on another
    // implementation.
    std::mt19937 rng(seed);
    // Both ends are included, so an index needs size - 1 as its upper bound.
    const auto pick = [&](std::uint64_t lo, std::uint64_t hi) {
        return std::uniform_int_distribution<std::uint64_t>(lo, hi)(rng);
    };
    const std::uint32_t rates[] = {22050, 44100, 48000, 96000};

    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        Project base = base_project(rates[pick(0, 3)]);
        base.render_settings.sample_rate = rates[pick(0, 3)];
        base.render_settings.engine = pick(0, 1) ? codec::RenderEngine::Classic : codec::RenderEngine::Natural;
        if (pick(0, 1)) base.formant.shift_semitones = 1.0f;
        Clip& lead = lead_clip(base);
        lead.position = pick(0, 100000);
        // Clears the notes but keeps the fixture's edit of note 1. It still has its note
        // afterwards, because the loop below always adds a note with id 1.
        lead.notes->notes.clear();
        // Gives up to 59 notes in rising order that do not overlap, though a gap of 0 lets them
        // touch. The first note always fits, since it starts by 5000 and is at most 20000 long, so
        // the list is not empty and the later size() - 1 and back() are valid.
        for (std::uint64_t id = 1, at = pick(0, 5000); at + 2000 < kFrames && id < 60; ++id) {
            const std::uint64_t length = pick(1000, 20000);
            if (at + length > kFrames) break;
            lead.notes->notes.push_back(note(id, {at, at + length}));
            at += length + pick(0, 10000);
            lead.notes->next_id = id + 1;
        }
        ASSERT_TRUE(validate_project(base).has_value()) << validate_project(base).error().message();
        const RevisionState old_state = state_of(base);
        // The same state on both sides must give an empty change set, whatever rate, renderer or
        // notes were drawn.
        EXPECT_EQ(diff_project_states(old_state, old_state).value(), ProjectChangeSet{});

        // One note's edit on the identity map: one span around that note.
        Project edited = base;
        // A reference into the edited project's notes. It stays valid because only note_edits is
        // altered below.
        const pitch::Note& target = lead_clip(edited).notes->notes[pick(0, lead_clip(edited).notes->notes.size() - 1)];
        pitch::NoteEdit edit;
        edit.id = target.id;
        edit.manual_cents = static_cast<float>(pick(1, 100));
        // Keeps one edit for each note: without this, picking note 1 would leave two edits for it,
        // as the fixture already has one.
        std::erase_if(lead_clip(edited).note_edits, [&](const pitch::NoteEdit& e) { return e.id == target.id; });
        lead_clip(edited).note_edits.push_back(edit);
        const auto one = diff_project_states(old_state, state_of(edited));
        ASSERT_TRUE(one.has_value()) << one.error().message();
        ASSERT_EQ(one->render_spans.size(), 1u);
        const std::uint32_t asset_rate = edited.assets[0].sample_rate;
        // Converts the bare note range without margin or context, so the two checks below are a
        // lower limit: the span must cover the note but may be wider. The exact widths are left to
        // the tables above.
        const auto reach = resample::check_resampling_selection(asset_rate, kFrames, edited.render_settings.sample_rate,
                                                                target.range.start, target.range.end)
                               .value();
        const std::uint64_t position = lead_clip(edited).position;
        EXPECT_LE(one->render_spans[0].start, position + reach.first);
        EXPECT_GE(one->render_spans[0].end, position + reach.end);

        // Any mix of changes: spans sorted, disjoint and not touching.
        Project changed = base;
        // The three changes are drawn independently and may repeat or cancel out; toggling solo
        // twice on one track restores it, so an empty result is possible and passes.
        for (int k = 0; k < 3; ++k) {
            Clip& clip = lead_clip(changed);
            switch (pick(0, 6)) {
                case 0:
                    changed.tracks[pick(0, 1)].gain_db = -static_cast<float>(pick(1, 12));
                    break;
                case 1:
                    changed.tracks[pick(0, 1)].solo ^= true;
                    break;
                case 2:
                    clip.position = pick(0, 200000);
                    break;
                case 3:
                    // Draws 0 to 6, which never equals the fixture's -2, so the edit always
                    // differs from the base.
                    clip.note_edits[0].gain_db = static_cast<float>(pick(0, 6));
                    break;
                case 4: {
                    pitch::SelectionEdit selection;
                    const std::uint64_t at = pick(0, kFrames - 1000);
                    // The range has at least one frame and stays inside the asset: the latest
                    // start is 479000 and the longest selection 999, which ends at 479999.
                    selection.range = {at, at + pick(1, 999)};
                    selection.parameters.retune_ms = 20.0f;
                    clip.selections.push_back(selection);
                    break;
                }
                case 5:
                    clip.note_formants.push_back({clip.notes->notes.back().id, {1.0f, 1.0f, 0.0f}});
                    break;
                default:
                    changed.name = "Changed " + std::to_string(k);
                    break;
            }
        }
        const auto diff = diff_project_states(old_state, state_of(changed));
        ASSERT_TRUE(diff.has_value()) << diff.error().message();
        // The comparison between neighbours is strict because spans that merely touch must already
        // be merged: {0, 100} followed by {100, 150} would fail here. No span may be empty either.
        for (std::size_t i = 0; i < diff->render_spans.size(); ++i) {
            EXPECT_LT(diff->render_spans[i].start, diff->render_spans[i].end);
            if (i > 0) {
                EXPECT_GT(diff->render_spans[i].start, diff->render_spans[i - 1].end);
            }
        }
    }
}

}  // namespace
}  // namespace engine
