/*
 * Pins the exact message texts of MIDI read and write errors: a fixed prefix followed by the
 * carried detail, or a fixed sentence where the error carries none.
 */
#include "midi/midi_read_error.hpp"
#include "midi/midi_write_error.hpp"

#include <gtest/gtest.h>

namespace midi {
namespace {

TEST(MidiErrors, Texts) {
    const struct {
        std::string actual;
        const char* text;
    } cases[] = {
        {MidiReadError{MidiReadError::Parse{"bad"}}.message(), "midi parse failed: bad"},
        {MidiReadError{MidiReadError::Io{platform::IoError::other("disk gone")}}.message(), "io error: disk gone"},
        {MidiWriteError{MidiWriteError::InvalidInput{"channel or program outside MIDI bounds"}}.message(),
         "invalid SMF export: channel or program outside MIDI bounds"},
        {MidiWriteError{MidiWriteError::TooLarge{}}.message(), "SMF export exceeds its supported size bounds"},
        {MidiWriteError{MidiWriteError::Encode{"chunk too long"}}.message(), "SMF encoding failed: chunk too long"},
    };
    // `actual` is a std::string, so this compares contents, not pointers; a mismatch does not stop
    // the remaining cases.
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.text);
}

}  // namespace
}  // namespace midi
