/*
 * Turns the bytes of a Standard MIDI File into note lists per track and channel, a tempo map and a
 * length in ticks. parse_smf first checks the structure of the whole file, and the tracks are then
 * walked twice: once over all of them for tempo, meter and length, and once to pair note-ons with
 * note-offs. Both walks go through walk_track, which sums the deltas into absolute ticks and
 * relies on that earlier check. Failures come back as Parse errors, except a failed file read,
 * which is Io.
 */
#include "midi/parsed_midi_file.hpp"

#include "platform/bounded_read.hpp"
#include "platform/process.hpp"
#include "smf_parser.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace midi {

namespace {

using detail::SmfEvent;
using detail::SmfEventKind;
using detail::SmfEventReader;

constexpr std::uint8_t kMetaTrackName = 0x03;
constexpr std::uint8_t kMetaSetTempo = 0x51;
constexpr std::uint8_t kMetaTimeSignature = 0x58;
constexpr std::uint8_t kPercussionChannel = 9;

MidiReadError parse_error(std::string text) { return {MidiReadError::Parse{std::move(text)}}; }

// Calls `visit(event, running_tick)` for every event of a track that parse_smf has checked; returns the
// track's final tick.
template <class Visit>
std::uint64_t walk_track(std::span<const std::uint8_t> track, Visit&& visit) {
    SmfEventReader reader(track);
    std::uint64_t tick = 0;
    // value_or makes a read error look like the end of the track. That loses nothing only because
    // parse_smf has already read the same bytes to their end without an error, so an unchecked
    // track must not be passed in.
    while (const auto event = reader.next().value_or(std::nullopt)) {
        tick += event->delta;
        visit(*event, tick);
    }
    return tick;
}

const char* smpte_rate_name(std::uint16_t division) {
    // The high byte holds the frame rate as a negative two's complement number: 0xE7 is -25 as a
    // signed byte, so negating it gives 25.
    switch (-static_cast<std::int8_t>(division >> 8)) {
        case 24: return "Fps24";
        case 25: return "Fps25";
        case 29: return "Fps29";
        default: return "Fps30";  // parse_smf admits only these four
    }
}

// One file track into one record per channel that sounds a note, or one record without notes.
void extract_track(std::span<const std::uint8_t> track, std::vector<MidiFileTrack>& out) {
    struct Slot {
        bool open = false;
        std::uint64_t start = 0;
        std::uint8_t velocity = 0;
    };
    // One slot per channel and key, so at most one note sounds on each. The indexes stay in range
    // because the channel is masked to 4 bits and the event reader refuses data bytes above 127.
    std::array<std::array<Slot, 128>, 16> slots{};
    std::array<std::vector<MidiNote>, 16> notes;
    std::array<std::optional<std::uint8_t>, 16> programs;
    std::vector<std::uint8_t> channels;  // in the order of their first note-on
    std::optional<std::string> name;

    const auto finish = [&](std::uint8_t channel, std::uint8_t key, std::uint64_t tick) {
        Slot& slot = slots[channel][key];
        // A note is stored when it ends, with the velocity of its note-on; the velocity of a
        // note-off is not kept.
        notes[channel].push_back({slot.start, tick, key, slot.velocity});
        slot.open = false;
    };

    const std::uint64_t end = walk_track(track, [&](const SmfEvent& e, std::uint64_t tick) {
        if (e.kind == SmfEventKind::Meta) {
            if (e.meta_type == kMetaTrackName && !name) {
                name = platform::utf8_lossy({reinterpret_cast<const char*>(e.payload.data()), e.payload.size()});
            }
            return;
        }
        if (e.kind != SmfEventKind::Channel) return;
        const std::uint8_t channel = e.status & 0x0F;
        switch (e.status >> 4) {
            case 0x9:
                if (e.data2 > 0) {
                    // A repeated note-on ends the sounding note on that key.
                    if (slots[channel][e.data1].open) finish(channel, e.data1, tick);
                    slots[channel][e.data1] = {true, tick, e.data2};
                    if (std::find(channels.begin(), channels.end(), channel) == channels.end()) {
                        channels.push_back(channel);
                    }
                    break;
                }
                // A note-on with velocity 0 counts as a note-off, so it shares the code below.
                [[fallthrough]];
            case 0x8:
                if (slots[channel][e.data1].open) finish(channel, e.data1, tick);
                break;
            case 0xC:
                // The first program change wins even if it comes after notes; later ones on the
                // channel are ignored.
                if (!programs[channel]) programs[channel] = e.data1;
                break;
            default: break;
        }
    });

    // Notes still open take the track's last tick as their end: one started at 480 in a track
    // ending at 1920 becomes 480 to 1920.
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        for (std::uint8_t key = 0; key < 128; ++key) {
            if (slots[channel][key].open) finish(channel, key, end);
        }
    }
    // A track without notes, such as one that holds only tempo events, still yields a record, so
    // its name is kept.
    if (channels.empty()) {
        out.push_back({name, {}, std::nullopt, std::nullopt, false});
        return;
    }
    for (const std::uint8_t channel : channels) {
        auto& list = notes[channel];
        // The list is in order of note ends so far: a note from 0 to 960 was stored after one from
        // 480 to 600. When a key is struck twice at one tick, the stable sort keeps the
        // zero-length first note ahead of the second.
        std::stable_sort(list.begin(), list.end(), [](const MidiNote& a, const MidiNote& b) {
            return a.start_tick != b.start_tick ? a.start_tick < b.start_tick : a.key < b.key;
        });
        out.push_back({name, std::move(list), channel, programs[channel], channel == kPercussionChannel});
    }
}

}  // namespace

