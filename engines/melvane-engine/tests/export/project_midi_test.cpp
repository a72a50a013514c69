/*
 * Checks the MIDI export of small synthetic projects by parsing the exported bytes again and
 * comparing tracks, channels, keys and exact ticks. Most tests change a copy of the take's
 * project, pair it with an analysis through snapshot_of and pass both to export_and_read. That
 * helper returns an export error as text, so refusals can be compared by message, while bytes that
 * do not parse count as a test failure. The last tests call the exporter and two of its building
 * blocks directly. Because the notes are synthetic, the ticks are compared without a tolerance.
 */
#include "engine/export/project_midi.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../correction/correction_fixtures.hpp"
#include "engine/model/project_ids.hpp"
#include "midi/parsed_midi_file.hpp"

namespace engine {
namespace {

using namespace correction_fixtures;
using Range = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

// At 500000 us per quarter and 960 ticks a tick is 25 frames of the 48000 Hz
// render clock. The take's notes (A3, C4, E4) lie at ticks [192, 576),
// [768, 1152) and [1344, 1728); the take ends at tick 1920.
const MidiExportSettings kSettings{{}, 440.0, 500000, 960};

// Ticks are half-open, [start, end). Velocity is not kept here because export_and_read already
// checks it on each note.
struct FileNote {
    std::uint64_t start;
    std::uint64_t end;
    int key;
    friend bool operator==(const FileNote&, const FileNote&) = default;
};

struct FileTrack {
    std::string name;
    std::optional<std::uint8_t> channel;
    std::vector<FileNote> notes;
    friend bool operator==(const FileTrack&, const FileTrack&) = default;
};

// GoogleTest finds these overloads by argument-dependent lookup and uses them to print a failed
// comparison, so they have to stay in the namespace of the types.
void PrintTo(const FileNote& n, std::ostream* os) { *os << "[" << n.start << ", " << n.end << ") key " << n.key; }
void PrintTo(const FileTrack& t, std::ostream* os) {
    *os << "\"" << t.name << "\" ch " << (t.channel ? int(*t.channel) : -1) << " {";
    for (const FileNote& n : t.notes) PrintTo(n, os), *os << " ";
    *os << "}";
}

// The default members give an empty result of length 0, which is what export_and_read returns
// after bytes that do not parse.
struct Read {
    std::vector<FileTrack> tracks;  // the note tracks, after the tempo track
    std::uint64_t length_ticks = 0;
};

// Copies the project, so later changes to the caller's project do not reach the snapshot. A null
// analysis leaves the map empty, as for a project that was never analysed.
SessionSnapshot snapshot_of(const Project& project, std::shared_ptr<const AnalysisResult> analysis) {
    SessionSnapshot snapshot;
    snapshot.project = std::make_shared<const Project>(project);
    // The key is read from the shared object and not from the pointer, so moving the pointer in
    // the same call does not disturb it.
    if (analysis) snapshot.analyses.emplace(analysis->asset, std::move(analysis));
    return snapshot;
}

// The two kinds of failure are kept apart: a refused export comes back as an error for the caller
// to compare, while a file that was written but cannot be parsed is recorded as a failure on the
// spot.
std::expected<Read, std::string> export_and_read(const Project& project, const RenderRequest& request,
                                                 const SessionSnapshot& snapshot,
                                                 const MidiExportSettings& settings = kSettings) {
    const auto token = concurrency::new_cancel_token();
    const auto bytes = export_project_midi(project, request, settings, snapshot, token);
    if (!bytes) return std::unexpected(bytes.error().message());
    auto parsed = midi::parse_midi_file(*bytes);
    if (!parsed) {
        ADD_FAILURE() << parsed.error().message();
        return Read{};
    }
    Read read;
    read.length_ticks = parsed->length_ticks;
    // The tempo track has to come first, since the loop below starts at index 1. at() throws on a
    // file without tracks instead of reading past the end.
    EXPECT_EQ(parsed->tracks.at(0).name, "Tempo");
    for (std::size_t i = 1; i < parsed->tracks.size(); ++i) {
        const midi::MidiFileTrack& track = parsed->tracks[i];
        FileTrack t{track.name.value_or(""), track.channel, {}};
        for (const midi::MidiNote& n : track.notes) {
            EXPECT_EQ(n.velocity, 96);
            t.notes.push_back({n.start_tick, n.end_tick, n.key});
        }
        read.tracks.push_back(std::move(t));
    }
    return read;
}

// Shorthand for tests in which all clips use the take's asset, so that its one analysis serves the
// whole project.
std::expected<Read, std::string> export_and_read(const Project& project, const RenderRequest& request = {}) {
    return export_and_read(project, request, snapshot_of(project, take_analysis()));
}

// The tick is the frame divided by 25: the first note covers frames 4800 to 14400, which gives 192
// to 576.
const std::vector<FileNote> kTakeKeys{{192, 576, 57}, {768, 1152, 60}, {1344, 1728, 64}};
// An exported track is named after the project track and the clip, joined by a middle dot. Harmony
// tracks add their own part behind this.
constexpr const char* kLead = "Lead \u00b7 Lead take";

// The voice refers to the take's asset, the one the clips in these tests use unless a case swaps
// it. The semitones are a fixed distance from each note, so 7 turns key 57 into 64.
pitch::VoiceSpec fixed_voice(std::uint64_t id, std::int8_t semitones, bool mute = false, bool solo = false) {
    pitch::VoiceSpec voice;
    voice.id = id;
    voice.asset = take_asset().id.uuid;
    voice.mode.value = pitch::VoiceMode::Fixed{semitones};
    voice.settings.mix.mute = mute;
    voice.settings.mix.solo = solo;
    return voice;
}

// `count` tracks "Track 1" ... each holding a copy of the take's clip.
Project project_with_tracks(std::size_t count) {
    Project project = take_project();
    // The model has to be a copy, because the next line clears the vector it comes from.
    const Track model = project.tracks[0];
    project.tracks.clear();
    for (std::size_t i = 0; i < count; ++i) {
        Track track = model;
        // New ids let a request name exactly one track or clip. The copies keep the same asset, so
        // one analysis covers them all.
        track.id = new_track_id();
        track.name = "Track " + std::to_string(i + 1);
        track.clips[0].id = new_clip_id();
        project.tracks.push_back(track);
    }
    return project;
}

TEST(ProjectMidiExport, ExportsTheNotesOfEachClipOnTheRenderClock) {
    struct Case {
        const char* name;
        std::uint32_t asset_rate;  // of the take and its analysis; the render clock stays at 48000 Hz
        std::uint64_t position;
        Range range;
        std::vector<FileNote> notes;
        std::uint64_t length_ticks;
    };
    // Positions and ranges are in render frames. Placing the clip at 24000 adds 24000 / 25 = 960
    // ticks, so 192 becomes 1152. With a range, ticks count from its start: [9600, 24000) is 576
    // ticks long, keeps frames 9600 to 14400 of the first note as [0, 192) and cuts the second
    // note at 576.
    const Case cases[] = {
        {"the whole take", 48000, 0, std::nullopt, kTakeKeys, 1920},
        {"a clip placed at 0.5 s",
         48000,
         24000,
         std::nullopt,
         {{1152, 1536, 57}, {1728, 2112, 60}, {2304, 2688, 64}},
         2880},
        {"an asset at half the render rate", 24000, 0, std::nullopt, kTakeKeys, 1920},
        {"a note half inside the range is cut at its edge",
         48000,
         0,
         Range{{9600, 24000}},
         {{0, 192, 57}, {384, 576, 60}},
         576},
        {"a note at the range start begins at tick 0",
         48000,
         0,
         Range{{19200, 48000}},
         {{0, 384, 60}, {576, 960, 64}},
         1152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = take_project();
        // The asset rate divides 48000 evenly. Halving the rate and all source frames together
        // keeps every note at the same time in seconds, so the expected ticks do not change: frame
        // 2400 at 24000 Hz is still tick 192.
        const std::uint64_t factor = 48000 / c.asset_rate;
        project.assets[0].sample_rate = c.asset_rate;
        project.assets[0].source_frames = kTakeFrames / factor;
        Clip& clip = project.tracks[0].clips[0];
        clip.position = c.position;
        // The time map has to shrink with the source, or the clip would reach past the end of its
        // asset.
        clip.time_map = resample::identity_time_map(kTakeFrames / factor);
        pitch::NoteSequence notes = take_notes();
        notes.rate = c.asset_rate;
        notes.source_frames /= factor;
        // Range and rate are scaled together. Changing just one of them would move the notes in
        // time.
        for (pitch::Note& note : notes.notes) note.range = {note.range.start / factor, note.range.end / factor};
        const auto analysis = take_analysis(notes);

        RenderRequest request;
        request.range = c.range;
        const auto read = export_and_read(project, request, snapshot_of(project, analysis));
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->tracks, (std::vector<FileTrack>{{kLead, 0, c.notes}}));
        EXPECT_EQ(read->length_ticks, c.length_ticks);
    }
}

// A file without notes still has a note track next to the tempo track, and it keeps the length of
// what was asked for.
TEST(ProjectMidiExport, WithoutNotesTheFileHoldsOneEmptyTrackNamedAfterTheProject) {
    struct Case {
        const char* name;
        Project project;
        Range range;
        std::uint64_t length_ticks;
    };
    Project empty = take_project();
    empty.tracks.clear();
    // The last note ends at frame 43200, before 44000. The first starts at 4800, where the
    // half-open range {0, 4800} has already ended. The lengths are those of the ranges: 3000 / 25
    // = 120 and 4800 / 25 = 192 ticks.
    const Case cases[] = {
        {"a project without tracks", empty, std::nullopt, 0},
        {"a range after the last note", take_project(), Range{{44000, 47000}}, 120},
        {"a range before the first note", take_project(), Range{{0, 4800}}, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderRequest request;
        request.range = c.range;
        const auto read = export_and_read(c.project, request);
        ASSERT_TRUE(read) << read.error();
        ASSERT_EQ(read->tracks.size(), 1u);
        // The track takes the project's name because there is no clip left to name it after.
        EXPECT_EQ(read->tracks[0].name, "Minimal");
        EXPECT_TRUE(read->tracks[0].notes.empty());
        EXPECT_EQ(read->length_ticks, c.length_ticks);
    }
}

TEST(ProjectMidiExport, TracksTakeTheChannelsInTurnSkippingChannelNine) {
    const auto read = export_and_read(project_with_tracks(16));
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->tracks.size(), 16u);
    // Channel 9, counted from 0, is the percussion channel of General MIDI, where keys select
    // drums. Fifteen channels remain, so the sixteenth track starts again at 0.
    const std::uint8_t expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 0};
    for (std::size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read->tracks[i].name, "Track " + std::to_string(i + 1) + " \u00b7 Lead take");
        EXPECT_EQ(read->tracks[i].channel, expected[i]);
        EXPECT_EQ(read->tracks[i].notes, kTakeKeys);
    }
}

