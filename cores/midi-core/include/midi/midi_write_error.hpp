#pragma once
// Failures of encoding a Standard MIDI File.

#include <string>
#include <variant>

namespace midi {

struct MidiWriteError {
    // A setting, track or note outside the MIDI bounds; `text` is one of the fixed texts of the writer.
    struct InvalidInput {
        std::string text;
    };
    // More tracks, notes, name bytes or ticks than the writer supports.
    struct TooLarge {};
    // The serialiser refused the events; `text` is its own message.
    struct Encode {
        std::string text;
    };

    std::variant<InvalidInput, TooLarge, Encode> value;

    std::string message() const;
};

}  // namespace midi
