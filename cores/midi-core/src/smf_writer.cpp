/*
 * Encodes notes and settings as a format 1 Standard MIDI File in memory. encode_midi_file first
 * runs validate_smf_export, whose bounds the later narrowing casts and tick subtractions rely on.
 * It then writes the header, a conductor track with the tempo, and one chunk for each input track.
 * A track's bytes gather in its own TrackWriter, which must be fed ticks that never go back, and
 * append_chunk copies them out once their length is known.
 */
#include "midi/smf_writer.hpp"

#include <algorithm>
#include <limits>

namespace midi {

namespace {

constexpr std::uint32_t kMaxTempo = 0xFFFFFF;
constexpr std::uint64_t kMaxDelta = 0x0FFFFFFF;
constexpr std::uint64_t kMaxChunkBytes = std::numeric_limits<std::uint32_t>::max();

constexpr std::uint8_t kMetaText = 0x01;
constexpr std::uint8_t kMetaTrackName = 0x03;
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
constexpr std::uint8_t kMetaSetTempo = 0x51;

MidiWriteError invalid(const char* text) { return {MidiWriteError::InvalidInput{text}}; }
MidiWriteError too_large() { return {MidiWriteError::TooLarge{}}; }

// One track's bytes, with running status and split deltas.
class TrackWriter {
public:
    // `tick` is absolute, not a delta. The running status is cleared at the end because a meta
    // event cancels it, so the next channel message writes its status byte again.
    void meta(std::uint64_t tick, std::uint8_t type, std::span<const std::uint8_t> data) {
        delta(tick);
        bytes_.insert(bytes_.end(), {0xFF, type});
        vlq(data.size());
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        running_status_ = 0;
    }

    void channel(std::uint64_t tick, std::uint8_t status, std::span<const std::uint8_t> data) {
        delta(tick);
        // Compared only after delta(), which may insert filler events that cancel the running
        // status. Two note-ons in a row on channel 0 give 0x90, key, velocity and then just key,
        // velocity.
        if (status != running_status_) bytes_.push_back(status);
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        running_status_ = status;
    }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    void delta(std::uint64_t tick) {
        // Unsigned, so a tick before the previous one would wrap to a huge gap.
        std::uint64_t rest = tick - tick_;
        tick_ = tick;
        // Longer gaps than one variable-length quantity holds go through empty text events.
        while (rest > kMaxDelta) {
            // The longest gap validation lets through, 4294967295 ticks, takes 16 such fillers and
            // leaves a delta of 15.
            vlq(kMaxDelta);
            bytes_.insert(bytes_.end(), {0xFF, kMetaText, 0x00});
            running_status_ = 0;
            rest -= kMaxDelta;
        }
        vlq(rest);
    }