std::expected<ParsedMidiFile, MidiReadError> parse_midi_file(std::span<const std::uint8_t> bytes) {
    const auto file = detail::parse_smf(bytes);
    if (!file) return std::unexpected(parse_error("invalid SMF data: " + file.error()));
    if (file->header.format == 2) {
        return std::unexpected(
            parse_error("SMF format 2 (sequential independent tracks) is not supported; re-export as format 0 or 1"));
    }
    const std::uint16_t division = file->header.division;
    if ((division & 0x8000) != 0) {
        return std::unexpected(parse_error(fmt::format(
            "SMPTE timecode division ({}, {} subframes) is not supported; only metrical ticks-per-beat files can be "
            "imported",
            smpte_rate_name(division), division & 0xFF)));
    }
    if (division == 0) return std::unexpected(parse_error("metrical division declares zero ticks per beat"));

    ParsedMidiFile parsed;
    // Points from all tracks share these lists, because tempo and meter events are accepted in any
    // track.
    std::vector<TempoPoint> tempo_points;
    std::vector<MeterPoint> meter_points;
    for (const auto track : file->tracks) {
        const std::uint64_t end = walk_track(track, [&](const SmfEvent& e, std::uint64_t tick) {
            if (e.kind != SmfEventKind::Meta) return;
            const auto& p = e.payload;
            if (e.meta_type == kMetaSetTempo) {
                // The tempo is three bytes, high byte first: 07 A1 20 gives 458752 + 41216 + 32 =
                // 500000 us per quarter. The event reader has refused payloads of any other size.
                const std::uint32_t tempo = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
                // Zero is skipped because build_tempo_map would reject the whole file for it.
                if (tempo != 0) tempo_points.push_back({tick, tempo});
            } else if (e.meta_type == kMetaTimeSignature) {
                if (p[0] == 0) {
                    // A numerator of 0 would also fail the map, so the event is read as 4/4.
                    meter_points.push_back({tick, 4, 4});
                } else {
                    // The file stores the denominator as a power of two, so 6/8 arrives as 6 and
                    // 3, and 1 << 3 is 8. The cap at 7 gives 128, the largest power that fits in 8
                    // bits.
                    meter_points.push_back({tick, p[0], static_cast<std::uint8_t>(1u << std::min<unsigned>(p[1], 7))});
                }
            }
        });
        parsed.length_ticks = std::max(parsed.length_ticks, end);
    }
    // Stable: of events at one tick the later track's wins in the map.
    std::stable_sort(tempo_points.begin(), tempo_points.end(),
                     [](const TempoPoint& a, const TempoPoint& b) { return a.tick < b.tick; });
    std::stable_sort(meter_points.begin(), meter_points.end(),
                     [](const MeterPoint& a, const MeterPoint& b) { return a.tick < b.tick; });
    // The map refuses points that go back in tick, and each track starts again from 0, hence the
    // sorts above.
    auto map = build_tempo_map(division, tempo_points, meter_points);
    if (!map) return std::unexpected(parse_error(message(map.error())));
    parsed.tempo_map = std::move(*map);

    for (const auto track : file->tracks) extract_track(track, parsed.tracks);
    return parsed;
}

std::expected<ParsedMidiFile, MidiReadError> read_midi_file(const std::filesystem::path& path) {
    auto bytes = platform::read_bounded_file(path, platform::kUnboundedRead);
    if (!bytes) return std::unexpected(MidiReadError{MidiReadError::Io{std::move(bytes.error().io)}});
    return parse_midi_file(*bytes);
}

}  // namespace midi
