#pragma once
// Standard MIDI File writer: format 1, a tempo track named "Tempo", then one track per note track.

#include "midi/midi_note.hpp"
#include "midi/midi_write_error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace midi {

struct SmfSettings {
    std::uint64_t length_ticks = 0;          // every track ends here; below 2^32
    std::uint32_t tempo_us_per_quarter = 0;  // the file's one tempo, 1..16777215
    std::uint16_t ticks_per_quarter = 0;     // the division, 1..32767
};

struct SmfTrack {
    std::string name;                     // UTF-8, at most 1024 bytes
    std::vector<MidiNote> notes;          // any order
    std::optional<std::uint8_t> program;  // General MIDI program 0..127, written as a program change
    std::uint8_t channel = 0;             // 0..15, of all the track's events
};

// Names the project code uses for these records.
using MidiTrack = SmfTrack;
using MidiFileSettings = SmfSettings;

// Limits checked by validate_smf_export.
inline constexpr std::size_t kMaxSmfNoteTracks = 128;
inline constexpr std::size_t kMaxSmfNotes = 262144;  // over all tracks together
inline constexpr std::size_t kMaxSmfTrackNameBytes = 1024;

// [any-thread] The first failure, in this order: InvalidInput "tempo or PPQ outside SMF bounds"; TooLarge for
// 0 or more than 128 tracks, then for length_ticks of 2^32 or more; then per track: TooLarge when the running
// note total passes 262144 or the name is too long, InvalidInput "channel or program outside MIDI bounds",
// and per note InvalidInput "invalid note pitch, velocity or tick interval" (start not before end, end
// after length_ticks, key above 127, velocity 0 or above 127).
[[nodiscard]] std::expected<void, MidiWriteError> validate_smf_export(const SmfSettings& settings,
                                                                      std::span<const SmfTrack> tracks);

// [any-thread] The whole file's bytes. Note-offs are true note-off messages and come before note-ons at
// one tick; channel events use running status; a delta above 0x0FFFFFFF is split by empty text events.
// Errors: those of validate_smf_export (checked before any event is built), Encode from the serialiser.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, MidiWriteError> encode_midi_file(
    const SmfSettings& settings, std::span<const SmfTrack> tracks);

}  // namespace midi
