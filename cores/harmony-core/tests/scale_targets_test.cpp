/*
 * Checks target selection from the single pitch up to the whole melody. The first tests fix the
 * order of candidates and the choice for one pitch, the later ones the path search, region lookup
 * and error texts of assign_scale_targets. Many inputs sit on a tie or a limit, so a change in
 * rounding, sort stability or a comparison shows up as a different note.
 */
#include "harmony/scale_targets.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace harmony {
namespace {

// All else stays at the defaults, including the shift of 3 semitones, so 66.0 can reach 63..69.
const TargetRules kCMajor = target_rules_for_scale({Note::C, {ScaleKind::Tag::Major, 0}});

std::vector<int> assigned_notes(const std::vector<ScaleTarget>& targets) {
    std::vector<int> notes;
    // Bypass and NoTarget both become -1, so tests that must tell them apart also check the kind
    // or the target itself.
    for (ScaleTarget t : targets) notes.push_back(t.kind == ScaleTarget::Kind::Assigned ? t.midi_note : -1);
    return notes;
}

TEST(ScaleTargets, Candidates) {
    TargetRules shift_zero = default_target_rules();
    shift_zero.max_shift_semitones = 0.0;
    TargetRules forbid_all = default_target_rules();
    forbid_all.notes.fill(NoteRule::Forbid);
    TargetRules bypass_d = kCMajor;
    bypass_d.notes[2] = NoteRule::Bypass;
    // Expected lists are nearest first, the lower note leading on a tie. For 66.0 the scale notes
    // in reach are 64, 65, 67 and 69; 65 and 67 are both 1 away, so 65 leads. Around 60.4 six
    // notes are in reach, and 63, at 2.6 the furthest, is dropped by the limit of five. 62.3
    // rounds to 62, a D, so its Bypass rule ends the search.
    const struct {
        const char* name;
        TargetRules rules;
        double pitch;
        std::vector<int> expected;  // -1: no assigned note
        ScaleTarget::Kind first_kind;
    } cases[] = {
        {"chromatic around 60.4", default_target_rules(), 60.4, {60, 61, 59, 62, 58}, ScaleTarget::Kind::Assigned},
        {"C major between F and G", kCMajor, 66.0, {65, 67, 64, 69}, ScaleTarget::Kind::Assigned},
        {"C major at 60.5", kCMajor, 60.5, {60, 59, 62}, ScaleTarget::Kind::Assigned},
        {"shift 0 off the grid", shift_zero, 60.2, {-1}, ScaleTarget::Kind::NoTarget},
        {"shift 0 on the grid", shift_zero, 60.0, {60}, ScaleTarget::Kind::Assigned},
        {"everything forbidden", forbid_all, 60.0, {-1}, ScaleTarget::Kind::NoTarget},
        {"bypass on D", bypass_d, 62.3, {-1}, ScaleTarget::Kind::Bypass},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto candidates = candidate_targets(c.rules, c.pitch);
        EXPECT_EQ(assigned_notes(candidates), c.expected);
        EXPECT_EQ(candidates.front().kind, c.first_kind);
    }
}

TEST(ScaleTargets, TargetForPitch) {
    EXPECT_EQ(target_for_pitch(kCMajor, 66.0).value(), ScaleTarget::assigned(65));
    EXPECT_EQ(target_for_pitch(kCMajor, 128.0).error().message(), "invalid pitch: melody pitch must be in MIDI range");
    TargetRules bad = kCMajor;
    // NaN compares false with both limits, so it must be refused like a shift that is too large.
    bad.max_shift_semitones = std::nan("");
    EXPECT_EQ(target_for_pitch(bad, 60.0).error().message(),
              "invalid melody targets: maximum shift must be in 0..=127 semitones");
}

TEST(ScaleTargets, AssignmentKeepsTheMelodyStep) {
    // Both pitches lie midway between scale notes. 60 to 62 and 62 to 64 each keep the sung step
    // of 2 and cost 1.4 per note, 2.8 in all; the tie goes to the lower pair. Moving 60 to 64
    // would add 1 for the wider step.
    const MelodyNote notes[] = {{0, 100, 61.0, 0.0}, {100, 200, 63.0, 0.0}};
    EXPECT_EQ(assigned_notes(assign_scale_targets(notes, kCMajor, {}).value()), (std::vector<int>{60, 62}));
}

TEST(ScaleTargets, BypassAndRegions) {
    TargetRules bypass_d = kCMajor;
    bypass_d.notes[2] = NoteRule::Bypass;
    const MelodyNote melody[] = {{0, 100, 60.1, 0.0}, {100, 200, 62.3, 0.0}, {200, 300, 64.2, 0.0}};
    const auto targets = assign_scale_targets(melody, bypass_d, {}).value();
    EXPECT_EQ(targets[1], ScaleTarget::bypass());
    // The bypassed middle note does not break the path: its neighbours still get their nearest
    // notes.
    EXPECT_EQ(assigned_notes(targets), (std::vector<int>{60, -1, 64}));

    // A region over the second half of a note applies only when it holds the midpoint.
    TargetRules forbid_all = default_target_rules();
    forbid_all.notes.fill(NoteRule::Forbid);
    const MelodyNote one[] = {{0, 100, 60.0, 0.0}};
    // The midpoint of 0..100 is 50, so a region starting at 51 misses it, while one starting at 50
    // holds it because starts are inclusive.
    const TargetRegion late[] = {{51, 100, forbid_all}};
    const TargetRegion middle[] = {{50, 100, forbid_all}};
    EXPECT_EQ(assign_scale_targets(one, kCMajor, late).value(), std::vector{ScaleTarget::assigned(60)});
    EXPECT_EQ(assign_scale_targets(one, kCMajor, middle).value(), std::vector{ScaleTarget::no_target()});
}

TEST(ScaleTargets, AssignmentErrors) {
    TargetRules bad_shift = kCMajor;
    // Just past the limit, as 127 itself is allowed.
    bad_shift.max_shift_semitones = 128.0;
    const MelodyNote ok[] = {{0, 100, 60.0, 0.0}};
    // Starts one unit before the previous note ends; a start of 100 would be accepted.
    const MelodyNote overlapping[] = {{0, 100, 60.0, 0.0}, {99, 200, 62.0, 0.0}};
    const MelodyNote empty_span[] = {{100, 100, 60.0, 0.0}};
    const MelodyNote wild_motion[] = {{0, 100, 60.0, 200.0}};
    const MelodyNote high[] = {{0, 100, 127.5, 0.0}};
    const TargetRegion regions_overlap[] = {{0, 100, kCMajor}, {50, 150, kCMajor}};
    const TargetRegion empty_region[] = {{10, 10, kCMajor}};
    // A row breaks a single rule, so its text does not depend on the order in which the checks
    // run.
    const struct {
        const char* name;
        std::span<const MelodyNote> notes;
        TargetRules rules;
        std::span<const TargetRegion> regions;
        const char* text;
    } cases[] = {
        {"shift", ok, bad_shift, {}, "invalid melody targets: maximum shift must be in 0..=127 semitones"},
        {"pitch", high, kCMajor, {}, "invalid pitch: melody pitch must be in MIDI range"},
        {"empty note", empty_span, kCMajor, {}, "invalid melody targets: notes need a nonempty span and a valid pitch motion"},
        {"motion", wild_motion, kCMajor, {}, "invalid melody targets: notes need a nonempty span and a valid pitch motion"},
        {"empty region", ok, kCMajor, empty_region, "invalid melody targets: local rules need a nonempty span"},
        {"overlapping notes", overlapping, kCMajor, {}, "invalid melody targets: notes and local rules need ordered disjoint spans"},
        {"overlapping regions", ok, kCMajor, regions_overlap,
         "invalid melody targets: notes and local rules need ordered disjoint spans"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = assign_scale_targets(c.notes, c.rules, c.regions);
        // Ends the test before error() is called on a result that holds a value.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.text);
    }
    // An empty melody is not an error: with valid rules it gives an empty list.
    EXPECT_TRUE(assign_scale_targets({}, kCMajor, {}).value().empty());
}

}  // namespace
}  // namespace harmony
