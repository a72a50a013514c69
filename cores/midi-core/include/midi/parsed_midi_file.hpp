#pragma once
// Standard MIDI File reader: note tracks per file track and channel, the tempo map and the length in ticks.

#include "midi/midi_note.hpp"
#include "midi/midi_read_error.hpp"
#include "midi/tempo_map.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace midi {

// One channel of one file track, or a file track that sounds no note.
struct MidiFileTrack {
    std::optional<std::string> name;      // the track's first track-name event, invalid UTF-8 replaced by U+FFFD
    std::vector<MidiNote> notes;          // sorted by start_tick, then key (stable)
    std::optional<std::uint8_t> channel;  // 0..15; absent only for a track without notes
    std::optional<std::uint8_t> program;  // the channel's first program change in this track
    bool percussion = false;              // channel 9
};

struct ParsedMidiFile {
    // In file track order, and within one file track in the order its channels first sound a note.
    std::vector<MidiFileTrack> tracks;
    TempoMap tempo_map;
    std::uint64_t length_ticks = 0;  // the tick of the last event of the longest track
};

// [any-thread] Parses a format 0 or 1 file with a metrical division. A note-on of a sounding key ends that
// note first; notes left sounding end at their track's last tick; unpaired note-offs are dropped.
// Errors, all Parse: "invalid SMF data: ..." for malformed bytes, the format 2 and SMPTE division texts,
// "metrical division declares zero ticks per beat", and the tempo map's texts.
[[nodiscard]] std::expected<ParsedMidiFile, MidiReadError> parse_midi_file(std::span<const std::uint8_t> bytes);

// [any-thread] Reads the whole file at `path` (no size limit; no symbolic link, regular files only) and
// parses it. A read failure gives Io.
[[nodiscard]] std::expected<ParsedMidiFile, MidiReadError> read_midi_file(const std::filesystem::path& path);

}  // namespace midi
