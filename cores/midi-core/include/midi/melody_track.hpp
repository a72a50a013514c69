#pragma once
// One melody line from a MIDI guide, placed on a take's audio clock.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "harmony/harmony_error.hpp"
#include "midi/midi_read_error.hpp"
#include "midi/parsed_midi_file.hpp"
#include "pitch/reference_alignment.hpp"

namespace midi {

struct MidiMelody {
    // Id = the note's position in its track from 1 (zero-length notes count);
    // sorted by start frame, none overlapping; confidence 1.
    std::vector<pitch::MelodyObservation> observations;
    std::uint64_t length_frames = 0;  // the file's length on the audio clock
};

// InvalidInput prints "invalid input: " + text, as the engine's case does.
struct MelodyTrackError {
    struct InvalidInput {
        std::string text;
    };
    std::variant<InvalidInput, MidiReadError, harmony::HarmonyError> value;

    std::string message() const;
};

// The named track (`track_index` into the parsed tracks, whatever its channel)
// or the first non-percussion track with notes that never overlap, as
// observations at `sample_rate` with frequencies at `a4_hz`.
[[nodiscard]] std::expected<MidiMelody, MelodyTrackError> melody_from_midi(const ParsedMidiFile& file,
                                                                           std::optional<std::size_t> track_index,
                                                                           std::uint32_t sample_rate, double a4_hz);

// melody_from_midi of the file read from `path`; a read failure is MidiReadError.
[[nodiscard]] std::expected<MidiMelody, MelodyTrackError> pick_melody_track(const std::filesystem::path& path,
                                                                            std::optional<std::size_t> track_index,
                                                                            std::uint32_t sample_rate, double a4_hz);

}  // namespace midi
