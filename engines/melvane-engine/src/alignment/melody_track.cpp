/*
 * Turns one track of a parsed MIDI file into a monophonic melody whose note spans are counted in
 * frames at a given sample rate. A track is taken by index or found by search, its ticks go
 * through the file's tempo map and its keys become frequencies relative to the given A4. The notes
 * are then sorted and checked for overlap in frames, so a returned melody is never empty and its
 * spans never overlap.
 */
#include "engine/alignment/melody_track.hpp"

#include <algorithm>
#include <cmath>

#include "harmony/scale.hpp"
#include "midi/tempo_map.hpp"

namespace engine {

using midi::MidiFileTrack;
using midi::MidiNote;
using midi::ParsedMidiFile;

namespace {

std::unexpected<EngineFault> invalid(const char* text) { return std::unexpected(EngineFault::invalid_input(text)); }

// Wraps a tempo map error as a MIDI parse error, so the caller gets it by the same conversion as a
// failure to read the file.
std::unexpected<EngineFault> tempo_failure(midi::TempoMapError error) {
    return std::unexpected(to_engine_fault(midi::MidiReadError{midi::MidiReadError::Parse{midi::message(error)}}));
}

// Compares each note with the one stored before it. Notes that touch are accepted: an end at tick
// 480 followed by a start at 480 passes, a start at 479 does not. An empty track passes too, which
// is why the search tests for notes separately.
bool monophonic(const MidiFileTrack& track) {
    for (std::size_t i = 1; i < track.notes.size(); ++i) {
        if (track.notes[i - 1].end_tick > track.notes[i].start_tick) return false;
    }
    return true;
}

}  // namespace

std::expected<MidiMelody, EngineFault> melody_from_midi(const ParsedMidiFile& file,
                                                             std::optional<std::size_t> track_index,
                                                             std::uint32_t sample_rate, double a4_hz) {
    const MidiFileTrack* track = nullptr;
    if (track_index) {
        // An explicit index skips the percussion and monophony tests of the search; empty or
        // overlapping content is still refused after the conversion to frames.
        if (*track_index >= file.tracks.size()) return invalid("MIDI track index is outside the file");
        track = &file.tracks[*track_index];
    } else {
        const auto found = std::find_if(file.tracks.begin(), file.tracks.end(), [](const MidiFileTrack& t) {
            return !t.percussion && !t.notes.empty() && monophonic(t);
        });
        if (found == file.tracks.end()) return invalid("MIDI file has no monophonic melody track");
        track = &*found;
    }

    MidiMelody melody;
    for (std::size_t i = 0; i < track->notes.size(); ++i) {
        const MidiNote& note = track->notes[i];
        const auto start = ticks_to_frames(file.tempo_map, note.start_tick, sample_rate);
        if (!start) return tempo_failure(start.error());
        const auto end = ticks_to_frames(file.tempo_map, note.end_tick, sample_rate);
        if (!end) return tempo_failure(end.error());
        // A short note can have both ends on the same frame. It is dropped, since it would leave
        // an empty span.
        if (*start == *end) continue;
        if (*end < *start) return invalid("invalid MIDI note range");
        const auto frequency = harmony::midi_to_frequency(a4_hz, static_cast<double>(note.key));
        if (!frequency) return std::unexpected(to_engine_fault(frequency.error()));
        const auto pitch = static_cast<float>(*frequency);
        // Checked after narrowing to float, because a finite double can still become infinite or
        // zero there. The negated form also catches NaN.
        if (!(std::isfinite(pitch) && pitch > 0.0f)) return invalid("MIDI pitch is outside the analysis range");
        // The id is the note's position in the track plus one, counted before any note is dropped.
        // If the second of three notes is dropped, the ids left are 1 and 3.
        melody.observations.push_back({pitch::NoteId{i + 1}, {*start, *end}, pitch, 1.0f});
    }
    // Equal starts are ordered by id, so the result does not depend on how the sort treats ties.
    std::sort(melody.observations.begin(), melody.observations.end(), [](const auto& a, const auto& b) {
        return a.span.start != b.span.start ? a.span.start < b.span.start : a.id < b.id;
    });
    bool overlapping = false;
    for (std::size_t i = 1; i < melody.observations.size(); ++i) {
        // Neighbours are enough here: the spans are sorted by start and none is empty. Spans 0 to
        // 100 and 100 to 200 pass; a second start at 99 is an overlap.
        overlapping = overlapping || melody.observations[i].span.start < melody.observations[i - 1].span.end;
    }
    if (melody.observations.empty() || overlapping) return invalid("choose a nonempty monophonic MIDI melody track");
    // The length comes from the file, not from the last note, so silence after the melody can
    // count towards it.
    const auto length = ticks_to_frames(file.tempo_map, file.length_ticks, sample_rate);
    if (!length) return tempo_failure(length.error());
    melody.length_frames = *length;
    return melody;
}

std::expected<MidiMelody, EngineFault> pick_melody_track(const std::filesystem::path& path,
                                                              std::optional<std::size_t> track_index,
                                                              std::uint32_t sample_rate, double a4_hz) {
    auto file = midi::read_midi_file(path);
    if (!file) return std::unexpected(to_engine_fault(file.error()));
    return melody_from_midi(*file, track_index, sample_rate, a4_hz);
}

}  // namespace engine
