#pragma once
// One note of a Standard MIDI File, in ticks.

#include <cstdint>

namespace midi {

struct MidiNote {
    std::uint64_t start_tick = 0;  // note on
    std::uint64_t end_tick = 0;    // note off; the writer needs it after start_tick
    std::uint8_t key = 0;          // MIDI note number 0..127
    std::uint8_t velocity = 0;     // note-on velocity 1..127

    friend bool operator==(const MidiNote&, const MidiNote&) = default;
};

}  // namespace midi
