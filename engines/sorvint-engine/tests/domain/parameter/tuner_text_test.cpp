/*
 * Checks the note name, in-tune and voice range texts of the tuner through tables of inputs and
 * expected results.
 */
#include "rack/domain/parameter/tuner_text.hpp"

#include <gtest/gtest.h>

namespace rack {
namespace {

TEST(TunerText, NoteNames) {
    struct Case {
        std::int32_t note;
        std::string_view text;
    };
    // The octave is the floor of note / 12, less one: 60 / 12 - 1 = 4. Note -1 floors to -1 and
    // gives B-2, where truncating division would give B-1.
    const Case cases[] = {{60, "C4"}, {61, "C\u266f4"}, {0, "C-1"}, {69, "A4"}, {127, "G9"}, {11, "B-1"}, {-1, "B-2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(note_name_text(c.note), c.text);
    }
}

TEST(TunerText, InTuneWithinFiveCents) {
    struct Case {
        float cents;
        bool in_tune;
    };
    const Case cases[] = {{0, true}, {5, true}, {-5, true}, {5.01f, false}, {-12, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cents);
        EXPECT_EQ(pitch_in_tune(c.cents), c.in_tune);
    }
}

TEST(TunerText, VoiceRanges) {
    struct Case {
        std::int32_t note;
        std::string_view label;
    };
    // Both edges of each range are listed, and 35 and 89 fall outside them all.
    const Case cases[] = {{35, "Vocal"}, {36, "Bass"}, {47, "Bass"}, {48, "Baritone"}, {54, "Baritone"}, {55, "Tenor"},
                          {63, "Tenor"}, {64, "Alto"}, {71, "Alto"}, {72, "Soprano"},  {88, "Soprano"},  {89, "Vocal"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(voice_range_label(c.note), c.label);
    }
}

}  // namespace
}  // namespace rack
