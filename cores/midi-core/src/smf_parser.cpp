/*
 * Splits a Standard MIDI File into its header and track chunks and decodes the events of a track
 * one at a time. parse_smf checks the chunk headings and reads every declared track to its end
 * with an SmfEventReader, so that a file it accepts can be walked again without errors. The reader
 * keeps a position, the running status and an end mark between calls to next(), which must
 * therefore run in order from the start of a track. Faults come back as text.
 */
#include "smf_parser.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace midi::detail {

namespace {

constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
constexpr std::uint8_t kMetaSetTempo = 0x51;
constexpr std::uint8_t kMetaTimeSignature = 0x58;

// Numbers in the file are stored high byte first; the caller must make sure that four bytes are
// there.
std::uint32_t read_u32(std::span<const std::uint8_t> b) {
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

std::uint16_t read_u16(std::span<const std::uint8_t> b) { return static_cast<std::uint16_t>(b[0] << 8 | b[1]); }

bool valid_smpte_rate(std::uint16_t division) {
    const int fps = -static_cast<std::int8_t>(division >> 8);
    return fps == 24 || fps == 25 || fps == 29 || fps == 30;
}

}  // namespace

std::expected<std::uint8_t, std::string> SmfEventReader::byte() {
    if (pos_ >= bytes_.size()) return std::unexpected(std::string("track data ends inside an event"));
    return bytes_[pos_++];
}

std::expected<std::span<const std::uint8_t>, std::string> SmfEventReader::take(std::uint32_t count) {
    // Compares with the bytes left instead of adding to pos_, which never passes the end, so the
    // subtraction cannot wrap. The result is a view into the track, not a copy, so the input must
    // outlive it.
    if (count > bytes_.size() - pos_) return std::unexpected(std::string("track data ends inside an event"));
    const auto data = bytes_.subspan(pos_, count);
    pos_ += count;
    return data;
}

// Seven bits per byte, high group first, with the top bit set on all but the last: 81 48 gives 1 *
// 128 + 72 = 200. Four bytes limit the value to 0x0FFFFFFF.
std::expected<std::uint32_t, std::string> SmfEventReader::vlq() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const auto b = byte();
        if (!b) return std::unexpected(b.error());
        value = value << 7 | (*b & 0x7F);
        if ((*b & 0x80) == 0) return value;
    }
    return std::unexpected(std::string("variable-length quantity is longer than 4 bytes"));
}

std::expected<std::optional<SmfEvent>, std::string> SmfEventReader::next() {
    // An empty optional means the track is over, either after an end-of-track event or when the
    // bytes run out between two events. Bytes after an end-of-track event are not read.
    if (ended_ || pos_ == bytes_.size()) return std::nullopt;
    SmfEvent event;
    const auto delta = vlq();
    if (!delta) return std::unexpected(delta.error());
    event.delta = *delta;

    const auto first = byte();
    if (!first) return std::unexpected(first.error());
    std::uint8_t status = *first;
    bool have_data1 = false;
    // A first byte below 0x80 is already data, and the status of the last channel event applies
    // again. After 90 3C 64, the bytes 60 3C 00 are a delta of 96 and another 0x90 event with key
    // 3C and velocity 0.
    if (status < 0x80) {
        if (running_status_ == 0) return std::unexpected(std::string("data byte without a running status"));
        event.data1 = status;
        have_data1 = true;
        status = running_status_;
    }
    event.status = status;

    if (status == 0xFF || status == 0xF0 || status == 0xF7) {
        // Meta and SysEx events cancel the running status, so the next channel event must bring
        // its own; 0 marks none, as a real status is at least 0x80.
        running_status_ = 0;
        if (status == 0xFF) {
            const auto type = byte();
            if (!type) return std::unexpected(type.error());
            event.kind = SmfEventKind::Meta;
            event.meta_type = *type;
        } else {
            event.kind = SmfEventKind::SysEx;
        }
        const auto length = vlq();
        if (!length) return std::unexpected(length.error());
        const auto payload = take(*length);
        if (!payload) return std::unexpected(payload.error());
        event.payload = *payload;
        if (event.kind == SmfEventKind::Meta) {
            // parse_midi_file indexes the payloads of these two events without checking, so their
            // sizes must be settled here.
            if (event.meta_type == kMetaSetTempo && payload->size() != 3) {
                return std::unexpected(std::string("set-tempo event needs 3 data bytes"));
            }
            if (event.meta_type == kMetaTimeSignature && payload->size() != 4) {
                return std::unexpected(std::string("time-signature event needs 4 data bytes"));
            }
            // The end-of-track event itself is still returned, so its delta counts towards the
            // length of the track.
            ended_ = event.meta_type == kMetaEndOfTrack;
        }
        return event;
    }
    if (status >= 0xF0) {
        return std::unexpected(fmt::format("system message status 0x{:02X} is not allowed in a file", status));
    }

    event.kind = SmfEventKind::Channel;
    running_status_ = status;
    const int kind = status >> 4;
    // Program change and channel pressure carry one data byte, the other channel messages two.
    const int data_count = (kind == 0xC || kind == 0xD) ? 1 : 2;
    if (!have_data1) {
        const auto b = byte();
        if (!b) return std::unexpected(b.error());
        event.data1 = *b;
    }
    if (data_count == 2) {
        const auto b = byte();
        if (!b) return std::unexpected(b.error());
        event.data2 = *b;
    }
    // Catches a status byte where data was due, and keeps data1 within the 128 keys by which
    // extract_track indexes its slots.
    if (event.data1 > 0x7F || event.data2 > 0x7F) {
        return std::unexpected(std::string("channel message data byte above 127"));
    }
    return event;
}

