/*
 * Builds small Standard MIDI Files in memory and checks which track melody_from_midi takes as the
 * melody, what observations it makes of the notes, and which message each failure gives.
 * notes_track turns note triples into the event bytes of one track, smf wraps the tracks in
 * chunks, and parse gives the file that the tests hand on. No track carries a tempo event, so the
 * MIDI default of 120 bpm holds and expected frames follow from ticks alone: 480 ticks are half a
 * second, or 24000 frames at 48000 Hz.
 */
#include "engine/alignment/melody_track.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "midi/tempo_map.hpp"

namespace engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

void append(Bytes& out, std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); }

// A whole file: the header chunk, then each track's event bytes in an "MTrk" chunk.
Bytes smf(std::uint16_t division, const std::vector<Bytes>& tracks) {
    // A format 1 header. The track count is written in its low byte only, so a file can hold at
    // most 255 tracks. Division goes out high byte first: 480 becomes 0x01 0xE0.
    Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<std::uint8_t>(tracks.size()),
              static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)};
    for (const Bytes& t : tracks) {
        const auto n = static_cast<std::uint32_t>(t.size());
        append(out, {'M', 'T', 'r', 'k', static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                     static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

// Note on/off pairs at 480 ticks per quarter and 120 bpm (1 tick = 50 frames at 48000 Hz).
Bytes notes_track(std::uint8_t channel, std::initializer_list<std::array<std::uint32_t, 3>> notes) {
    Bytes t;
    std::uint32_t now = 0;
    struct Event {
        std::uint32_t tick;
        bool on;
        std::uint8_t key;
    };
    std::vector<Event> events;
    for (const auto& [start, end, key] : notes) {
        events.push_back({start, true, static_cast<std::uint8_t>(key)});
        events.push_back({end, false, static_cast<std::uint8_t>(key)});
    }
    // At an equal tick the offs go before the ons, so a note that ends where the next begins does
    // not overlap it. This also puts the off of a zero-length note before its own on, so such a
    // note has to be written as raw bytes.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : (!a.on && b.on);
    });
    for (const Event& e : events) {
        std::uint32_t delta = e.tick - now;
        now = e.tick;
        // Delta times are variable-length: seven bits a byte, high bits first, with 0x80 on all
        // but the last. A delta of 480 leaves 0x60 in the last byte and 3 above it, giving 0x83
        // 0x60; a delta of 0 is still one byte.
        Bytes vlq;
        vlq.push_back(static_cast<std::uint8_t>(delta & 0x7F));
        while (delta >>= 7) vlq.insert(vlq.begin(), static_cast<std::uint8_t>(0x80 | (delta & 0x7F)));
        t.insert(t.end(), vlq.begin(), vlq.end());
        append(t, {static_cast<std::uint8_t>((e.on ? 0x90 : 0x80) | channel), e.key, 100});
    }
    append(t, {0x00, 0xFF, 0x2F, 0x00});
    return t;
}

midi::ParsedMidiFile parse(const std::vector<Bytes>& tracks) { return midi::parse_midi_file(smf(480, tracks)).value(); }

std::vector<std::uint64_t> ids_of(const MidiMelody& melody) {
    std::vector<std::uint64_t> ids;
    for (const auto& o : melody.observations) ids.push_back(o.id.value);
    return ids;
}

TEST(MelodyTrack, PassesOverDrumsAndChords) {
    const Bytes conductor = {0x00, 0xFF, 0x2F, 0x00};
    // Only the last of the four tracks qualifies: the first has no notes, the second is on the
    // drum channel (9 counted from zero), and the third sounds two keys at once. Key 69 is the A
    // that the reference pitch tunes, so its expected pitch is the reference itself.
    const midi::ParsedMidiFile file = parse({conductor, notes_track(9, {{0, 480, 36}}), notes_track(0, {{0, 480, 60}, {0, 480, 64}}),
                                       notes_track(1, {{0, 480, 69}, {480, 960, 71}})});
    const auto melody = melody_from_midi(file, std::nullopt, 48000, 440.0).value();
    ASSERT_EQ(melody.observations.size(), 2u);
    EXPECT_EQ(melody.observations[0].pitch, 440.0f);
    EXPECT_EQ(melody.observations[0].span, (pcm::FrameRange{0, 24000}));
    EXPECT_EQ(melody.observations[1].span, (pcm::FrameRange{24000, 48000}));  // touching notes are monophonic
    EXPECT_EQ(melody.observations[1].confidence, 1.0f);
    EXPECT_EQ(melody.length_frames, 48000u);
    EXPECT_EQ(melody_from_midi(file, std::nullopt, 48000, 442.0).value().observations[0].pitch, 442.0f);
}

TEST(MelodyTrack, ZeroLengthNotesUseUpTheirNumber) {
    // Key 60 over [0, 240), key 61 of zero ticks at 240, key 62 over [240, 480).
    const Bytes track = {0x00, 0x90, 60, 100, 0x81, 0x70, 0x80, 60, 0,   0x00, 0x90, 61, 100, 0x00, 0x80, 61, 0,
                         0x00, 0x90, 62, 100, 0x81, 0x70, 0x80, 62, 0, 0x00, 0xFF, 0x2F, 0x00};
    const midi::ParsedMidiFile file = parse({track});
    // The empty note yields no observation but still takes number 2, so the note after it keeps id
    // 3.
    EXPECT_EQ(ids_of(melody_from_midi(file, std::nullopt, 48000, 440.0).value()), (std::vector<std::uint64_t>{1, 3}));
}

TEST(MelodyTrack, Errors) {
    const Bytes conductor = {0x00, 0xFF, 0x2F, 0x00};
    const midi::ParsedMidiFile chords = parse({conductor, notes_track(0, {{0, 480, 60}, {0, 480, 64}})});
    // Without an index the whole file is searched; with one, that track alone is judged. The file
    // has two tracks, so index 2 is the first one outside it.
    const struct {
        const char* name;
        std::optional<std::size_t> index;
        const char* text;
    } cases[] = {
        {"no melody", std::nullopt, "invalid input: MIDI file has no monophonic melody track"},
        {"named chord track", 1, "invalid input: choose a nonempty monophonic MIDI melody track"},
        {"named conductor track", 0, "invalid input: choose a nonempty monophonic MIDI melody track"},
        {"index equal to the count", 2, "invalid input: MIDI track index is outside the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(melody_from_midi(chords, c.index, 48000, 440.0).error().message(), c.text);
    }
    EXPECT_EQ(melody_from_midi(parse({notes_track(0, {{0, 480, 60}})}), std::nullopt, 0, 440.0).error().message(),
              "midi parse failed: " + midi::message(midi::TempoMapError::ZeroSampleRate));
    // Only the prefix is compared, which leaves the rest of the message free.
    EXPECT_TRUE(pick_melody_track("/nonexistent/guide.mid", std::nullopt, 48000, 440.0).error().message().starts_with(
        "io error: "));
}

}  // namespace
}  // namespace engine
