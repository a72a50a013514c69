#pragma once
// One melody line from a MIDI guide, placed on a take's audio clock.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/service/engine_fault.hpp"
#include "midi/parsed_midi_file.hpp"
#include "pitch/alignment/reference_alignment.hpp"

namespace engine {

struct MidiMelody {
    // Id = the note's position in its track from 1 (zero-length notes count);
    // sorted by start frame, none overlapping; confidence 1.
    std::vector<pitch::MelodyObservation> observations;
    std::uint64_t length_frames = 0;  // the file's length on the audio clock
};

// The named track (`track_index` into the parsed tracks, whatever its channel)
// or the first non-percussion track with notes that never overlap, as
// observations at `sample_rate` with frequencies at `a4_hz`. Errors:
// InvalidInput with the track and note texts, MidiRead for a tempo-map
// failure, Theory for a frequency the MIDI conversion refuses.
[[nodiscard]] std::expected<MidiMelody, EngineFault> melody_from_midi(const midi::ParsedMidiFile& file,
                                                                      std::optional<std::size_t> track_index,
                                                                      std::uint32_t sample_rate, double a4_hz);

// melody_from_midi of the file read from `path`; a read failure is MidiRead.
[[nodiscard]] std::expected<MidiMelody, EngineFault> pick_melody_track(const std::filesystem::path& path,
                                                                       std::optional<std::size_t> track_index,
                                                                       std::uint32_t sample_rate, double a4_hz);

}  // namespace engine
