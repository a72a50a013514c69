// The sung test take linked into a project, analysed with YIN through the
// engine, exported as MIDI and read back by midicsv and mido.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/analysis/asset_analysis.hpp"
#include "engine/export/project_midi.hpp"
#include "engine/import/asset_importer.hpp"
#include "engine/model/project_creation.hpp"
#include "engine/project/source_link.hpp"
#include "engine/service/engine_service.hpp"
#include "fixtures/snapshot_edits.hpp"
#include "fixtures/sung_take.hpp"
#include "midi/parsed_midi_file.hpp"
#include "pitch/notes/note_segmentation.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;
using engine_test::kTakeNotes;

// A quarter of 500000 us holds 960 ticks, so one second is 1920 ticks. The expected ticks in the
// tests below are seconds times that number: an onset at 0.8 s becomes 0.8 * 1920 = 1536.
const MidiExportSettings kSettings{{}, 440.0, 500000, 960};
// 40 ms at 120 quarters a minute and 960 ticks a quarter.
constexpr std::int64_t kOnsetTolerance = 77;

struct NoteTrack {
    std::string name;
    std::optional<std::uint8_t> channel;
    std::vector<midi::MidiNote> notes;
};

// Keys are compared exactly and in file order, while onsets, which come out of the pitch analysis,
// are compared with a tolerance. That is why the keys are pulled out on their own.
std::vector<int> keys_of(const NoteTrack& track) {
    std::vector<int> keys;
    for (const midi::MidiNote& note : track.notes) keys.push_back(note.key);
    return keys;
}

// Stream buffer iterators skip no whitespace, so the text comes back with its line ends. A file
// that cannot be opened gives an empty string, which then fails the checks of the caller.
std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splits one midicsv row at its commas and cuts the blanks in front of each field: "2, 1536,
// Note_on_c" gives "2", "1536" and "Note_on_c". Quotes stay in the field and do not protect a
// comma, so this only works for titles that contain none.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, ',')) {
        const auto first = field.find_first_not_of(' ');
        fields.push_back(first == std::string::npos ? "" : field.substr(first));
    }
    return fields;
}

// Each test gets its own analysed project in snapshot_ and its own directory. The helpers are
// const, so a test that needs another project or edit builds a changed copy of the snapshot.
class ProjectMidiEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& take = engine_test::sung_take();
        // The skip leaves before dir_ is set. GoogleTest still runs TearDown after a skipped
        // SetUp, so TearDown has to cope with an empty path.
        if (!take) GTEST_SKIP() << "the sung test take could not be made";
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string and holds the real directory name afterwards.
        std::string pattern = (fs::temp_directory_path() / "project-midi-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = fs::canonical(pattern);

        const EngineConfig config = default_engine_config();
        auto engine = build_engine(config, default_asset_importer(), 2);
        ASSERT_TRUE(engine) << engine.error().message();
        auto project = create_project("Sung", engine_test::kTakeRate);
        ASSERT_TRUE(project) << project.error().message();
        auto asset = link_audio_asset(take->wav, import_decode_limits(config), config.packet_frame_capacity, token_);
        ASSERT_TRUE(asset) << asset.error().message();
        project->assets.push_back(*asset);
        Track track = create_track("Lead Vocal");
        track.clips.push_back(create_clip(*asset, "Take", 0));
        project->tracks.push_back(std::move(track));

        PitchAnalysisSettings yin;
        yin.use_yin = 1;
        auto analysis =
            analyze_asset_pitch_cached(**engine, *project, asset->id, yin, pitch::kImportedTakeSegmentation, token_);
        ASSERT_TRUE(analysis) << analysis.error().message();
        // The tests index notes[1] and compare lists of four keys. A segmentation that finds
        // another number of notes stops here instead of failing later in a less obvious way.
        ASSERT_EQ(analysis->notes.notes.size(), kTakeNotes.size());

        // The project took a copy of the asset above, so asset->id is still valid after the
        // project has been moved into the snapshot. The analysis is stored under that same id.
        snapshot_.project = std::make_shared<const Project>(*std::move(project));
        snapshot_.analyses.emplace(asset->id, std::make_shared<const AnalysisResult>(*std::move(analysis)));
    }

    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    const Project& project() const { return *snapshot_.project; }
    const Clip& clip() const { return project().tracks[0].clips[0]; }
    // begin() is enough because SetUp stores exactly one analysis.
    const AnalysisResult& analysis() const { return *snapshot_.analyses.begin()->second; }

    std::vector<std::uint8_t> export_bytes(const SessionSnapshot& snapshot, const RenderRequest& request) const {
        auto bytes = export_project_midi(*snapshot.project, request, kSettings, snapshot, token_);
        // ASSERT macros need a function that returns void, so a failed export is recorded with
        // ADD_FAILURE and an empty vector goes back to the caller.
        if (!bytes) {
            ADD_FAILURE() << bytes.error().message();
            return {};
        }
        return *std::move(bytes);
    }

    // The note tracks after the tempo track, and the file's length.
    std::pair<std::vector<NoteTrack>, std::uint64_t> read(const SessionSnapshot& snapshot,
                                                          const RenderRequest& request) const {
        const auto bytes = export_bytes(snapshot, request);
        auto parsed = midi::parse_midi_file(bytes);
        if (!parsed) {
            ADD_FAILURE() << parsed.error().message();
            return {};
        }
        std::vector<NoteTrack> tracks;
        // Track 0 carries the tempo, so the note tracks start at index 1.
        for (std::size_t i = 1; i < parsed->tracks.size(); ++i) {
            const midi::MidiFileTrack& track = parsed->tracks[i];
            tracks.push_back({track.name.value_or(""), track.channel, track.notes});
        }
        return {std::move(tracks), parsed->length_ticks};
    }

    fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const fs::path path = dir_ / name;
        // The stream is a temporary that closes at the end of this statement. The bytes are
        // therefore flushed before an external tool opens the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // The snapshot after the second note gets 200 manual cents.
    SessionSnapshot raised_second_note() const {
        return engine_test::with_manual_cents(snapshot_, clip().id, analysis().notes.notes[1].id, 200.0f);
    }

    fs::path dir_;
    SessionSnapshot snapshot_;
    concurrency::CancelToken token_ = concurrency::new_cancel_token();
};

