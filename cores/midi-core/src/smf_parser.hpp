#pragma once
// Chunks and events of a Standard MIDI File, with running status and variable-length quantities.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace midi::detail {

struct SmfHeader {
    std::uint16_t format = 0;
    std::uint16_t track_count = 0;
    std::uint16_t division = 0;  // top bit set: SMPTE frames per second (negated) and subframes
};

enum class SmfEventKind : std::uint8_t { Channel, Meta, SysEx };

struct SmfEvent {
    std::uint32_t delta = 0;
    SmfEventKind kind = SmfEventKind::Channel;
    std::uint8_t status = 0;     // channel status byte; 0xFF for meta, 0xF0 or 0xF7 for system exclusive
    std::uint8_t meta_type = 0;  // meta events only
    std::uint8_t data1 = 0;      // channel events only; data2 is 0 for one-byte messages
    std::uint8_t data2 = 0;
    std::span<const std::uint8_t> payload;  // meta and system exclusive data
};

// The events of one track chunk, one at a time. Stops after an end-of-track event or at the chunk's end.
class SmfEventReader {
public:
    explicit SmfEventReader(std::span<const std::uint8_t> track) : bytes_(track) {}

    // The next event, nothing at the end, or the reason the bytes are malformed.
    std::expected<std::optional<SmfEvent>, std::string> next();

private:
    std::expected<std::uint32_t, std::string> vlq();
    std::expected<std::uint8_t, std::string> byte();
    std::expected<std::span<const std::uint8_t>, std::string> take(std::uint32_t count);

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::uint8_t running_status_ = 0;  // 0: none
    bool ended_ = false;
};

struct SmfFile {
    SmfHeader header;
    std::vector<std::span<const std::uint8_t>> tracks;  // the bodies of the "MTrk" chunks, every event checked
};

// Splits `bytes` into the header and the track chunks and checks every event; chunks of other types are
// skipped. The error is a description of the first fault.
std::expected<SmfFile, std::string> parse_smf(std::span<const std::uint8_t> bytes);

}  // namespace midi::detail