std::expected<SmfFile, std::string> parse_smf(std::span<const std::uint8_t> bytes) {
    std::size_t pos = 0;
    // The 8-byte chunk heading at `pos`: its type and body, or a description of the fault.
    const auto chunk = [&](std::span<const std::uint8_t>& body) -> std::expected<std::string_view, std::string> {
        // This check comes first so that the subtraction of 8 in the length check below cannot
        // wrap.
        if (bytes.size() - pos < 8) return std::unexpected(std::string("chunk header ends early"));
        const std::string_view type(reinterpret_cast<const char*>(bytes.data() + pos), 4);
        const std::uint32_t length = read_u32(bytes.subspan(pos + 4, 4));
        if (length > bytes.size() - pos - 8) return std::unexpected(std::string("chunk extends past the end of the file"));
        body = bytes.subspan(pos + 8, length);
        pos += 8 + std::size_t{length};
        return type;
    };

    std::span<const std::uint8_t> body;
    const auto first = chunk(body);
    if (!first) return std::unexpected(first.error());
    if (*first != "MThd") return std::unexpected(std::string("file does not start with an MThd chunk"));
    // A longer header is accepted and its extra bytes are ignored.
    if (body.size() < 6) return std::unexpected(std::string("MThd chunk is shorter than 6 bytes"));

    SmfFile file;
    file.header = {read_u16(body), read_u16(body.subspan(2)), read_u16(body.subspan(4))};
    if (file.header.format > 2) return std::unexpected(fmt::format("unknown file format {}", file.header.format));
    if ((file.header.division & 0x8000) != 0 && !valid_smpte_rate(file.header.division)) {
        return std::unexpected(fmt::format("SMPTE division has an invalid frame rate byte 0x{:02X}",
                                           file.header.division >> 8));
    }

    // Stops at the declared number of tracks, so whatever follows the last one is not looked at.
    while (file.tracks.size() < file.header.track_count) {
        if (pos == bytes.size()) {
            return std::unexpected(fmt::format("file declares {} tracks but holds {}", file.header.track_count,
                                               file.tracks.size()));
        }
        const auto type = chunk(body);
        if (!type) return std::unexpected(type.error());
        // Chunks of other types are skipped and do not count as tracks.
        if (*type != "MTrk") continue;
        SmfEventReader reader(body);
        // The events are dropped here; this pass only proves that the track decodes to its end.
        // The number in the error text counts tracks from 0.
        for (;;) {
            const auto event = reader.next();
            if (!event) return std::unexpected(fmt::format("track {}: {}", file.tracks.size(), event.error()));
            if (!*event) break;
        }
        file.tracks.push_back(body);
    }
    return file;
}

}  // namespace midi::detail