const std::vector<int> kSungKeys{57, 61, 64, 59};
// The onsets lie at 0.1, 0.8, 1.5 and 2.2 s, which is 0.7 s or 1344 ticks apart.
const std::int64_t kSungOnsets[] = {192, 1536, 2880, 4224};

// Two independent readers check the same bytes, so a mistake shared by the project's own writer
// and parser would still show.
TEST_F(ProjectMidiEndToEnd, TheCorrectedTakeReadsBackInMidicsvAndMido) {
    const fs::path path = write("take.mid", export_bytes(snapshot_, {}));

    const fs::path csv = dir_ / "take.csv";
    ASSERT_TRUE(engine_test::run_tool({"midicsv", path.string()}, csv)) << "midicsv could not read the file";
    std::vector<std::vector<std::string>> rows;
    {
        std::stringstream lines(read_text(csv));
        for (std::string line; std::getline(lines, line);) rows.push_back(split(line));
    }
    // The flags start false and lead_end starts at -1, so a row that never appears fails its check
    // just as a wrong row does.
    bool header = false, tempo_title = false, tempo = false, lead_title = false;
    std::vector<int> keys;
    std::vector<std::int64_t> onsets;
    std::int64_t lead_end = -1;
    for (const auto& row : rows) {
        if (row.size() < 3) continue;
        // The fields after the record name are format 1, two tracks and 960 ticks a quarter.
        // midicsv counts tracks from 1, so the tempo track is "1" and the lead is "2" in the rows
        // below.
        if (row[2] == "Header") header = row.size() == 6 && row[3] == "1" && row[4] == "2" && row[5] == "960";
        if (row[0] == "1" && row[2] == "Title_t") tempo_title = row[3] == "\"Tempo\"";
        if (row[0] == "1" && row[2] == "Tempo") tempo = row[3] == "500000";
        if (row[0] == "2" && row[2] == "Title_t") lead_title = row[3] == "\"Lead Vocal \u00b7 Take\"";
        // A note-on with velocity 0 means note-off in MIDI, so such rows must not count as onsets.
        // Fields 3 to 5 are channel, key and velocity.
        if (row[0] == "2" && row[2] == "Note_on_c" && row[5] != "0") {
            EXPECT_EQ(row[3], "0");
            EXPECT_EQ(row[5], "96");
            keys.push_back(std::stoi(row[4]));
            onsets.push_back(std::stoll(row[1]));
        }
        if (row[0] == "2" && row[2] == "End_track") lead_end = std::stoll(row[1]);
    }
    EXPECT_TRUE(header) << read_text(csv);
    EXPECT_TRUE(tempo_title);
    EXPECT_TRUE(tempo);
    EXPECT_TRUE(lead_title);
    EXPECT_EQ(keys, kSungKeys);
    ASSERT_EQ(onsets.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(onsets[i], kSungOnsets[i], kOnsetTolerance) << i;
    // 5568 ticks are 2.9 s. The track ends with the take and not with its last note.
    EXPECT_EQ(lead_end, 5568);

    const fs::path mido = dir_ / "take.mido";
    // mido gives each message's time as a delta, so the script adds them up to absolute ticks.
    // Both the file's charset and stdout are set to UTF-8, or the middle dot in the track name
    // would not come back as the expected bytes.
    const std::string script =
        "import sys, mido\n"
        "sys.stdout.reconfigure(encoding='utf-8')\n"
        "f = mido.MidiFile(sys.argv[1], charset='utf-8')\n"
        "print('file', f.type, f.ticks_per_beat, len(f.tracks))\n"
        "for t in f.tracks:\n"
        "    tick = 0\n"
        "    for m in t:\n"
        "        tick += m.time\n"
        "        if m.type == 'track_name': print('name', m.name)\n"
        "        if m.type == 'set_tempo': print('tempo', m.tempo)\n"
        "        if m.type == 'note_on' and m.velocity > 0: print('note', tick, m.channel, m.note, m.velocity)\n"
        "    print('end', tick)\n";
    // The system's interpreter, which the Debian package serves, ahead of any other on the PATH.
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    ASSERT_TRUE(engine_test::run_tool({python, "-c", script, path.string()}, mido)) << "mido could not read it";
    // The tempo track is padded to the same end tick as the lead, so "end 5568" appears for both.
    const std::string expected_start =
        "file 1 960 2\nname Tempo\ntempo 500000\nend 5568\nname Lead Vocal \u00b7 Take\n";
    const std::string text = read_text(mido);
    EXPECT_TRUE(text.starts_with(expected_start)) << text;
    std::stringstream lines(text);
    std::vector<int> mido_keys;
    for (std::string word; lines >> word;) {
        if (word != "note") continue;
        std::int64_t tick = 0;
        int channel = -1, key = -1, velocity = -1;
        lines >> tick >> channel >> key >> velocity;
        EXPECT_EQ(channel, 0);
        EXPECT_EQ(velocity, 96);
        // The modulo keeps the index inside the four onsets if mido reports more notes. The
        // surplus is then caught by the comparison of the whole key list.
        EXPECT_NEAR(tick, kSungOnsets[mido_keys.size() % 4], kOnsetTolerance);
        mido_keys.push_back(key);
    }
    EXPECT_EQ(mido_keys, kSungKeys);
    EXPECT_TRUE(text.ends_with("end 5568\n")) << text;
}

TEST_F(ProjectMidiEndToEnd, AnEditMovesTheCorrectedKeysOnly) {
    const SessionSnapshot edited = raised_second_note();
    RenderRequest uncorrected;
    uncorrected.corrected = false;
    struct Case {
        const char* name;
        RenderRequest request;
        std::vector<int> keys;
    };
    // 200 cents are two semitones, so only the second key moves, from 61 to 63. The uncorrected
    // export of the same edited snapshot must still give the sung keys.
    const Case cases[] = {
        {"corrected", {}, {57, 63, 64, 59}},
        {"uncorrected", uncorrected, kSungKeys},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [tracks, length] = read(edited, c.request);
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_EQ(keys_of(tracks[0]), c.keys);
        EXPECT_EQ(length, 5568u);
    }
}

TEST_F(ProjectMidiEndToEnd, ARangeExportsTheNotesInsideIt) {
    RenderRequest request;
    // The second note starts at 0.8 s and the third at 1.5 s, so just one onset falls inside the
    // range.
    request.range = std::pair<std::uint64_t, std::uint64_t>{33075, 63945};  // [0.75 s, 1.45 s)
    const auto [tracks, length] = read(snapshot_, request);
    ASSERT_EQ(tracks.size(), 1u);
    ASSERT_EQ(tracks[0].notes.size(), 1u);
    EXPECT_EQ(tracks[0].notes[0].key, 61);
    // Ticks count from the start of the range: 0.8 s - 0.75 s = 0.05 s, which is 96 ticks. The
    // length is that of the range, 0.7 s or 1344 ticks.
    EXPECT_NEAR(static_cast<std::int64_t>(tracks[0].notes[0].start_tick), 96, kOnsetTolerance);
    EXPECT_EQ(length, 1344u);
}

TEST_F(ProjectMidiEndToEnd, AFixedVoiceAddsItsOwnTrack) {
    // The shared project is const, so the voice goes into a copy. The asset id stays the same, and
    // the analysis already in the snapshot still belongs to the clip.
    Project voiced = project();
    pitch::VoiceSpec fifth;
    fifth.id = 1;
    fifth.asset = clip().asset.uuid;
    fifth.mode.value = pitch::VoiceMode::Fixed{7};
    voiced.tracks[0].clips[0].voices = {fifth};
    SessionSnapshot snapshot = snapshot_;
    snapshot.project = std::make_shared<const Project>(std::move(voiced));

    const auto [tracks, length] = read(snapshot, {});
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].name, "Lead Vocal \u00b7 Take");
    EXPECT_EQ(keys_of(tracks[0]), kSungKeys);
    EXPECT_EQ(tracks[1].name, "Lead Vocal \u00b7 Take \u00b7 Harmony 1");
    EXPECT_EQ(tracks[1].channel, 1);
    // Each sung key is raised by seven semitones: 57 to 64, 61 to 68, 64 to 71 and 59 to 66.
    EXPECT_EQ(keys_of(tracks[1]), (std::vector<int>{64, 68, 71, 66}));
}

}  // namespace
}  // namespace engine
