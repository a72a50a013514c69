/*
 * Tests the reader from raw bytes to notes, tempo map and error texts. Most cases build a track
 * body with track(), wrap it into a file with test::smf and hand it to parse_midi_file; parse_ok
 * covers inputs that must succeed. Files on disk go through read_midi_file. The fixture at the end
 * has the external program csvmidi produce the bytes, so the reader is also checked against files
 * that these helpers did not write.
 */
#include "midi/parsed_midi_file.hpp"

#include "midi_test_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace midi {
namespace {

using test::Bytes;

// Delta 0, then meta type 0x2F with a data length of 0.
constexpr std::uint8_t kEnd[] = {0x00, 0xFF, 0x2F, 0x00};

// Event bytes followed by an end of track at delta 0.
Bytes track(std::initializer_list<std::uint8_t> events) {
    // Cases that need a body cut short, or events after the end of track, use plain Bytes instead,
    // since this helper always closes the track.
    Bytes t(events);
    t.insert(t.end(), std::begin(kEnd), std::end(kEnd));
    return t;
}

// Uses EXPECT rather than ASSERT because a fatal assertion cannot return from a function with a
// result. After a failure the caller gets an empty file, so it should assert sizes before
// indexing. The streamed text is evaluated only on failure, when error() exists.
ParsedMidiFile parse_ok(const Bytes& bytes) {
    auto parsed = parse_midi_file(bytes);
    EXPECT_TRUE(parsed.has_value()) << parsed.error().message();
    return parsed.value_or(ParsedMidiFile{});
}

TEST(MidiReader, OneRecordPerChannelInOrderOfFirstNote) {
    // Format 0, one track named "Duet": channel 3 sounds first, then channel 0; a program change on
    // channel 0 comes before its notes and a second one is ignored; channel 5 only has a program.
    const Bytes file = test::smf(0, 480, {track({
        0x00, 0xFF, 0x03, 0x04, 'D', 'u', 'e', 't',
        0x00, 0xFF, 0x03, 0x05, 'L', 'a', 't', 'e', 'r',
        0x00, 0xC0, 0x07,
        0x00, 0xC5, 0x09,
        0x00, 0x93, 64, 90,
        0x00, 0x90, 62, 80,
        0x00, 60, 70,               // running status: channel 0, key 60
        0x00, 0xC0, 0x08,
        0x83, 0x60, 0x83, 64, 0x40, // note-off after 480 ticks
        0x00, 0x80, 62, 0x00,
        0x00, 0x90, 60, 0x00,       // note-on of velocity 0 ends the note
        0x00, 0x80, 61, 0x00,       // nothing sounds on key 61
    })});
    const ParsedMidiFile parsed = parse_ok(file);
    // Channels 3 and 0 have notes; channel 5, with a program change alone, gets no record.
    ASSERT_EQ(parsed.tracks.size(), 2u);
    const MidiFileTrack& first = parsed.tracks[0];
    // The first track name wins over the second one, "Later", and both records of the track carry
    // it.
    EXPECT_EQ(first.name, "Duet");
    EXPECT_EQ(first.channel, 3);
    // The program changes in the track are for channels 0 and 5, so channel 3 has none.
    EXPECT_EQ(first.program, std::nullopt);
    EXPECT_FALSE(first.percussion);
    // The fields are start tick, end tick, key and velocity. The delta 0x83 0x60 decodes as 3 *
    // 128 + 96 = 480.
    EXPECT_EQ(first.notes, (std::vector<MidiNote>{{0, 480, 64, 90}}));
    const MidiFileTrack& second = parsed.tracks[1];
    EXPECT_EQ(second.name, "Duet");
    EXPECT_EQ(second.channel, 0);
    // The change to 7 comes before the channel's first note; the one to 8 comes after notes have
    // started and does not replace it.
    EXPECT_EQ(second.program, 7);
    // Sorted by start, then key.
    EXPECT_EQ(second.notes, (std::vector<MidiNote>{{0, 480, 60, 70}, {0, 480, 62, 80}}));
    EXPECT_EQ(parsed.length_ticks, 480u);
}

// A note-on for a key that already sounds closes the earlier note at that tick and opens a new
// one, so notes on one key do not overlap. A note may have zero length, which the reader keeps.
TEST(MidiReader, NotePairing) {
    // In the first case 0x64 is a delta of 100: key 60 is struck at 0, struck again at 100 and
    // released at 200. In the case of notes left sounding, 0x8F 0x00 is 15 * 128 = 1920. The last
    // case skips track() to place a note-off behind the end of track, so its note ends at tick 10
    // with the track and not at 20.
    const struct Case {
        const char* name;
        Bytes events;
        std::vector<MidiNote> notes;
    } cases[] = {
        {"repeated note-on ends the sounding note",
         track({0x00, 0x90, 60, 100, 0x64, 0x90, 60, 90, 0x64, 0x80, 60, 0x00}),
         {{0, 100, 60, 100}, {100, 200, 60, 90}}},
        {"two note-ons at one tick give a zero-length note", track({0x00, 0x90, 60, 100, 0x00, 60, 90, 0x0A, 60, 0}),
         {{0, 0, 60, 100}, {0, 10, 60, 90}}},
        {"note-on of velocity 0 at 480", track({0x00, 0x90, 60, 100, 0x83, 0x60, 60, 0}), {{0, 480, 60, 100}}},
        {"unpaired note-off is dropped", track({0x00, 0x80, 60, 0, 0x0A, 0x90, 61, 1, 0x0A, 0x80, 61, 0}),
         {{10, 20, 61, 1}}},
        // Still sounding at the track's end (tick 1920): one from 0, one started at 1920.
        {"notes left sounding end with the track",
         track({0x00, 0x90, 72, 100, 0x8F, 0x00, 0x90, 50, 100}), {{0, 1920, 72, 100}, {1920, 1920, 50, 100}}},
        {"events after the end of track are not read",
         Bytes{0x00, 0x90, 60, 100, 0x0A, 0xFF, 0x2F, 0x00, 0x0A, 0x80, 60, 0}, {{0, 10, 60, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedMidiFile parsed = parse_ok(test::smf(1, 480, {c.events}));
        // Fatal, because the next line indexes the first track.
        ASSERT_EQ(parsed.tracks.size(), 1u);
        EXPECT_EQ(parsed.tracks[0].notes, c.notes);
    }
}

// A format 1 file whose first track holds only tempo and meter. It still gets a record, with no
// name, channel or notes, so records keep the place of their tracks.
TEST(MidiReader, ConductorTrackAndPercussion) {
    // Tempo 0x07A120 is 500000. The meter bytes 3 and 2 mean 3 over 2 to the power 2, which is
    // 3/4. The delta 0x87 0x40 is 7 * 128 + 64 = 960.
    const Bytes conductor = track({
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
        0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08,
        0x87, 0x40, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,  // 250000 at tick 960
    });
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue it. Status 0x99 is a note-on
    // for channel 9, and the note-off follows 0x78 = 120 ticks later.
    const Bytes drums = track({0x00, 0xFF, 0x03, 0x02, 0xC3, 0x28, 0x00, 0x99, 36, 100, 0x78, 0x89, 36, 0});
    const ParsedMidiFile parsed = parse_ok(test::smf(1, 960, {conductor, drums}));
    ASSERT_EQ(parsed.tracks.size(), 2u);
    EXPECT_EQ(parsed.tracks[0].name, std::nullopt);
    EXPECT_TRUE(parsed.tracks[0].notes.empty());
    EXPECT_EQ(parsed.tracks[0].channel, std::nullopt);
    EXPECT_FALSE(parsed.tracks[0].percussion);
    // Only the broken byte becomes U+FFFD; 0x28 survives as an opening parenthesis.
    EXPECT_EQ(parsed.tracks[1].name, "\xEF\xBF\xBD(");  // invalid UTF-8 replaced
    // Channels count from 0, so 9 is the tenth channel, the percussion channel of General MIDI.
    EXPECT_EQ(parsed.tracks[1].channel, 9);
    EXPECT_TRUE(parsed.tracks[1].percussion);
    // The longest track sets the length: the conductor ends at 960, the drums at 120.
    EXPECT_EQ(parsed.length_ticks, 960u);
    // Tick 1920 lies 0.75 s from the start.
    EXPECT_EQ(ticks_to_frames(parsed.tempo_map, 1920, 48000), 36000u);
    // The 3/4 at tick 0 replaces the default 4/4 instead of adding a second segment.
    ASSERT_EQ(parsed.tempo_map.meters.size(), 1u);
    EXPECT_EQ(parsed.tempo_map.meters[0].numerator, 3);
}

TEST(MidiReader, TempoAndMeterEvents) {
    // The parts of a meter segment that a case states; bar numbers are not compared here.
    struct Meter {
        std::uint64_t tick;
        std::uint8_t numerator;
        std::uint8_t denominator;
    };
    // An exponent of 9 would mean 512, and the largest denominator the map takes is 128. For two
    // tracks with a tempo at tick 0, 0x061A80 is 400000 and 0x0927C0 is 600000, and the later
    // track's value stays. In the last case the first track's meter lies at 960 and the second's
    // at 0, so the points must be sorted across tracks before the map is built.
    const struct Case {
        const char* name;
        std::vector<Bytes> tracks;
        std::uint32_t first_tempo;
        std::vector<Meter> meters;
    } cases[] = {
        {"exponent 9 is read as 128", {track({0x00, 0xFF, 0x58, 0x04, 0x05, 0x09, 0x18, 0x08})}, 500000,
         {{0, 5, 128}}},
        {"numerator 0 is read as 4/4", {track({0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08, 0x83, 0x60, 0xFF, 0x58,
                                               0x04, 0x00, 0x03, 0x18, 0x08})},
         500000, {{0, 3, 4}, {480, 4, 4}}},
        {"tempo 0 is ignored", {track({0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00})}, 500000, {{0, 4, 4}}},
        {"the later track wins at one tick",
         {track({0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80}), track({0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0})}, 600000,
         {{0, 4, 4}}},
        {"meter points of all tracks are merged by tick",
         {track({0x87, 0x40, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}),
          track({0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08})},
         500000, {{0, 3, 4}, {960, 4, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedMidiFile parsed = parse_ok(test::smf(1, 480, c.tracks));
        // Segment 0 starts at tick 0, so this is the tempo in force at the start of the file.
        EXPECT_EQ(parsed.tempo_map.segments.at(0).tempo, c.first_tempo);
        // Fatal, so that the loop below cannot index past a shorter list.
        ASSERT_EQ(parsed.tempo_map.meters.size(), c.meters.size());
        for (std::size_t i = 0; i < c.meters.size(); ++i) {
            EXPECT_EQ(parsed.tempo_map.meters[i].tick, c.meters[i].tick);
            EXPECT_EQ(parsed.tempo_map.meters[i].numerator, c.meters[i].numerator);
            EXPECT_EQ(parsed.tempo_map.meters[i].denominator, c.meters[i].denominator);
        }
    }
}

// Compares whole messages, so a change of wording in the reader has to be made here too.
TEST(MidiReader, Errors) {
    // Prefix for malformed bytes. Well-formed files of an unsupported kind, such as format 2 or an
    // SMPTE division, are reported without the "invalid SMF data" part.
    const std::string invalid = "midi parse failed: invalid SMF data: ";
    Bytes not_header = test::smf(1, 480, {});
    not_header[1] = 'X';
    // Drops the last byte of the end-of-track event while the chunk's length field still counts
    // it.
    Bytes truncated = test::smf(1, 480, {track({0x00, 0x90, 60, 100})});
    truncated.pop_back();
    // The chunk is complete, but its declared length of 4 leaves no room for the division.
    Bytes short_header = {'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 1, 0, 0};
    // Byte 11 is the low half of the track count: 4 bytes of type, 4 of length and 2 of format
    // come first, then the count at 10 and 11.
    Bytes missing_track = test::smf(1, 480, {track({})});
    missing_track[11] = 2;
    // Division bytes are signed frame rates: 0xE7 is -25, a known rate, while 0xE6 is -26 and is
    // malformed. The long quantity sets the top bit in its first four bytes and so needs a fifth.
    // The short tempo sits in the second track to show that the reported track number counts from
    // 0.
    const struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"empty input", {}, invalid + "chunk header ends early"},
        {"not a MIDI file", not_header, invalid + "file does not start with an MThd chunk"},
        {"short header", short_header, invalid + "MThd chunk is shorter than 6 bytes"},
        {"truncated chunk", truncated, invalid + "chunk extends past the end of the file"},
        {"missing track", missing_track, invalid + "file declares 2 tracks but holds 1"},
        {"format 3", test::smf(3, 480, {}), invalid + "unknown file format 3"},
        {"SMPTE rate byte", test::smf(1, 0xE628, {}), invalid + "SMPTE division has an invalid frame rate byte 0xE6"},
        {"data without status", test::smf(1, 480, {track({0x00, 60, 100})}),
         invalid + "track 0: data byte without a running status"},
        {"meta cancels running status", test::smf(1, 480, {track({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x00, 0x00, 60, 0})}),
         invalid + "track 0: data byte without a running status"},
        {"long quantity", test::smf(1, 480, {track({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 100})}),
         invalid + "track 0: variable-length quantity is longer than 4 bytes"},
        {"data byte above 127", test::smf(1, 480, {track({0x00, 0x90, 60, 0xE4})}),
         invalid + "track 0: channel message data byte above 127"},
        {"event cut by the chunk", test::smf(1, 480, {{0x00, 0x90, 60}}), invalid + "track 0: track data ends inside an event"},
        {"meta longer than the chunk", test::smf(1, 480, {{0x00, 0xFF, 0x01, 0x05, 'a'}}),
         invalid + "track 0: track data ends inside an event"},
        {"system message", test::smf(1, 480, {track({0x00, 0xF2, 0x00, 0x00})}),
         invalid + "track 0: system message status 0xF2 is not allowed in a file"},
        {"short tempo", test::smf(1, 480, {track({}), track({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})}),
         invalid + "track 1: set-tempo event needs 3 data bytes"},
        {"short time signature", test::smf(1, 480, {track({0x00, 0xFF, 0x58, 0x02, 0x04, 0x02})}),
         invalid + "track 0: time-signature event needs 4 data bytes"},
        {"format 2", test::smf(2, 480, {track({})}),
         "midi parse failed: SMF format 2 (sequential independent tracks) is not supported; re-export as format 0 or 1"},
        {"SMPTE 25 fps, 40 subframes", test::smf(1, 0xE728, {track({})}),
         "midi parse failed: SMPTE timecode division (Fps25, 40 subframes) is not supported; only metrical "
         "ticks-per-beat files can be imported"},
        {"zero division", test::smf(0, 0, {track({})}), "midi parse failed: metrical division declares zero ticks per beat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse_midi_file(c.bytes);
        // Fatal, because error() must not be read from a successful result.
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error().message(), c.message);
    }
}

TEST(MidiReader, ToleratesAlienChunksAndTrailingBytes) {
    Bytes file = test::smf(1, 480, {});
    // test::smf was given no tracks and wrote a count of 0; the one track is appended by hand
    // below, after the foreign chunk.
    file[11] = 1;
    // An unknown chunk type with a length of 2 and its two bytes. The reader has to use that
    // length to find the track behind it.
    test::append(file, {'X', 'F', 'I', 'H', 0, 0, 0, 2, 0xAB, 0xCD});
    const Bytes t = track({0x00, 0x90, 60, 100, 0x0A, 0x80, 60, 0});
    // The size is 8 event bytes plus the 4 of the end of track, 12 in all, so the low length byte
    // is enough.
    test::append(file, {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<std::uint8_t>(t.size())});
    file.insert(file.end(), t.begin(), t.end());
    // Two stray bytes are too few for the 8-byte header of another chunk, and they must not turn
    // into an error.
    test::append(file, {0x00, 0x01});
    const ParsedMidiFile parsed = parse_ok(file);
    ASSERT_EQ(parsed.tracks.size(), 1u);
    EXPECT_EQ(parsed.tracks[0].notes, (std::vector<MidiNote>{{0, 10, 60, 100}}));
}

TEST(MidiReader, ReadsFromPath) {
    test::TempFolder folder;
    // Delta 0x60 is 96 ticks, one quarter at this division.
    const Bytes bytes = test::smf(0, 96, {track({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0})});
    test::write_file(folder.path() / "guide.mid", bytes.data(), bytes.size());
    const auto parsed = read_midi_file(folder.path() / "guide.mid");
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    EXPECT_EQ(parsed->tracks.at(0).notes, (std::vector<MidiNote>{{0, 96, 60, 100}}));

    // The text holds the path and the system's reason, so the test expects the wording for a
    // missing file.
    const auto missing = read_midi_file(folder.path() / "absent.mid");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(),
              "io error: I/O error while opening " + (folder.path() / "absent.mid").string() +
                  ": No such file or directory");

    // A FIFO without a writer is refused instead of blocking the reader.
    ASSERT_EQ(::mkfifo((folder.path() / "pipe.mid").c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, so a reader without this refusal
    // would hang here instead of failing a check.
    const auto fifo = read_midi_file(folder.path() / "pipe.mid");
    ASSERT_FALSE(fifo.has_value());
    EXPECT_EQ(fifo.error().message(), "io error: " + (folder.path() / "pipe.mid").string() + " is not a regular file");
}

// Files made by csvmidi from CSV text.
class MidiReaderCsvmidi : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so machines without the program report
    // these tests as skipped, not failed.
    void SetUp() override {
        if (!test::have_program("csvmidi")) GTEST_SKIP() << "csvmidi is not installed";
    }

    // Both file names are fixed, so a second call overwrites the first one's files. That is
    // harmless because the result is read into memory before returning.
    Bytes make(const std::string& csv, const char* options = "") {
        const auto in = folder_.path() / "in.csv";
        const auto out = folder_.path() / "out.mid";
        test::write_file(in, csv.data(), csv.size());
        // The paths are quoted for the shell, and error output joins standard output, the only
        // stream test::run captures, so a failure shows the program's own complaint.
        const auto result = test::run(std::string("csvmidi -z ") + options + " '" + in.string() + "' '" +
                                      out.string() + "' 2>&1");
        EXPECT_TRUE(result.ok) << result.out;
        return test::read_file(out);
    }

    test::TempFolder folder_;
};

TEST_F(MidiReaderCsvmidi, RefusedFormats) {
    const struct Case {
        const char* name;
        std::string header;
        std::string message;
    } cases[] = {
        {"format 2", "0, 0, Header, 2, 1, 480\n",
         "midi parse failed: SMF format 2 (sequential independent tracks) is not supported; re-export as format 0 or 1"},
        // 0xE728: -25 frames per second, 40 subframes.
        {"SMPTE division", "0, 0, Header, 1, 1, 59176\n",
         "midi parse failed: SMPTE timecode division (Fps25, 40 subframes) is not supported; only metrical "
         "ticks-per-beat files can be imported"},
        // 0xE250: -30 frames per second, 80 subframes.
        {"SMPTE 30 fps", "0, 0, Header, 0, 1, 57936\n",
         "midi parse failed: SMPTE timecode division (Fps30, 80 subframes) is not supported; only metrical "
         "ticks-per-beat files can be imported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each header gets the same valid one-note track, so a refusal can come only from the
        // format or the division.
        const Bytes bytes = make(c.header +
                                 "1, 0, Start_track\n1, 0, Note_on_c, 0, 60, 100\n1, 10, Note_off_c, 0, 60, 0\n"
                                 "1, 10, End_track\n0, 0, End_of_file\n");
        const auto parsed = parse_midi_file(bytes);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error().message(), c.message);
    }
}

// One song is encoded with and without running status, and both files must parse to the same
// result.
TEST_F(MidiReaderCsvmidi, RunningStatusAndOverlappingNotesOnOneKey) {
    const std::string csv =
        "0, 0, Header, 1, 2, 480\n"
        "1, 0, Start_track\n"
        "1, 0, Tempo, 400000\n"
        "1, 0, Time_signature, 6, 3, 24, 8\n"
        "1, 1440, Time_signature, 4, 2, 24, 8\n"
        "1, 1440, End_track\n"
        "2, 0, Start_track\n"
        "2, 0, Title_t, \"Melody\"\n"
        "2, 0, Program_c, 1, 40\n"
        "2, 0, Note_on_c, 1, 60, 100\n"
        "2, 240, Note_on_c, 1, 60, 90\n"    // overlaps: ends the first note
        "2, 480, Note_off_c, 1, 60, 0\n"
        "2, 600, Note_off_c, 1, 60, 0\n"    // nothing sounds any more
        "2, 720, Note_on_c, 1, 62, 80\n"
        "2, 960, Note_on_c, 1, 62, 0\n"
        "2, 960, Note_on_c, 1, 64, 70\n"
        "2, 1920, End_track\n"
        "0, 0, End_of_file\n";
    const Bytes compressed = make(csv);
    const Bytes plain = make(csv, "-x");
    // Without this check, two files of the same encoding would pass and the running-status path
    // might go untested.
    EXPECT_LT(compressed.size(), plain.size());  // the default file does use running status
    for (const Bytes* bytes : {&compressed, &plain}) {
        SCOPED_TRACE(bytes == &plain ? "without running status" : "with running status");
        const ParsedMidiFile parsed = parse_ok(*bytes);
        // The conductor track ends at 1440 and the melody at 1920; the longer one counts.
        EXPECT_EQ(parsed.length_ticks, 1920u);
        EXPECT_EQ(parsed.tempo_map.segments.at(0).tempo, 400000u);
        ASSERT_EQ(parsed.tempo_map.meters.size(), 2u);
        // The time signature 6, 3 is 6 over 2 to the power 3, so 6/8.
        EXPECT_EQ(parsed.tempo_map.meters[0].denominator, 8);
        // In 6/8 at 480 ticks per quarter an eighth is 240 ticks and a bar 1440, so the change at
        // 1440 opens bar 2.
        EXPECT_TRUE(parsed.tempo_map.meters[1].bar == 2);
        // The conductor track has a record too, which puts the melody at index 1.
        ASSERT_EQ(parsed.tracks.size(), 2u);
        const MidiFileTrack& melody = parsed.tracks[1];
        EXPECT_EQ(melody.name, "Melody");
        EXPECT_EQ(melody.channel, 1);
        EXPECT_EQ(melody.program, 40);
        // Key 60 is cut at 240 by its second note-on and released at 480; the extra note-off at
        // 600 adds nothing. Key 62 ends by a note-on of velocity 0. Key 64 is never released, so
        // the track's end at 1920 closes it.
        EXPECT_EQ(melody.notes,
                  (std::vector<MidiNote>{{0, 240, 60, 100}, {240, 480, 60, 90}, {720, 960, 62, 80}, {960, 1920, 64, 70}}));
    }
}

}  // namespace
}  // namespace midi
