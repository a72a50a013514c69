// Edits across a re-analysis and curve trimming, and reference equality.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "edit_fixtures.hpp"
#include "engine/edits/apply_edit.hpp"

namespace engine {
namespace {

using namespace engine::testing;

// Runs keep_edits_over_reanalysis on a clip with a curve edit on note 2 and a formant entry on
// note 3, and varies the new analysis. Either the edits survive, trimmed to the new note ranges,
// or the call fails and the clip stays as it was.
TEST(EditOps, ReanalysisKeepsEditsAndTrimsTheirCurves) {
    const pitch::NoteSequence analysed = take_notes();
    pitch::NoteEdit edited;
    edited.id = {2};
    edited.curve = {{12800, 10.0f}, {15000, 20.0f}, {19000, 30.0f}};

    pitch::NoteSequence shorter = analysed;
    // The range end is exclusive, so the last frame left in this note is 15999, and the curve
    // point at 19000 falls outside.
    shorter.notes[1].range.end = 16000;
    pitch::NoteSequence without_second = analysed;
    without_second.notes.erase(without_second.notes.begin() + 1);
    pitch::NoteSequence without_third = analysed;
    without_third.notes.pop_back();

    struct Case {
        const char* name;
        // Whether the clip carries its own note list or leaves it unset, in which case the
        // analysed notes are passed in separately.
        bool own_notes;
        pitch::NoteSequence new_notes;
        std::optional<std::string> error;
        std::vector<pitch::DrawnPoint> curve;  // of the edit afterwards
    };
    // In the trimming case the new end point is interpolated between 15000 (20) and 19000 (30):
    // 999 of 4000 frames along gives about 22.5. The last two cases show that losing a note with a
    // pitch edit is an error, while losing one that has just a formant entry is not.
    const Case cases[] = {
        {"equal notes change nothing", false, analysed, std::nullopt, edited.curve},
        {"equal own notes change nothing", true, analysed, std::nullopt, edited.curve},
        {"moved end trims the curve",
         false,
         shorter,
         std::nullopt,
         {{12800, 10.0f}, {15000, 20.0f}, {15999, 20.0f + 10.0f * 999.0f / 4000.0f}}},
        {"dropped edited note", true, without_second, "invalid project: reanalysis would remove edited note NoteId(2)",
         edited.curve},
        {"dropped note with only a formant entry", false, without_third, std::nullopt, edited.curve},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip;
        clip.asset = kTake;
        if (c.own_notes) clip.notes = analysed;
        clip.note_edits = {edited};
        clip.note_formants = {{{3}, {}}};
        const Clip before = clip;
        const auto result = keep_edits_over_reanalysis(clip, analysed, c.new_notes);
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message(), *c.error);
            // A refused reanalysis must not leave the clip half updated.
            EXPECT_TRUE(clip == before);
            continue;
        }
        ASSERT_TRUE(result);
        const bool unchanged = c.new_notes == analysed;
        // With equal notes the clip's list stays as it was, even if unset. With different notes
        // the clip takes over the new list, also when it had none of its own.
        EXPECT_EQ(clip.notes, unchanged ? before.notes : std::optional(c.new_notes));
        ASSERT_EQ(clip.note_edits.size(), 1u);
        expect_curve(clip.note_edits[0].curve, c.curve);
        EXPECT_EQ(clip.note_formants, before.note_formants);
    }
}

