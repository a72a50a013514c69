// Fuzz target of the Standard MIDI File reader: any bytes give a parsed file or an error, never a crash,
// and every parsed note lies inside the file's length.

#include "midi/parsed_midi_file.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parsed = midi::parse_midi_file(std::span<const std::uint8_t>(data, size));
    if (!parsed) {
        if (parsed.error().message().empty()) std::abort();
        return 0;
    }
    for (const auto& track : parsed->tracks) {
        for (const auto& note : track.notes) {
            if (note.start_tick > note.end_tick || note.end_tick > parsed->length_ticks) std::abort();
        }
        // Conversions of the file's own ticks are defined for any map the reader builds.
        (void)midi::ticks_to_frames(parsed->tempo_map, parsed->length_ticks, 48000);
    }
    return 0;
}
