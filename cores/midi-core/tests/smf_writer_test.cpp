/*
 * Checks written format 1 MIDI files from three sides: exact bytes, the limits on input, and what
 * readers get back. Tracks go in as notes, name, program and channel, beside settings for length,
 * tempo and ticks per quarter; the result holds either the file's bytes or an error. The byte
 * tests compare a whole file or one track chunk cut out by a helper. The later tests hand the
 * bytes to the project's own parser and, through a file in a temporary folder, to two external
 * readers, whose tests are skipped when the reader is not installed.
 */
#include "midi/smf_writer.hpp"

#include "midi/parsed_midi_file.hpp"
#include "midi_test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace midi {
namespace {

using test::Bytes;

// The bytes of the one "MTrk" chunk with index `index` (0 is the tempo track), without its heading.
Bytes track_body(const Bytes& file, std::size_t index) {
    // The header chunk takes 14 bytes (4 of tag, 4 of length, 6 of data), so the first track chunk
    // starts here.
    std::size_t pos = 14;
    for (;;) {
        // The length is big-endian. The first byte is widened before its shift because a byte of
        // 0x80 or more, promoted to int, would reach the sign bit. An index beyond the last chunk
        // makes `at` throw, which ends the otherwise endless loop.
        const std::uint32_t length = std::uint32_t{file.at(pos + 4)} << 24 | std::uint32_t{file.at(pos + 5)} << 16 |
                                     std::uint32_t{file.at(pos + 6)} << 8 | file.at(pos + 7);
        // The old index is tested and then lowered: index 1 steps over one chunk and returns the
        // second.
        if (index-- == 0) return Bytes(file.begin() + pos + 8, file.begin() + pos + 8 + length);
        pos += 8 + length;
    }
}

TEST(SmfWriter, EmptyTrackFileIsByteExact) {
    const SmfTrack track{"Lead", {}, std::nullopt, 0};
    const auto bytes = encode_midi_file({0, 500000, 960}, {&track, 1});
    // gtest evaluates the streamed text only on failure, so error() is not read from a successful
    // result. ASSERT also leaves the test before `*bytes` could be used without a value.
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    // The header holds format 1, two tracks and division 0x03C0 = 960; the tempo 500000 is
    // 0x07A120. A chunk length counts only the bytes after the length field: 9 + 7 + 4 = 0x14 for
    // the tempo track and 8 + 4 = 0x0C for "Lead".
    const Bytes expected = {
        'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x02, 0x03, 0xC0,
        'M', 'T', 'r', 'k', 0x00, 0x00, 0x00, 0x14,
        0x00, 0xFF, 0x03, 0x05, 'T', 'e', 'm', 'p', 'o',
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
        0x00, 0xFF, 0x2F, 0x00,
        'M', 'T', 'r', 'k', 0x00, 0x00, 0x00, 0x0C,
        0x00, 0xFF, 0x03, 0x04, 'L', 'e', 'a', 'd',
        0x00, 0xFF, 0x2F, 0x00,
    };
    EXPECT_EQ(*bytes, expected);
}

TEST(SmfWriter, NoteEventsOrderAndRunningStatus) {
    // Equal starts keep list order; at tick 480 the note-offs come before the repeated note-on.
    const SmfTrack track{"Lead", {{0, 480, 60, 100}, {0, 480, 64, 90}, {480, 960, 60, 80}}, 5, 3};
    const auto bytes = encode_midi_file({960, 500000, 480}, {&track, 1});
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    // Channel 3 is the low half of the status bytes C3, 93 and 83. The delta 83 60 is 3 * 128 + 96
    // = 480. The last note ends at 960, which is also the file length, so the end event has delta
    // 0.
    const Bytes expected = {
        0x00, 0xFF, 0x03, 0x04, 'L', 'e', 'a', 'd',
        0x00, 0xC3, 0x05,
        0x00, 0x93, 60, 100,
        0x00, 64, 90,                // running status
        0x83, 0x60, 0x83, 60, 0x00,  // true note-off after 480 ticks
        0x00, 64, 0x00,
        0x00, 0x93, 60, 80,
        0x83, 0x60, 0x83, 60, 0x00,
        0x00, 0xFF, 0x2F, 0x00,
    };
    EXPECT_EQ(track_body(*bytes, 1), expected);
}

TEST(SmfWriter, LongDeltasAreSplitByEmptyTextEvents) {
    // 300000000 ticks = one delta of 0x0FFFFFFF plus 31564545 (VLQ 8F 86 C6 01).
    const SmfTrack track{"", {{0, 300000001, 60, 100}, {300000000, 300000001, 62, 100}}, std::nullopt, 0};
    const auto bytes = encode_midi_file({300000001, 500000, 480}, {&track, 1});
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    // FF FF FF 7F is the largest four-byte delta, 268435455, carried here by a text event of
    // length 0 (FF 01 00). The first note-off then follows after 300000001 - 300000000 = 1 tick.
    const Bytes expected = {
        0x00, 0xFF, 0x03, 0x00,
        0x00, 0x90, 60, 100,
        0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00,
        0x8F, 0x86, 0xC6, 0x01, 0x90, 62, 100,  // the text event cancelled running status
        0x01, 0x80, 60, 0x00,
        0x00, 62, 0x00,
        0x00, 0xFF, 0x2F, 0x00,
    };
    EXPECT_EQ(track_body(*bytes, 1), expected);

    // With no notes in the tempo track, its end event alone must cross all 300000001 ticks. The
    // rest is 31564546, one more than in the note track, hence the last delta byte 02.
    const Bytes tempo_track_end = {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00, 0x8F, 0x86, 0xC6, 0x02, 0xFF, 0x2F, 0x00};
    const Bytes tempo_track = track_body(*bytes, 0);
    // The tail is 7 bytes of text event, 4 of remaining delta and 3 of end event, 14 in all.
    EXPECT_EQ(Bytes(tempo_track.end() - 14, tempo_track.end()), tempo_track_end);
}

// Many rows come in pairs, the last accepted value and the first rejected one. Others break two
// rules at once to pin the order of the checks: tempo 0 with no tracks reports the tempo, and 129
// tracks with broken notes report the size.
TEST(SmfWriter, Validation) {
    const std::string tempo_text = "invalid SMF export: tempo or PPQ outside SMF bounds";
    const std::string channel_text = "invalid SMF export: channel or program outside MIDI bounds";
    const std::string note_text = "invalid SMF export: invalid note pitch, velocity or tick interval";
    const std::string too_large = "SMF export exceeds its supported size bounds";
    // Valid settings, so a row that uses them can fail only through its tracks. Notes must end by
    // tick 1920.
    const SmfSettings ok{1920, 500000, 480};
    // Wraps the notes in one track on channel 0 without a program, leaving only settings or notes
    // to vary.
    const auto one = [](std::vector<MidiNote> notes) { return std::vector<SmfTrack>{{"t", std::move(notes), {}, 0}}; };

    // The note limit counts over all tracks together: 262143 + 1 is accepted and 262144 + 1 is
    // not. Identical notes are allowed, as the filled vectors show.
    const struct Case {
        const char* name;
        SmfSettings settings;
        std::vector<SmfTrack> tracks;
        std::string error;  // empty: accepted
    } cases[] = {
        {"division 32767", {1920, 500000, 32767}, one({}), ""},
        {"division 32768", {1920, 500000, 32768}, one({}), tempo_text},
        {"division 0", {1920, 500000, 0}, one({}), tempo_text},
        {"tempo 16777215", {1920, 16777215, 480}, one({}), ""},
        {"tempo 16777216", {1920, 16777216, 480}, one({}), tempo_text},
        {"tempo 0 before the track count", {1920, 0, 480}, {}, tempo_text},
        {"no tracks", ok, {}, too_large},
        {"128 tracks", ok, std::vector<SmfTrack>(128), ""},
        {"129 tracks before any note", ok, std::vector<SmfTrack>(129, {"", {{5, 5, 200, 0}}, {}, 0}), too_large},
        {"length 4294967295", {4294967295, 500000, 480}, one({{0, 4294967295, 60, 100}}), ""},
        {"length 4294967296", {4294967296, 500000, 480}, one({}), too_large},
        {"262144 notes", ok, {{"a", std::vector<MidiNote>(262143, {0, 1, 60, 100}), {}, 0}, {"b", {{0, 1, 60, 100}}, {}, 0}}, ""},
        {"262145 notes over two tracks", ok,
         {{"a", std::vector<MidiNote>(262144, {0, 1, 60, 100}), {}, 0}, {"b", {{0, 1, 60, 100}}, {}, 0}}, too_large},
        {"name of 1024 bytes", ok, {{std::string(1024, 'x'), {}, {}, 0}}, ""},
        {"name of 1025 bytes", ok, {{std::string(1025, 'x'), {}, {}, 0}}, too_large},
        {"channel 16", ok, {{"t", {}, {}, 16}}, channel_text},
        {"program 127 on channel 15", ok, {{"t", {}, 127, 15}}, ""},
        {"program 128", ok, {{"t", {}, 128, 0}}, channel_text},
        {"note ending at the length", ok, one({{0, 1920, 60, 100}}), ""},
        {"note ending after the length", ok, one({{0, 1921, 60, 100}}), note_text},
        {"zero-length note", ok, one({{10, 10, 60, 100}}), note_text},
        {"reversed note", ok, one({{11, 10, 60, 100}}), note_text},
        {"key 127", ok, one({{0, 1, 127, 100}}), ""},
        {"key 128", ok, one({{0, 1, 128, 100}}), note_text},
        {"velocity 0", ok, one({{0, 1, 60, 0}}), note_text},
        {"velocity 128", ok, one({{0, 1, 60, 128}}), note_text},
        {"velocity 1 and 127", ok, one({{0, 1, 60, 1}, {1, 2, 60, 127}}), ""},
        {"tracks are checked in order", ok, {{"t", {{0, 1, 60, 0}}, {}, 0}, {std::string(1025, 'x'), {}, {}, 0}},
         note_text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto valid = validate_smf_export(c.settings, c.tracks);
        // The encoder gets the same input as the validator and must reach the same verdict with
        // the same text, so the two cannot drift apart unnoticed.
        const auto encoded = encode_midi_file(c.settings, c.tracks);
        if (c.error.empty()) {
            EXPECT_TRUE(valid.has_value()) << valid.error().message();
            EXPECT_TRUE(encoded.has_value());
        } else {
            // error() may be read only when there is no value, hence ASSERT. A failure here leaves
            // the whole test, so the remaining rows do not run.
            ASSERT_FALSE(valid.has_value());
            EXPECT_EQ(valid.error().message(), c.error);
            ASSERT_FALSE(encoded.has_value());
            EXPECT_EQ(encoded.error().message(), c.error);
        }
    }
}

TEST(SmfWriter, ReaderGetsBackWhatWasWritten) {
    const std::vector<SmfTrack> tracks = {
        {"Lead voice", {{480, 960, 67, 90}, {0, 480, 60, 100}, {0, 240, 64, 80}}, 52, 0},
        {"Drums", {{0, 120, 36, 127}}, std::nullopt, 9},
    };
    const auto bytes = encode_midi_file({1920, 600000, 480}, tracks);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    const auto parsed = parse_midi_file(*bytes);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();

    // The last note ends at tick 960, so a length of 1920 shows that the distance to the end event
    // survives.
    EXPECT_EQ(parsed->length_ticks, 1920u);
    ASSERT_EQ(parsed->tempo_map.segments.size(), 1u);
    EXPECT_EQ(parsed->tempo_map.segments[0].tempo, 600000u);
    EXPECT_EQ(parsed->tempo_map.ticks_per_quarter, 480);
    ASSERT_EQ(parsed->tracks.size(), 3u);
    EXPECT_EQ(parsed->tracks[0].name, "Tempo");
    // The tempo track carries no channel events, so the reader has no channel to report.
    EXPECT_FALSE(parsed->tracks[0].channel.has_value());
    EXPECT_EQ(parsed->tracks[1].name, "Lead voice");
    EXPECT_EQ(parsed->tracks[1].channel, 0);
    EXPECT_EQ(parsed->tracks[1].program, 52);
    // Notes come back ordered by start, although 67 was listed first. The two that start at 0 keep
    // their listed order, 60 before 64, even though 64 ends earlier.
    const std::vector<MidiNote> lead = {{0, 480, 60, 100}, {0, 240, 64, 80}, {480, 960, 67, 90}};
    EXPECT_EQ(parsed->tracks[1].notes, lead);
    EXPECT_EQ(parsed->tracks[2].channel, 9);
    // Channel 9, counted from 0, is the General MIDI percussion channel.
    EXPECT_TRUE(parsed->tracks[2].percussion);
    EXPECT_EQ(parsed->tracks[2].notes, tracks[1].notes);
}

// Real readers of the written file: midicsv and Python's mido.
class SmfWriterPeers : public ::testing::Test {
protected:
    // gtest runs this before each test on a new fixture object, so both tests write a file of
    // their own. If an ASSERT fails here, the test body is not run.
    void SetUp() override {
        const std::vector<SmfTrack> tracks = {
            {"Lead", {{0, 480, 60, 100}, {480, 960, 62, 90}}, 52, 0},
            {"Caf\xC3\xA9", {{240, 720, 36, 127}}, std::nullopt, 9},
        };
        const auto bytes = encode_midi_file({1920, 600000, 480}, tracks);
        ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
        path_ = folder_.path() / "export.mid";
        test::write_file(path_, bytes->data(), bytes->size());
    }

    test::TempFolder folder_;
    std::filesystem::path path_;
};

TEST_F(SmfWriterPeers, Midicsv) {
    if (!test::have_program("midicsv")) GTEST_SKIP() << "midicsv is not installed";
    const auto result = test::run("midicsv '" + path_.string() + "'");
    ASSERT_TRUE(result.ok) << result.out;
    // midicsv prints absolute ticks and numbers tracks from 1, so the tempo track is 1. At tick
    // 480 the old note must end before the new one starts, and the end events stand at the full
    // length, 1920.
    EXPECT_EQ(result.out,
              "0, 0, Header, 1, 3, 480\n"
              "1, 0, Start_track\n"
              "1, 0, Title_t, \"Tempo\"\n"
              "1, 0, Tempo, 600000\n"
              "1, 1920, End_track\n"
              "2, 0, Start_track\n"
              "2, 0, Title_t, \"Lead\"\n"
              "2, 0, Program_c, 0, 52\n"
              "2, 0, Note_on_c, 0, 60, 100\n"
              "2, 480, Note_off_c, 0, 60, 0\n"
              "2, 480, Note_on_c, 0, 62, 90\n"
              "2, 960, Note_off_c, 0, 62, 0\n"
              "2, 1920, End_track\n"
              "3, 0, Start_track\n"
              "3, 0, Title_t, \"Caf\xC3\xA9\"\n"
              "3, 240, Note_on_c, 9, 36, 127\n"
              "3, 720, Note_off_c, 9, 36, 0\n"
              "3, 1920, End_track\n"
              "0, 0, End_of_file\n");
}

TEST_F(SmfWriterPeers, Mido) {
    const char* python = "/usr/bin/python3";
    // The probe uses the same interpreter as the real run, since mido may be installed for a
    // different Python only.
    if (!test::run(std::string(python) + " -c 'import mido' 2>/dev/null").ok) GTEST_SKIP() << "python3-mido is missing";
    // In a track, mido's `time` is the delta to the previous message, so the script sums it to
    // absolute ticks. The last branch prints any other message type, so a stray event breaks the
    // comparison instead of passing unseen.
    const std::string script =
        "import sys, mido\n"
        "f = mido.MidiFile(sys.argv[1], charset='utf-8')\n"
        "print(f.type, f.ticks_per_beat, len(f.tracks))\n"
        "for t in f.tracks:\n"
        "    tick = 0\n"
        "    for m in t:\n"
        "        tick += m.time\n"
        "        if m.type == 'track_name': print(tick, 'name', m.name)\n"
        "        elif m.type == 'set_tempo': print(tick, 'tempo', m.tempo)\n"
        "        elif m.type == 'program_change': print(tick, 'program', m.channel, m.program)\n"
        "        elif m.type in ('note_on', 'note_off'): print(tick, m.type, m.channel, m.note, m.velocity)\n"
        "        elif m.type == 'end_of_track': print(tick, 'end')\n"
        "        else: print(tick, 'other', m.type)\n";
    test::write_file(folder_.path() / "dump.py", script.data(), script.size());
    const auto result = test::run(std::string(python) + " '" + (folder_.path() / "dump.py").string() + "' '" +
                                  path_.string() + "'");
    ASSERT_TRUE(result.ok) << result.out;
    EXPECT_EQ(result.out,
              "1 480 3\n"
              "0 name Tempo\n"
              "0 tempo 600000\n"
              "1920 end\n"
              "0 name Lead\n"
              "0 program 0 52\n"
              "0 note_on 0 60 100\n"
              "480 note_off 0 60 0\n"
              "480 note_on 0 62 90\n"
              "960 note_off 0 62 0\n"
              "1920 end\n"
              "0 name Caf\xC3\xA9\n"
              "240 note_on 9 36 127\n"
              "720 note_off 9 36 0\n"
              "1920 end\n");
}

}  // namespace
}  // namespace midi