TEST(EditOps, TrimDrawnPointsEndsAtTheRangesFirstAndLastFrame) {
    const std::vector<pitch::DrawnPoint> curve = {{100, 0.0f}, {200, 100.0f}, {300, -100.0f}};
    struct Case {
        const char* name;
        // Start is inclusive and end exclusive, so 150 to 251 covers frames 150 through 250.
        std::uint64_t start, end;
        std::vector<pitch::DrawnPoint> expected;
    };
    // A cut between two points is interpolated linearly: 210 lies a tenth of the way from 100 down
    // to -100, giving 80, and 219 gives 62. Outside the curve the nearest end value is held, so
    // frame 0 gets 0 and frame 399 gets -100. A one-frame range yields a single point, not two at
    // the same frame.
    const Case cases[] = {
        {"inside", 150, 251, {{150, 50.0f}, {200, 100.0f}, {250, 0.0f}}},
        {"points at both ends stay", 100, 301, curve},
        {"wider holds the end values", 0, 400, {{0, 0.0f}, {100, 0.0f}, {200, 100.0f}, {300, -100.0f}, {399, -100.0f}}},
        {"between two points", 210, 220, {{210, 80.0f}, {219, 62.0f}}},
        {"one frame", 200, 201, {{200, 100.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_curve(trim_drawn_points(curve, c.start, c.end), c.expected);
    }
    EXPECT_TRUE(trim_drawn_points({}, 0, 10).empty());
    // Curves inside a batch are not yet checked; an unordered one still trims.
    const std::vector<pitch::DrawnPoint> unordered = {{100, 0.0f}, {300, 10.0f}, {200, 20.0f}};
    // Frame 150 is interpolated between the neighbours as listed, 100 and 300, giving 2.5. Frame
    // 249 lies past the last listed point, 200, and so holds its value of 20.
    expect_curve(trim_drawn_points(unordered, 150, 250), {{150, 2.5f}, {200, 20.0f}, {249, 20.0f}});
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

using namespace engine::testing;

TEST(EditOps, ReferencesEqualComparesSourceSettingsAndMatches) {
    // The size and hash text are the same for each MIDI reference built here, so two of them
    // differ just by path and track unless a case changes more.
    auto midi = [](std::filesystem::path path, std::optional<std::uint64_t> track) {
        ReferenceTrack reference;
        reference.source.value = ReferenceSource::Midi{std::move(path), track, {10, std::string(64, 'a')}};
        return reference;
    };
    ReferenceTrack vocal;
    vocal.source.value = ReferenceSource::Vocal{kOtherTake};
    ReferenceTrack other_asset = vocal;
    other_asset.source.value = ReferenceSource::Vocal{kTake};
    ReferenceTrack nan_settings = vocal;
    nan_settings.settings.pitch_strength = std::numeric_limits<float>::quiet_NaN();
    ReferenceTrack matched = vocal;
    matched.manual = {{{1}, std::nullopt}};
    ReferenceTrack other_print = midi("/songs/a.mid", 1);
    // Changes the byte count alone; path, track and hash text still match, so the fingerprint has
    // to be what tells them apart.
    std::get<ReferenceSource::Midi>(other_print.source.value).fingerprint.encoded_bytes = 11;

    struct Case {
        const char* name;
        std::optional<ReferenceTrack> a, b;
        bool equal;
    };
    // filesystem::path compares element by element, so a doubled slash makes no difference. NaN is
    // unequal to itself, so a reference holding one does not even equal its own copy. An unset
    // track differs from track 1, whatever an automatic choice would pick.
    const Case cases[] = {
        {"both absent", std::nullopt, std::nullopt, true},
        {"one absent", vocal, std::nullopt, false},
        {"same asset", vocal, vocal, true},
        {"other asset", vocal, other_asset, false},
        {"vocal against midi", vocal, midi("/songs/a.mid", 1), false},
        {"paths equal by component", midi("/songs//a.mid", 1), midi("/songs/a.mid", 1), true},
        {"other path", midi("/songs/b.mid", 1), midi("/songs/a.mid", 1), false},
        {"track chosen against automatic", midi("/songs/a.mid", 1), midi("/songs/a.mid", std::nullopt), false},
        {"other fingerprint", other_print, midi("/songs/a.mid", 1), false},
        {"a NaN setting", nan_settings, nan_settings, false},
        {"other manual matches", vocal, matched, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(references_equal(c.a, c.b), c.equal);
    }
}

}  // namespace
}  // namespace engine