// 128 note tracks are the most that fit. One more must give an error and no file, because a file
// with the surplus tracks dropped would look complete.
TEST(ProjectMidiExport, MoreThanTheWriterTakesFailsTheWholeExport) {
    const auto fits = export_and_read(project_with_tracks(128));
    ASSERT_TRUE(fits) << fits.error();
    EXPECT_EQ(fits->tracks.size(), 128u);
    const auto refused = export_and_read(project_with_tracks(129));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "SMF export exceeds its supported size bounds");
}

// Selections can cut one note into several pieces. Pieces that end up on the same key are joined
// again, but two separate notes are not, even when they touch and share a key, since the singer's
// two attacks would be lost.
TEST(ProjectMidiExport, OnlyPiecesOfOneNoteMergeAndSpansBelowATickAreLeftOut) {
    struct Case {
        const char* name;
        std::vector<pitch::Note> notes;
        std::vector<pitch::SelectionEdit> selections;
        std::vector<pitch::NoteEdit> edits;
        std::vector<FileNote> expected;
    };
    // Ten cents are too little to change the rounded key, while two semitones move it from 57 to
    // 59. The two patches thus show a cut with and without a key change.
    pitch::ParameterPatch nudge;
    nudge.fine_cents = 10.0f;
    pitch::ParameterPatch up_a_tone;
    up_a_tone.shift_semitones = 2.0f;
    pitch::NoteEdit bypass;
    bypass.id = {1};
    bypass.target = pitch::Target::bypass();
    // The frequency lies exactly on key 57, so a small nudge stays far from the rounding border at
    // 50 cents.
    const float a3 = hz_of_midi(57);
    // In the second case the note falls into [4800, 7000), [7000, 12000) and [12000, 14400), and
    // all three round to 57, so one note remains. In the third the cut at frame 9600 is tick 384,
    // where the key changes. In the last, 4800 to 4810 is 10 frames, less than the 25 of a tick,
    // so the note would have no length in the file.
    const Case cases[] = {
        {"successive touching notes of one key stay two",
         {make_note(1, 4800, 9600, a3), make_note(2, 9600, 14400, a3)},
         {},
         {},
         {{192, 384, 57}, {384, 576, 57}}},
        {"pieces of one note on one key become one",
         {make_note(1, 4800, 14400, a3)},
         {{{7000, 12000}, nudge}},
         {},
         {{192, 576, 57}}},
        {"pieces on different keys stay apart",
         {make_note(1, 4800, 14400, a3)},
         {{{9600, 20000}, up_a_tone}},
         {},
         {{192, 384, 57}, {384, 576, 59}}},
        {"a selection without a set field cuts nothing",
         {make_note(1, 4800, 14400, a3)},
         {{{9600, 20000}, {}}, {{30000, 40000}, up_a_tone}},
         {},
         {{192, 576, 57}}},
        {"a bypassed note is not cut",
         {make_note(1, 4800, 14400, a3)},
         {{{9600, 20000}, up_a_tone}},
         {bypass},
         {{192, 576, 57}}},
        {"a note shorter than a tick is left out",
         {make_note(1, 4800, 4810, a3), make_note(2, 9600, 14400, a3)},
         {},
         {},
         {{384, 576, 57}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = take_project();
        // Selections and edits belong to the clip, while the notes they act on come from the
        // analysis.
        project.tracks[0].clips[0].selections = c.selections;
        project.tracks[0].clips[0].note_edits = c.edits;
        const auto analysis = take_analysis(sequence_of(kTakeRate, kTakeFrames, c.notes));
        const auto read = export_and_read(project, {}, snapshot_of(project, analysis));
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->tracks, (std::vector<FileTrack>{{kLead, 0, c.expected}}));
    }
}

// The key is 69 + 12 * log2(hz / concert pitch), rounded. The limits apply to the rounded key, so
// a pitch slightly below 0 can still be exported.
TEST(ProjectMidiExport, KeysRoundToTheNearestMidiNoteAndOutsideOneTwentySevenFail) {
    struct Case {
        const char* name;
        float hz;
        double concert_pitch;
        std::optional<int> key;  // none: the export fails with `error`
        const char* error;
    };
    const char* outside = "invalid input: note frequency is outside MIDI 0..=127";
    // 8.0 Hz gives -0.38, which rounds to 0 and passes, while 7.5 Hz rounds to -1 and 13000 Hz to
    // 128. With the concert pitch a semitone lower, 440 Hz is key 70 instead of 69. 0 Hz has no
    // logarithm and gets an error of its own, before any key exists.
    const Case cases[] = {
        {"8.0 Hz is MIDI -0.38", 8.0f, 440.0, 0, ""},
        {"7.5 Hz is MIDI -1.49", 7.5f, 440.0, std::nullopt, outside},
        {"13000 Hz is MIDI 127.62", 13000.0f, 440.0, std::nullopt, outside},
        {"12543 Hz is MIDI 127", 12543.85f, 440.0, 127, ""},
        {"the concert pitch moves the key", 440.0f, 415.3047f, 70, ""},
        {"a frequency of 0 Hz", 0.0f, 440.0, std::nullopt, "invalid pitch: frequency must be positive and finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Project project = take_project();
        const auto analysis = take_analysis(sequence_of(kTakeRate, kTakeFrames, {make_note(1, 4800, 9600, c.hz)}));
        MidiExportSettings settings = kSettings;
        settings.concert_pitch = c.concert_pitch;
        const auto read = export_and_read(project, {}, snapshot_of(project, analysis), settings);
        if (!c.key) {
            // Without this assertion, error() would be called on a result that holds a value,
            // which is undefined behaviour.
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), c.error);
            continue;
        }
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->tracks, (std::vector<FileTrack>{{kLead, 0, {{192, 384, *c.key}}}}));
    }
}