    // Splits off 7 bits at a time, lowest first, then writes the groups highest first with the top
    // bit set on each but the last. 480 splits into 0x60 and 3 and is written as 0x83 0x60; 0
    // still gives one byte.
    void vlq(std::uint64_t value) {
        std::uint8_t groups[10];
        int count = 0;
        do {
            groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        while (count > 1) bytes_.push_back(groups[--count] | 0x80);
        bytes_.push_back(groups[0]);
    }

    std::vector<std::uint8_t> bytes_;
    std::uint64_t tick_ = 0;
    std::uint8_t running_status_ = 0;  // 0: none
};

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.insert(out.end(), {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put_u16(out, static_cast<std::uint16_t>(value >> 16));
    put_u16(out, static_cast<std::uint16_t>(value));
}

std::span<const std::uint8_t> text_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::expected<void, MidiWriteError> append_chunk(std::vector<std::uint8_t>& out, const TrackWriter& track) {
    const auto& body = track.bytes();
    // Checked before anything goes into `out`, since the chunk's length field has 32 bits.
    if (body.size() > kMaxChunkBytes) {
        return std::unexpected(MidiWriteError{MidiWriteError::Encode{"track chunk is longer than 4294967295 bytes"}});
    }
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    put_u32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return {};
}

struct NoteEvent {
    std::uint64_t tick;
    int kind;  // 0 note-off, 2 note-on: note-offs sort first at one tick
    std::uint8_t key;
    std::uint8_t velocity;
};

}  // namespace

std::expected<void, MidiWriteError> validate_smf_export(const SmfSettings& settings,
                                                        std::span<const SmfTrack> tracks) {
    // Read as signed, both 0 and values from 32768 up fail; the latter would set the top bit that
    // marks an SMPTE division. Subtracting 1 wraps tempo 0 to the largest value, so one comparison
    // rejects 0 and anything above 0xFFFFFF.
    if (static_cast<std::int16_t>(settings.ticks_per_quarter) <= 0 ||
        settings.tempo_us_per_quarter - 1 >= kMaxTempo) {
        return std::unexpected(invalid("tempo or PPQ outside SMF bounds"));
    }
    // An empty list wraps to the largest size and is refused here as too large.
    if (tracks.size() - 1 >= kMaxSmfNoteTracks) return std::unexpected(too_large());
    if (settings.length_ticks > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(too_large());
    std::size_t notes = 0;
    for (const SmfTrack& track : tracks) {
        notes += track.notes.size();
        if (notes > kMaxSmfNotes || track.name.size() > kMaxSmfTrackNameBytes) return std::unexpected(too_large());
        if (track.channel > 15 || (track.program && *track.program > 127)) {
            return std::unexpected(invalid("channel or program outside MIDI bounds"));
        }
        for (const MidiNote& n : track.notes) {
            // Start before end keeps a note's on ahead of its own off after sorting, and an end
            // within the length keeps the end-of-track delta from wrapping. Velocity 0 is refused
            // because a note-on carrying it means note-off.
            if (n.start_tick >= n.end_tick || n.end_tick > settings.length_ticks || n.key > 127 || n.velocity == 0 ||
                n.velocity > 127) {
                return std::unexpected(invalid("invalid note pitch, velocity or tick interval"));
            }
        }
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, MidiWriteError> encode_midi_file(const SmfSettings& settings,
                                                                          std::span<const SmfTrack> tracks) {
    if (auto valid = validate_smf_export(settings, tracks); !valid) return std::unexpected(valid.error());

    std::vector<std::uint8_t> out{'M', 'T', 'h', 'd'};
    put_u32(out, 6);
    put_u16(out, 1);
    put_u16(out, static_cast<std::uint16_t>(tracks.size() + 1));
    put_u16(out, settings.ticks_per_quarter);

    const std::uint32_t tempo = settings.tempo_us_per_quarter;
    // Highest byte first: 500000 becomes 0x07 0xA1 0x20.
    const std::uint8_t tempo_bytes[] = {static_cast<std::uint8_t>(tempo >> 16), static_cast<std::uint8_t>(tempo >> 8),
                                        static_cast<std::uint8_t>(tempo)};
    TrackWriter conductor;
    conductor.meta(0, kMetaTrackName, text_bytes("Tempo"));
    conductor.meta(0, kMetaSetTempo, tempo_bytes);
    // Placed at the full length, so silence after the last note is kept.
    conductor.meta(settings.length_ticks, kMetaEndOfTrack, {});
    if (auto appended = append_chunk(out, conductor); !appended) return std::unexpected(appended.error());

    std::vector<NoteEvent> events;
    for (const SmfTrack& track : tracks) {
        TrackWriter writer;
        writer.meta(0, kMetaTrackName, text_bytes(track.name));
        if (track.program) {
            const std::uint8_t program[] = {*track.program};
            writer.channel(0, static_cast<std::uint8_t>(0xC0 | track.channel), program);
        }
        events.clear();
        for (const MidiNote& n : track.notes) {
            events.push_back({n.start_tick, 2, n.key, n.velocity});
            events.push_back({n.end_tick, 0, n.key, 0});
        }
        // When one note ends and another starts on the same key at tick 480, the off goes first;
        // the other order would end the new note at once.
        std::stable_sort(events.begin(), events.end(), [](const NoteEvent& a, const NoteEvent& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.kind < b.kind;
        });
        for (const NoteEvent& e : events) {
            const std::uint8_t data[] = {e.key, e.velocity};
            const std::uint8_t status = e.kind == 0 ? 0x80 : 0x90;
            writer.channel(e.tick, static_cast<std::uint8_t>(status | track.channel), data);
        }
        writer.meta(settings.length_ticks, kMetaEndOfTrack, {});
        if (auto appended = append_chunk(out, writer); !appended) return std::unexpected(appended.error());
    }
    return out;
}

}  // namespace midi
