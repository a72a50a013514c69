/*
 * Checks which target each detected note gets from scale rules, an estimated key or timed regions.
 * notes_at() lays out notes at fractional MIDI pitches, automatic_note_targets() picks a target
 * for each, and expect_targets() compares the list with expected MIDI numbers turned into Hz by
 * midi_hz(). Project rules come before the key, and regions are matched by a note's midpoint. The
 * last test covers input that has to be refused with a given kind of fault.
 */
#include "engine/correction/automatic_note_targets.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

using harmony::Note;
using harmony::ScaleKind;
using harmony::TargetRegion;
using harmony::TargetRules;
using pitch::Target;

constexpr double kA4 = 440.0;

// MIDI 69 is A4 and 12 semitones double the frequency, so 81 gives 880 Hz. The work is done in
// double and rounded once at the end, which lets expect_targets() compare for equality.
float midi_hz(double midi) { return static_cast<float>(kA4 * std::exp2((midi - 69.0) / 12.0)); }

// Notes of 100 frames every 200 frames at the given fractional MIDI pitches.
pitch::NoteSequence notes_at(const std::vector<double>& midi) {
    // Ids run from 1, so the next free id is one past the count: three notes fill 600 frames and
    // leave 4 as the next id.
    pitch::NoteSequence seq{1000, 200 * midi.size(), {}, midi.size() + 1};
    for (std::size_t i = 0; i < midi.size(); ++i) {
        pitch::Note note;
        note.id = pitch::NoteId{i + 1};
        note.range = {200 * i, 200 * i + 100};
        note.center = static_cast<float>(kA4 * std::exp2((midi[i] - 69.0) / 12.0));
        note.confidence = 1.0f;
        seq.notes.push_back(note);
    }
    return seq;
}

tonality::KeyEstimate key_of(std::uint8_t tonic, tonality::KeyMode mode) {
    // A default estimate holds no key, which is how the tests below say that none was found.
    tonality::KeyEstimate key;
    key.key = tonality::KeyCandidate{1.0f, tonic, mode};
    return key;
}

TargetRules rules_for(Note tonic, ScaleKind::Tag tag) {
    return harmony::target_rules_for_scale(harmony::Scale{tonic, ScaleKind{tag, 0}});
}

struct Expected {
    Target::Kind kind;
    double midi = 0.0;  // Tune only
};

void expect_targets(const std::vector<pitch::AutomaticTarget>& targets, const std::vector<Expected>& expected) {
    // This leaves only the helper, not the test that called it, but it keeps the loop from reading
    // past a short list.
    ASSERT_EQ(targets.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(targets[i].first, pitch::NoteId{i + 1});
        EXPECT_EQ(targets[i].second.kind, expected[i].kind);
        if (expected[i].kind == Target::Kind::Tune) {
            EXPECT_EQ(targets[i].second.frequency_hz, midi_hz(expected[i].midi));
        }
    }
}