TEST(ProjectMidiExport, CorrectedExportsFollowTheClipAndUncorrectedOnesTheAnalysis) {
    // The edit names the second note, key 60, and raises it by two semitones to 62.
    pitch::NoteEdit raised;
    raised.id = {2};
    raised.manual_cents = 200.0f;
    struct Case {
        const char* name;
        bool corrected;
        bool own_notes;  // the clip carries its own copy of the notes without the last one
        std::vector<FileNote> expected;
    };
    // A corrected export takes the clip's own notes when it has them, so the third note disappears
    // together with its entry. An uncorrected export reads the analysis alone and gives all three
    // notes at their original keys in both cases.
    const Case cases[] = {
        {"corrected: the manual cents of the second note",
         true,
         false,
         {{192, 576, 57}, {768, 1152, 62}, {1344, 1728, 64}}},
        {"corrected: the clip's own notes", true, true, {{192, 576, 57}, {768, 1152, 62}}},
        {"uncorrected: the analysis at its centres", false, false, kTakeKeys},
        {"uncorrected: the clip's notes and edits are ignored", false, true, kTakeKeys},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = take_project();
        Clip& clip = project.tracks[0].clips[0];
        clip.note_edits = {raised};
        if (c.own_notes) {
            clip.notes = take_notes();
            // Removing the last note makes the clip's list differ from the analysis, so the result
            // shows which of the two was used.
            clip.notes->notes.pop_back();
        }
        RenderRequest request;
        request.corrected = c.corrected;
        const auto read = export_and_read(project, request);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->tracks, (std::vector<FileTrack>{{kLead, 0, c.expected}}));
    }
}

