// Every stored record of the harmony core against its golden texts.

#include <gtest/gtest.h>

#include <vector>

#include "harmony/scale_json.hpp"
#include "record_golden.hpp"

namespace harmony {
namespace {

using json::testing::list_reader;
using json::testing::list_writer;

std::vector<Scale> scales() {
    // Goes through custom_scale_kind so that the list of scales covers both stored forms of a
    // kind: a plain name and an object holding intervals.
    const std::uint8_t pentatonic[] = {0, 2, 4, 7, 9};
    return {Scale{}, {Note::Fs, {ScaleKind::Tag::Dorian, 0}}, {Note::As, custom_scale_kind(pentatonic).value()}};
}

std::vector<TargetRegion> target_regions() {
    TargetRules rules;
    rules.scale = {Note::E, {ScaleKind::Tag::HarmonicMinor, 0}};
    rules.range = {40, 84};
    // Three classes leave the default Inherit, so all four rule names appear in the stored text.
    rules.notes[1] = NoteRule::Allow;
    rules.notes[6] = NoteRule::Forbid;
    rules.notes[11] = NoteRule::Bypass;
    rules.max_shift_semitones = 0.5;
    // The first region keeps the default rules, and the second starts exactly where it ends.
    return {{0, 48000, {}}, {48000, 96000, rules}};
}

TEST(HarmonyRecordsGolden, WritersMatchTheStoredTexts) {
    // The names exercise string output: a quote and a tab need JSON escapes, and the sharp sign
    // lies outside ASCII. An empty interval list and both bass states are covered too.
    const std::vector<ChordSymbol> chords = {
        {"Dm7b5/Ab", Note::D, ChordQuality::HalfDiminished, {0, 3, 6, 10}, Note::Gs},
        {"E\"sus\"\t4", Note::E, ChordQuality::Sus4, {}, std::nullopt},
        {"F♯m", Note::Fs, ChordQuality::Minor, {0, 3, 7}, std::nullopt},
    };
    const json::testing::GoldenRecord cases[] = {
        json::testing::golden("scales", scales(), list_writer(write_scale), list_reader(read_scale)),
        json::testing::golden("chord_symbols", chords, list_writer(write_chord_symbol), list_reader(read_chord_symbol)),
        json::testing::golden("target_regions", target_regions(), list_writer(write_target_region),
                              list_reader(read_target_region)),
    };
    for (const auto& c : cases) json::testing::expect_golden(c);
}

}  // namespace
}  // namespace harmony