TEST(AutomaticNoteTargets, RulesFromTheProjectOrTheKey) {
    // C#4 + 0.3, F4 - 0.2, A#4 - 0.1.
    const pitch::NoteSequence notes = notes_at({61.3, 64.8, 69.9});
    const tonality::KeyEstimate no_key;
    constexpr auto kTune = Target::Kind::Tune;
    struct Case {
        const char* name;
        tonality::KeyEstimate key;
        std::optional<TargetRules> rules;
        std::vector<Expected> expected;
    };
    // The nearest allowed pitch wins. In C major 61.3 is 0.7 from D (62) and 1.3 from C (60), and
    // 69.9 is 0.9 from A (69) and 1.1 from B (71). D minor has A# (70), only 0.1 away, so the
    // third note changes.
    const Case cases[] = {
        {"C major key", key_of(0, tonality::KeyMode::Major), std::nullopt, {{kTune, 62}, {kTune, 65}, {kTune, 69}}},
        {"A minor key", key_of(9, tonality::KeyMode::Minor), std::nullopt, {{kTune, 62}, {kTune, 65}, {kTune, 69}}},
        {"D minor key", key_of(2, tonality::KeyMode::Minor), std::nullopt, {{kTune, 62}, {kTune, 65}, {kTune, 70}}},
        {"project rules win over the key", key_of(0, tonality::KeyMode::Major), rules_for(Note::Cs, ScaleKind::Tag::Major),
         {{kTune, 61}, {kTune, 65}, {kTune, 70}}},
        {"rules without a key", no_key, rules_for(Note::C, ScaleKind::Tag::Chromatic), {{kTune, 61}, {kTune, 65}, {kTune, 70}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_targets(automatic_note_targets(notes, c.key, c.rules, {}, kA4).value(), c.expected);
    }
    // With no rules, key or regions the list is empty, not filled with Keep.
    EXPECT_TRUE(automatic_note_targets(notes, no_key, std::nullopt, {}, kA4).value().empty());
}

TEST(AutomaticNoteTargets, RegionsWithoutRulesLeaveOtherNotesAlone) {
    const pitch::NoteSequence notes = notes_at({61.3, 64.8, 69.9});
    // Covers the midpoint (250) of the second note only; the first note ends
    // inside it but has its midpoint (50) outside.
    const std::vector<TargetRegion> regions = {{60, 260, rules_for(Note::C, ScaleKind::Tag::Major)}};
    // Once there is a region, notes outside it are listed as Keep, so the result still has one
    // entry per note.
    expect_targets(automatic_note_targets(notes, {}, std::nullopt, regions, kA4).value(),
                   {{Target::Kind::Keep}, {Target::Kind::Tune, 65}, {Target::Kind::Keep}});
}

TEST(AutomaticNoteTargets, BypassAndNoTarget) {
    const pitch::NoteSequence notes = notes_at({61.1, 64.8});
    TargetRules rules = rules_for(Note::C, ScaleKind::Tag::Chromatic);
    rules.notes[1] = harmony::NoteRule::Bypass;  // C#
    // The first note, near C# (61), is outside this range too and still comes back as Bypass, so
    // the range does not override a bypass rule. The second is 5.2 semitones below the lowest
    // allowed pitch and is kept.
    rules.range = {70, 127};                     // nothing near F4
    expect_targets(automatic_note_targets(notes, {}, rules, {}, kA4).value(),
                   {{Target::Kind::Bypass}, {Target::Kind::Keep}});
}

TEST(AutomaticNoteTargets, Failures) {
    pitch::NoteSequence silent = notes_at({60});
    silent.notes[0].center = 0.0f;
    const TargetRules chromatic = rules_for(Note::C, ScaleKind::Tag::Chromatic);
    TargetRules too_far = chromatic;
    too_far.max_shift_semitones = 200.0;

    // A note at the smallest positive f32 whose target, far below it, rounds to 0 as f32.
    pitch::NoteSequence tiny = notes_at({60});
    tiny.notes[0].center = 1.4e-45f;
    // Sets the tuning so that the tiny note reads as about MIDI 115. The highest target allowed
    // below is 60, some 55 semitones lower, or about 1/24 of the frequency: near 6e-47, which a
    // float rounds to 0.
    const double tiny_a4 = 1.4e-45 / std::exp2((115.0 - 69.0) / 12.0);
    TargetRules low_range = chromatic;
    low_range.range = {0, 60};
    // Wide enough for the 55 semitone shift; with a smaller limit the target could be ruled out
    // before its frequency is converted.
    low_range.max_shift_semitones = 127.0;

    struct Case {
        const char* name;
        pitch::NoteSequence notes;
        TargetRules rules;
        double a4;
        std::string message;
        // Index of the fault's variant alternative, taken from a sample fault so that the table
        // does not depend on the order of the alternatives.
        std::size_t fault_case;
    };
    const Case cases[] = {
        {"unpitched note", silent, chromatic, kA4, "invalid pitch: frequency must be positive and finite",
         EngineFault{EngineFault::Theory{}}.value.index()},
        {"bad maximum shift", notes_at({60}), too_far, kA4,
         "invalid melody targets: maximum shift must be in 0..=127 semitones",
         EngineFault{EngineFault::Theory{}}.value.index()},
        {"target below f32", tiny, low_range, tiny_a4, "invalid input: target frequency is unrepresentable",
         EngineFault{EngineFault::InvalidInput{}}.value.index()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto targets = automatic_note_targets(c.notes, {}, c.rules, {}, c.a4);
        ASSERT_FALSE(targets);
        EXPECT_EQ(targets.error().message(), c.message);
        EXPECT_EQ(targets.error().value.index(), c.fault_case);
    }
}

}  // namespace
}  // namespace engine