// Channels are given to the tracks that are really exported, while the number in the name is the
// id of the voice. With voice 1 muted, "Harmony 2" therefore moves to channel 1, and a voice
// exported alone gets channel 0.
TEST(ProjectMidiExport, HarmonyVoicesFollowTheRequestAndTheirMix) {
    const std::vector<FileNote> up_a_fifth{{192, 576, 64}, {768, 1152, 67}, {1344, 1728, 71}};
    const std::vector<FileNote> down_a_fourth{{192, 576, 52}, {768, 1152, 55}, {1344, 1728, 59}};
    const std::string harmony = std::string(kLead) + " \u00b7 Harmony ";
    struct Case {
        const char* name;
        std::vector<pitch::VoiceSpec> voices;
        RenderRequest request;
        std::vector<FileTrack> expected;
        // The default lets the cases that do not mute the track leave out this last field.
        bool track_mute = false;
    };
    // This id comes from a separate take_project() call, so the requests only match if that
    // fixture gives its clip the same id each time.
    const ClipId clip = take_project().tracks[0].clips[0].id;
    RenderRequest voice_one;
    voice_one.voice = 1;
    voice_one.clip = clip;
    RenderRequest voice_two = voice_one;
    voice_two.voice = 2;
    RenderRequest lead_only;
    lead_only.lead_only = true;
    RenderRequest uncorrected;
    uncorrected.corrected = false;
    pitch::VoiceSpec early = fixed_voice(1, 7);
    // A negative offset moves the voice earlier: 2400 / 25 = 96 ticks, so 192 becomes 96. The lead
    // stays where it is.
    early.settings.offset_frames = -2400;  // 0.05 s at the asset rate: 96 ticks
    // Mute and solo among the voices decide only when no voice is requested. A soloed voice
    // silences the other voices but not the lead. A request for one voice overrides its mute,
    // another voice's solo and the mute of the track.
    const Case cases[] = {
        {"the lead, then each voice",
         {fixed_voice(1, 7), fixed_voice(2, -5)},
         {},
         {{kLead, 0, kTakeKeys}, {harmony + "1", 1, up_a_fifth}, {harmony + "2", 2, down_a_fourth}}},
        {"a muted voice is left out",
         {fixed_voice(1, 7, true), fixed_voice(2, -5)},
         {},
         {{kLead, 0, kTakeKeys}, {harmony + "2", 1, down_a_fourth}}},
        {"a soloed voice leaves the others out",
         {fixed_voice(1, 7), fixed_voice(2, -5, false, true)},
         {},
         {{kLead, 0, kTakeKeys}, {harmony + "2", 1, down_a_fourth}}},
        {"a requested voice alone, though another is soloed",
         {fixed_voice(1, 7), fixed_voice(2, -5, false, true)},
         voice_one,
         {{harmony + "1", 0, up_a_fifth}}},
        {"a requested voice alone, though muted",
         {fixed_voice(1, 7), fixed_voice(2, -5, true)},
         voice_two,
         {{harmony + "2", 0, down_a_fourth}}},
        {"a requested voice of a muted track", {fixed_voice(1, 7)}, voice_one, {{harmony + "1", 0, up_a_fifth}}, true},
        {"lead only", {fixed_voice(1, 7)}, lead_only, {{kLead, 0, kTakeKeys}}},
        {"uncorrected", {fixed_voice(1, 7)}, uncorrected, {{kLead, 0, kTakeKeys}}},
        {"a voice offset moves its notes",
         {early},
         {},
         {{kLead, 0, kTakeKeys}, {harmony + "1", 1, {{96, 480, 64}, {672, 1056, 67}, {1248, 1632, 71}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = take_project();
        project.tracks[0].clips[0].voices = c.voices;
        project.tracks[0].mute = c.track_mute;
        const auto read = export_and_read(project, c.request);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->tracks, c.expected);
    }
}

// The length does not depend on what sounds, so exports of the same project with different mutes
// have equal lengths and line up.
TEST(ProjectMidiExport, MuteAndSoloLeaveTracksOutButEveryClipCountsTowardsTheLength) {
    struct Case {
        const char* name;
        bool first_mute, first_solo, second_mute, second_solo;
        std::vector<std::string> exported;
    };
    // Mute wins over solo. In the last case the solo on the second track silences the first, and
    // its own mute silences the second, so nothing is left.
    const Case cases[] = {
        {"both sound", false, false, false, false, {"Track 1", "Track 2"}},
        {"a muted track", true, false, false, false, {"Track 2"}},
        {"a soloed track", false, false, false, true, {"Track 2"}},
        {"a soloed track that is muted", false, false, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = project_with_tracks(2);
        project.tracks[0].mute = c.first_mute;
        project.tracks[0].solo = c.first_solo;
        project.tracks[1].mute = c.second_mute;
        project.tracks[1].solo = c.second_solo;
        // The clip now covers frames 48000 to 96000, and 96000 / 25 = 3840. The first track is
        // silent in three of the four cases, yet this end must still set the length.
        project.tracks[0].clips[0].position = 48000;  // ends at 2 s: tick 3840
        const auto read = export_and_read(project);
        ASSERT_TRUE(read) << read.error();
        std::vector<std::string> names;
        for (const FileTrack& t : read->tracks) {
            // When nothing sounds, the file holds one empty track. It is filtered out so that the
            // last case can expect no names. The cut at the middle dot removes the clip's name.
            if (!t.notes.empty()) names.push_back(t.name.substr(0, t.name.find(" \u00b7")));
        }
        EXPECT_EQ(names, c.exported);
        EXPECT_EQ(read->length_ticks, 3840u);
    }
}

// The check made beforehand and the export itself have to refuse the same requests with the same
// message. The check gets no snapshot, so it decides without any analysis.
TEST(ProjectMidiExport, RefusesRequestsThatNameNothingExportable) {
    const Project project = project_with_tracks(2);
    const TrackId first = project.tracks[0].id;
    const ClipId second_clip = project.tracks[1].clips[0].id;
    Project voiced = project;
    // The second clip really carries voice 1. The uncorrected and lead-only requests for it
    // therefore fail because of their flags, not because the voice is absent.
    voiced.tracks[1].clips[0].voices = {fixed_voice(1, 7)};
    struct Case {
        const char* name;
        RenderRequest request;
    };
    RenderRequest unknown_track;
    unknown_track.track = new_track_id();
    RenderRequest unknown_clip;
    unknown_clip.clip = new_clip_id();
    RenderRequest clip_elsewhere;
    // Both ids exist in the project, but the clip is not on the named track, so the pair selects
    // nothing.
    clip_elsewhere.track = first;
    clip_elsewhere.clip = second_clip;
    RenderRequest voice_without_clip;
    voice_without_clip.voice = 1;
    RenderRequest uncorrected_voice;
    uncorrected_voice.voice = 1;
    uncorrected_voice.clip = second_clip;
    uncorrected_voice.corrected = false;
    RenderRequest lead_only_voice = uncorrected_voice;
    // The copy brings corrected = false with it. It is set back so that lead_only is the only
    // reason for the refusal.
    lead_only_voice.corrected = true;
    lead_only_voice.lead_only = true;
    RenderRequest unknown_voice;
    unknown_voice.voice = 2;
    unknown_voice.clip = second_clip;
    const Case cases[] = {
        {"an unknown track", unknown_track},
        {"an unknown clip", unknown_clip},
        {"a clip of another track", clip_elsewhere},
        {"a voice without its clip", voice_without_clip},
        {"a voice of an uncorrected export", uncorrected_voice},
        {"a voice of a lead-only export", lead_only_voice},
        {"a voice the clip does not carry", unknown_voice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_project_midi_request(voiced, c.request, kSettings);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().message(), "invalid input: unknown track, clip or voice for project MIDI");
        const auto read = export_and_read(voiced, c.request);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), "invalid input: unknown track, clip or voice for project MIDI");
    }
}

// One bad clip is enough to end the whole export. Most cases damage only the second track, so a
// good first track must not lead to a partial file.
TEST(ProjectMidiExport, FailuresEndTheExportWithTheirOwnError) {
    struct Case {
        const char* name;
        // The change gets all four inputs of the export by reference, so a case can damage any of
        // them and leave the rest valid.
        std::function<void(Project&, SessionSnapshot&, MidiExportSettings&, RenderRequest&)> change;
        const char* error;
    };
    const Case cases[] = {
        {"a tempo of 0, before any track is looked at",
         [](Project&, SessionSnapshot&, MidiExportSettings& s, RenderRequest& r) {
             s.tempo_us_per_quarter = 0;
             // The unknown track is a second error. As the expected message is the one about the
             // tempo, the case fixes the order of the two checks.
             r.track = new_track_id();
         },
         "midi parse failed: MIDI tempo points need ordered ticks and a representable tempo"},
        {"a division of 0",
         [](Project&, SessionSnapshot&, MidiExportSettings& s, RenderRequest&) { s.ticks_per_quarter = 0; },
         "midi parse failed: MIDI ticks per quarter must be in 1..=32767"},
        {"one clip without analysis",
         [](Project& p, SessionSnapshot&, MidiExportSettings&, RenderRequest&) {
             // The asset is registered in the project under a new id, but the snapshot has no
             // analysis for that id. The next case differs in that the asset itself is unknown.
             AudioAsset other = take_asset();
             other.id = new_asset_id();
             p.assets.push_back(other);
             p.tracks[1].clips[0].asset = other.id;
         },
         "invalid input: analyze selected project clips before exporting MIDI"},
        {"a clip without its asset",
         [](Project& p, SessionSnapshot&, MidiExportSettings&, RenderRequest&) {
             p.tracks[1].clips[0].asset = new_asset_id();
         },
         "invalid input: clip asset is absent"},
        {"a clip placed past the render clock",
         [](Project& p, SessionSnapshot&, MidiExportSettings&, RenderRequest&) {
             // The start still fits into 64 bits, but adding the clip's length goes past the
             // largest value.
             p.tracks[1].clips[0].position = std::numeric_limits<std::uint64_t>::max() - 10;
         },
         "invalid project: clip placement overflows the render clock"},
        {"pitch points the analysis cannot give",
         [](Project&, SessionSnapshot& snap, MidiExportSettings&, RenderRequest&) {
             // The fixture's analysis is const, so the case works on a copy. Swapping the first
             // two frames breaks the time order that the pitch points must have.
             auto broken = std::make_shared<AnalysisResult>(*take_analysis());
             std::swap(broken->pitch_track.frames[0], broken->pitch_track.frames[1]);
             snap.analyses[broken->asset] = broken;
         },
         "invalid pitch analysis input: invalid source-time pitch point order or extent"},
        {"a voice planning refuses",
         [](Project& p, SessionSnapshot&, MidiExportSettings&, RenderRequest&) {
             // The voice refers to the right asset and differs from a valid one only in its detune
             // of 500 cents.
             pitch::VoiceSpec voice = fixed_voice(1, 7);
             voice.settings.fine_cents = 500.0f;
             p.tracks[1].clips[0].voices = {voice};
         },
         "invalid harmony voice: detune, pitch variation or formant shift outside supported range"},
        {"a note that ends before it starts",
         [](Project& p, SessionSnapshot&, MidiExportSettings&, RenderRequest&) {
             p.tracks[1].clips[0].notes = take_notes();
             // The clip's own notes are used in a corrected export, so the reversed range, 28800
             // to 19200, reaches the exporter although the analysis is intact.
             p.tracks[1].clips[0].notes->notes[1].range = {28800, 19200};
         },
         "invalid input: ordered note boundaries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = project_with_tracks(2);
        // The snapshot holds the project as it was before the change. The changed project reaches
        // the exporter through its own argument.
        SessionSnapshot snapshot = snapshot_of(project, take_analysis());
        MidiExportSettings settings = kSettings;
        RenderRequest request;
        c.change(project, snapshot, settings, request);
        const auto read = export_and_read(project, request, snapshot, settings);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.error);
    }
}

// Counterpart of the case "one clip without analysis" above: the same clip is harmless once its
// track is muted, because an analysis is needed only for clips that are exported.
TEST(ProjectMidiExport, AnUnanalysedClipThatIsLeftOutDoesNotStopTheExport) {
    Project project = project_with_tracks(2);
    AudioAsset other = take_asset();
    other.id = new_asset_id();
    project.assets.push_back(other);
    project.tracks[1].clips[0].asset = other.id;
    project.tracks[1].mute = true;
    const auto read = export_and_read(project);
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->tracks.size(), 1u);
    EXPECT_EQ(read->tracks[0].notes, kTakeKeys);
}

// The token is cancelled before the call, and the inputs are otherwise valid, so the cancellation
// is the only possible cause of the error.
TEST(ProjectMidiExport, ASetTokenCancelsTheExport) {
    const Project project = take_project();
    const auto token = concurrency::new_cancel_token();
    token.cancel();
    const auto bytes = export_project_midi(project, {}, kSettings, snapshot_of(project, take_analysis()), token);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message(), "operation cancelled");
}

// Calls append_midi_note_events directly, since the note positions needed here are far beyond
// anything a normal take contains.
TEST(ProjectMidiExport, APlacementBeyondTheRenderClockIsRefused) {
    MidiExportContext context;
    context.tempo_map = midi::build_tempo_map(960, std::array{midi::TempoPoint{0, 500000}}, {}).value();
    context.render_rate = 48000;
    // The map spans the whole 64-bit range, so the note lies inside the source and only the
    // conversion to the render clock can fail.
    const resample::TimeMap map = resample::identity_time_map(std::numeric_limits<std::uint64_t>::max());
    std::vector<midi::MidiNote> notes;
    // From 8000 Hz to 48000 Hz a position grows sixfold. Half the 64-bit maximum times six is
    // about three times what the clock can hold.
    const std::uint64_t far = std::numeric_limits<std::uint64_t>::max() / 2;
    const auto refused =
        append_midi_note_events(context, notes, 0, ClipPlacement{0, map, 8000}, far, far + 100, 440.0f);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "invalid input: MIDI placement exceeds the project clock");
    // A refused note must leave the caller's list as it was.
    EXPECT_TRUE(notes.empty());
}

// Dropping the empty list here means a clip without notes in the range adds no track. A pushed
// track has no program, so the file does not choose an instrument.
TEST(ProjectMidiExport, PushMidiTrackDropsEmptyNoteLists) {
    MidiExportContext context;
    push_midi_track(context, "empty", {});
    EXPECT_TRUE(context.tracks.empty());
    push_midi_track(context, "one", {{0, 10, 60, 96}});
    ASSERT_EQ(context.tracks.size(), 1u);
    EXPECT_EQ(context.tracks[0].name, "one");
    EXPECT_FALSE(context.tracks[0].program);
}

}  // namespace
}  // namespace engine
