// Guide alignment against real linked files: the sung test take as the lead
// and as a vocal guide, MIDI guides written with midi-core.

#include "engine/alignment/guide_alignment.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "alignment/guide_alignment_steps.hpp"
#include "engine/import/asset_importer.hpp"
#include "engine/analysis/asset_analysis.hpp"
#include "engine/model/project_creation.hpp"
#include "engine/project/source_link.hpp"
#include "engine/service/engine_config.hpp"
#include "engine/service/engine_service.hpp"
#include "fixtures/sung_take.hpp"
#include "midi/smf_writer.hpp"
#include "pitch/notes/note_segmentation.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;
using engine_test::kTakeFrames;
using engine_test::kTakeNotes;
using engine_test::kTakeRate;

// The take's four notes as an analysis would list them, moved by `delay_frames`.
pitch::NoteSequence take_notes(std::uint64_t delay_frames) {
    // `source_frames` stays at the take's length whatever the delay, as only the notes move.
    pitch::NoteSequence notes{.rate = kTakeRate, .source_frames = kTakeFrames, .notes = {}};
    for (const auto& n : kTakeNotes) {
        // The delay is added after rounding, so each note moves by exactly the same number of
        // frames. At 44100 Hz a start of 0.5 s is frame 22050, and with a delay of 882 it is
        // 22932.
        const auto start = static_cast<std::uint64_t>(std::lround(n.start_seconds * kTakeRate)) + delay_frames;
        const auto length = static_cast<std::uint64_t>(std::lround(engine_test::kTakeNoteSeconds * kTakeRate));
        pitch::Note note;
        // Ids are handed out in order from the sequence's first `next_id`, so the nth note has the
        // same id in every sequence built here. Tests use that to tell which guide note a lead
        // note was paired with.
        note.id = pitch::NoteId{notes.next_id++};
        note.range = {start, start + length};
        note.center = static_cast<float>(n.hz);
        note.confidence = 0.9f;
        notes.notes.push_back(std::move(note));
    }
    return notes;
}

// Ticks at 480 per quarter and the writer's tempo of 500000 us: 960 ticks a second.
std::uint64_t ticks_at(double seconds) { return static_cast<std::uint64_t>(std::lround(seconds * 960.0)); }

// Writes the take's melody as a MIDI guide. With `polyphonic_first_track` a track "Chords" comes
// before it, holding keys 48 and 52 at the same time for each note; without it "Melody" is the
// sole note track.
std::vector<std::uint8_t> guide_file(bool polyphonic_first_track) {
    midi::SmfTrack chords{.name = "Chords", .notes = {}, .program = std::nullopt};
    midi::SmfTrack melody{.name = "Melody", .notes = {}, .program = std::nullopt, .channel = 1};
    for (const auto& n : kTakeNotes) {
        // A start of 0.5 s becomes tick 480.
        const std::uint64_t start = ticks_at(n.start_seconds);
        const std::uint64_t end = ticks_at(n.start_seconds + engine_test::kTakeNoteSeconds);
        chords.notes.push_back({start, end, 48, 90});
        chords.notes.push_back({start, end, 52, 90});
        melody.notes.push_back({start, end, static_cast<std::uint8_t>(n.midi), 100});
    }
    std::vector<midi::SmfTrack> tracks;
    if (polyphonic_first_track) tracks.push_back(chords);
    tracks.push_back(melody);
    // Three seconds are 2880 ticks.
    auto bytes = midi::encode_midi_file({.length_ticks = ticks_at(3.0), .tempo_us_per_quarter = 500000,
                                         .ticks_per_quarter = 480},
                                        tracks);
    // EXPECT instead of ASSERT, since a fatal assertion can only be used in a function returning
    // void. After a failure the caller gets an empty file.
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(std::vector<std::uint8_t>{});
}

// Sets up a project with one track and one clip of the sung take, and the FLAC form of the same
// take as a second asset to serve as guide. Tests alter `project_`, `analyses_`, `clip_` or
// `guide_` and then call snapshot(), which freezes those fields into the input for the alignment.
// Only the lead starts with an analysis, so a test that needs a vocal guide to align has to add
// one for `guide_`.
class GuideAlignmentTest : public ::testing::Test {
public:
    void SetUp() override {
        const auto& take = engine_test::sung_take();
        // A skip here keeps the test body from running, but TearDown still runs with `dir_` empty.
        if (!take) GTEST_SKIP() << "the sung test take could not be made";
        std::string pattern = (fs::temp_directory_path() / "guide-alignment-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and `pattern`
        // holds the real directory name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Symbolic links in the temporary path are resolved, because tests compare error messages
        // with paths built from `dir_`, and linked files are recorded by canonical path.
        dir_ = fs::canonical(pattern);

        const EngineConfig config;
        auto project = create_project("Guides", kTakeRate);
        ASSERT_TRUE(project.has_value());
        auto lead = link_audio_asset(take->wav, import_decode_limits(config), config.packet_frame_capacity, token_);
        auto guide = link_audio_asset(take->flac, import_decode_limits(config), config.packet_frame_capacity, token_);
        // A fatal failure in SetUp also keeps the test body from running, so tests can rely on
        // both assets.
        ASSERT_TRUE(lead.has_value() && guide.has_value());
        lead_ = lead->id;
        guide_ = guide->id;
        // The order matters: tests reach the lead as `assets[0]` and the guide as `assets[1]`.
        project->assets.push_back(*lead);
        project->assets.push_back(*guide);
        Track track = create_track("Lead Vocal");
        Clip clip = create_clip(*lead, "Take", 0);
        // Read before the clip is moved into the track.
        clip_ = clip.id;
        track.clips.push_back(std::move(clip));
        project->tracks.push_back(std::move(track));
        project_ = std::move(*project);
        analyses_[lead_] = take_notes(0);
    }
    void TearDown() override {
        // `dir_` is empty when SetUp stopped before making the directory.
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    Clip& clip() { return project_.tracks.front().clips.front(); }

    // Copies the project and the notes into new shared objects, so changes made to the fixture
    // afterwards do not reach a snapshot already taken. Revision and session id keep their
    // defaults; a test that needs them sets them itself.
    SessionSnapshot snapshot() const {
        SessionSnapshot s;
        s.project = std::make_shared<const Project>(project_);
        for (const auto& [asset, notes] : analyses_) {
            // Each key of `analyses_` must be the id of an asset in `project_`, as the pointer is
            // dereferenced below without a check.
            const AudioAsset* linked = nullptr;
            for (const AudioAsset& a : project_.assets)
                if (a.id == asset) linked = &a;
            // The fingerprint is read from the project, so a test that alters an asset's
            // fingerprint gets an analysis that agrees with it, and only the file on disk differs.
            s.analyses[asset] = std::make_shared<const AnalysisResult>(
                AnalysisResult{.asset = asset, .fingerprint = linked->fingerprint, .pitch_track = {}, .notes = notes});
        }
        return s;
    }

    // The temporary stream is closed at the end of its statement, so the bytes are written out
    // before the path is returned. Writing to a name already used replaces that file.
    fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Reads `guide_` at the time of the call, so a test that swaps the guide must set it first.
    ReferenceTrack vocal_guide() const {
        return {.source = {ReferenceSource::Vocal{guide_}}, .settings = {}, .manual = {}};
    }

    // A MIDI guide linked as the project records it: canonical path and identity.
    ReferenceTrack midi_guide(const fs::path& path, std::optional<std::uint64_t> track) {
        // The fingerprint belongs to the bytes on disk at this moment; a later write to the same
        // path makes the reference stale, which the tests on changed files build on.
        auto linked = link_midi_reference(path, std::nullopt, token_);
        EXPECT_TRUE(linked.has_value());
        return {
            .source = {ReferenceSource::Midi{linked->path, track, linked->fingerprint}}, .settings = {}, .manual = {}};
    }

    // Reduces an alignment to its error message, or "ok" on success, so an unexpected success
    // shows up as a plain text difference.
    std::string failure(const ReferenceTrack& reference) const {
        auto aligned = align_guide_to_lead(snapshot(), clip_, reference, token_);
        return aligned ? std::string("ok") : aligned.error().message();
    }

    fs::path dir_;
    Project project_;
    std::map<AssetId, pitch::NoteSequence> analyses_;
    AssetId lead_, guide_;
    ClipId clip_;
    // Shared by the links in SetUp and the alignments. GoogleTest builds a new fixture for each
    // test, so cancelling it affects that one test.
    concurrency::CancelToken token_ = concurrency::new_cancel_token();
};

TEST_F(GuideAlignmentTest, VocalGuideDelayedBy20MsMatchesEveryLeadNote) {
    // 0.02 s times 44100 is 882 frames.
    analyses_[guide_] = take_notes(882);  // 20 ms at 44100 Hz
    auto aligned = align_guide_to_lead(snapshot(), clip_, vocal_guide(), token_);
    ASSERT_TRUE(aligned.has_value()) << aligned.error().message();
    ASSERT_EQ(aligned->matches.size(), kTakeNotes.size());
    for (const pitch::ReferenceMatch& match : aligned->matches) {
        EXPECT_EQ(match.status, pitch::MatchStatus::Matched);
        ASSERT_TRUE(match.reference.has_value());
        // Both sequences number their notes alike, so equal ids prove that each lead note was
        // paired with its own counterpart and not with a neighbour.
        EXPECT_EQ(match.reference->id, match.recording.id);
    }
    EXPECT_EQ(aligned->source_rate, kTakeRate);
    EXPECT_EQ(aligned->reference_frames, kTakeFrames);
}

// Uses real audio and a real pitch analysis where the test above uses handmade notes. The take is
// padded with sox, linked as the new guide, analysed along with the lead, and aligned through
// align_reference_guide, which also hands back the clip, revision and session the result was
// computed on.
TEST_F(GuideAlignmentTest, TheSungTakeDelayedBy20MsAlignsEveryNoteThroughTheSessionStep) {
    const fs::path delayed = dir_ / "delayed.wav";
    // sox's `pad 0.02` puts 20 ms of silence before the take.
    ASSERT_TRUE(engine_test::run_tool({"sox", engine_test::sung_take()->wav.string(), delayed.string(), "pad", "0.02"}));
    const EngineConfig config;
    auto linked = link_audio_asset(delayed, import_decode_limits(config), config.packet_frame_capacity, token_);
    ASSERT_TRUE(linked.has_value());
    // The padded file takes the old guide's place, and `guide_` has to follow so that the loop and
    // vocal_guide() below use the new id.
    project_.assets[1] = *linked;
    guide_ = linked->id;

    auto engine = create_engine(default_engine_config());
    ASSERT_TRUE(engine.has_value());
    const PitchAnalysisSettings yin{.model_path = {}, .thresholds = {}, .use_yin = 1};
    SessionSnapshot s = snapshot();
    // Drops the handmade lead notes, so both analyses come from the loop below.
    s.analyses.clear();
    for (const AssetId asset : {lead_, guide_}) {
        auto analysis = analyze_asset_pitch_cached(**engine, project_, asset, yin, pitch::kImportedTakeSegmentation,
                                                   token_);
        ASSERT_TRUE(analysis.has_value()) << analysis.error().message();
        // Stops here if the analysis finds another number of notes, so a mismatch further down
        // points to the alignment.
        ASSERT_EQ(analysis->notes.notes.size(), kTakeNotes.size());
        s.analyses[asset] = std::make_shared<const AnalysisResult>(std::move(*analysis));
    }
    // Set explicitly so the checks below can show that revision and session id are carried into
    // the result; attach_reference_match compares both with the live session.
    s.revision = 7;
    s.session_id = new_uuid_v4();

    auto aligned = align_reference_guide(s, clip_, vocal_guide(), token_);
    ASSERT_TRUE(aligned.has_value()) << aligned.error().message();
    EXPECT_EQ(aligned->clip_id, clip_);
    EXPECT_EQ(aligned->revision, 7u);
    EXPECT_EQ(aligned->session_id, s.session_id);
    ASSERT_EQ(aligned->alignment.matches.size(), kTakeNotes.size());
    for (const pitch::ReferenceMatch& match : aligned->alignment.matches)
        EXPECT_EQ(match.status, pitch::MatchStatus::Matched);
}

// The lead's asset analysis lists four notes, the clip's own sequence just two with ids 10 and 11.
// Two matches with those ids can therefore only come from the clip's notes.
TEST_F(GuideAlignmentTest, ClipNotesOfItsOwnAreTheLead) {
    analyses_[guide_] = take_notes(0);
    pitch::NoteSequence own = take_notes(0);
    own.notes.erase(own.notes.begin() + 2, own.notes.end());  // the first two notes alone, new ids
    own.notes[0].id = pitch::NoteId{10};
    own.notes[1].id = pitch::NoteId{11};
    // Kept above the highest id in use, 11.
    own.next_id = 12;
    clip().notes = own;
    auto aligned = align_guide_to_lead(snapshot(), clip_, vocal_guide(), token_);
    ASSERT_TRUE(aligned.has_value()) << aligned.error().message();
    ASSERT_EQ(aligned->matches.size(), 2u);
    EXPECT_EQ(aligned->matches[0].recording.id, pitch::NoteId{10});
    EXPECT_EQ(aligned->matches[1].recording.id, pitch::NoteId{11});
}

// "Chords" stands first and is polyphonic, so it has to be passed over for "Melody" when the
// reference names no track.
TEST_F(GuideAlignmentTest, MidiGuideWithoutTrackIndexTakesTheFirstMonophonicTrack) {
    const fs::path path = write("guide.mid", guide_file(true));
    const fs::path csv = dir_ / "guide.csv";
    // midicsv reads the file independently of the code that wrote it, confirming that the chord
    // track really comes first. If the tool cannot run, the test fails instead of skipping this
    // part.
    if (engine_test::run_tool({"midicsv", path.string()}, csv)) {
        std::ifstream in(csv);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("Title_t, \"Chords\""), std::string::npos);
        EXPECT_NE(text.find("Title_t, \"Melody\""), std::string::npos);
        EXPECT_NE(text.find("0, 0, Header, 1, 3, 480"), std::string::npos);  // tempo track + two note tracks
    } else {
        ADD_FAILURE() << "midicsv could not read the guide";
    }

    auto aligned = align_guide_to_lead(snapshot(), clip_, midi_guide(path, std::nullopt), token_);
    ASSERT_TRUE(aligned.has_value()) << aligned.error().message();
    // MIDI times are ticks, not audio frames; the guide's notes are expected at the take's rate.
    EXPECT_EQ(aligned->reference_rate, kTakeRate);
    ASSERT_EQ(aligned->matches.size(), kTakeNotes.size());
    for (std::size_t i = 0; i < kTakeNotes.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(aligned->matches[i].reference.has_value());
        // The melody's keys, not the chord track's 48 and 52.
        const double expected_hz = 440.0 * std::exp2((kTakeNotes[i].midi - 69) / 12.0);
        // Key 69 is 440 Hz and 57 is 220 Hz. Key 48 of the chords would be about 130.8 Hz, so a
        // tolerance of 0.01 Hz tells the tracks apart.
        EXPECT_NEAR(aligned->matches[i].reference->pitch, expected_hz, 0.01);
        EXPECT_EQ(aligned->matches[i].status, pitch::MatchStatus::Matched);
    }
}

// The reference is recorded first and the file overwritten after it. Getting the identity message
// rather than a parse error shows which check comes first.
TEST_F(GuideAlignmentTest, MidiGuideChangedOnDiskFailsBeforeParsing) {
    const fs::path path = write("guide.mid", guide_file(false));
    const ReferenceTrack reference = midi_guide(path, std::nullopt);
    write("guide.mid", {'n', 'o', 't', ' ', 'M', 'I', 'D', 'I'});  // would fail to parse
    EXPECT_EQ(failure(reference), "audio asset bytes differ from the recorded identity at " + path.string());
}

// The file on disk stays unchanged, so verifying it succeeds; only the injected reader returns
// other bytes. The error therefore has to come from a check on the bytes that were actually read.
TEST_F(GuideAlignmentTest, BytesReadAfterTheVerificationAreCheckedAgain) {
    const fs::path path = write("guide.mid", guide_file(false));
    const ReferenceTrack reference = midi_guide(path, std::nullopt);
    std::vector<std::uint8_t> swapped = guide_file(false);
    // Flips a single bit, so a comparison of sizes alone would not notice the change.
    swapped[swapped.size() - 5] ^= 1;  // same length, another byte
    const MidiBytesReader read_swapped = [&](const fs::path&) -> std::expected<std::vector<std::uint8_t>,
                                                                                 SessionError> { return swapped; };
    auto aligned = align_guide_to_lead(snapshot(), clip_, reference, token_, read_swapped);
    ASSERT_FALSE(aligned.has_value());
    EXPECT_EQ(aligned.error().message(), "audio asset bytes differ from the recorded identity at " + path.string());

    // The counterpart: the same route with unchanged bytes succeeds, so the failure above is due
    // to the flipped bit and not to the use of a custom reader.
    const MidiBytesReader read_same = [&](const fs::path&) -> std::expected<std::vector<std::uint8_t>,
                                                                              SessionError> {
        return guide_file(false);
    };
    EXPECT_TRUE(align_guide_to_lead(snapshot(), clip_, reference, token_, read_same).has_value());
}

// Runs a table of broken inputs through failure() and compares the start of each message. Apart
// from the one thing a case is about, the input stays as SetUp left it.
TEST_F(GuideAlignmentTest, FailuresThatInputCanReach) {
    const fs::path guide = write("guide.mid", guide_file(false));
    // Begins like a MIDI file but stops after eight bytes.
    const fs::path garbage = write("garbage.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 1});
    auto garbage_identity = check_source_file(garbage, kMidiReferenceLimit, token_);
    ASSERT_TRUE(garbage_identity.has_value());
    // Carries the garbage file's real size and hash, so the identity check passes and the parser
    // is what fails.
    const ReferenceTrack unparsable{
        .source = {ReferenceSource::Midi{garbage, std::nullopt, {garbage_identity->size, garbage_identity->sha256}}},
        .settings = {},
        .manual = {}};

    // `arrange` runs before `reference`, so the reference is built from the fixture as the case
    // has changed it.
    struct Case {
        const char* name;
        std::function<void(GuideAlignmentTest&)> arrange;
        std::function<ReferenceTrack(GuideAlignmentTest&)> reference;
        std::string text;  // the start of the message
    };
    // The guide is written with a single note track, so index 3 lies past its end. The last case
    // flips a bit in the recorded hash, leaving the shared take file alone. Its vocal guide has no
    // analysis either, so the expected message also shows that the lead's identity is checked
    // before the guide's analysis is looked for.
    const Case cases[] = {
        {"unknown clip", [](GuideAlignmentTest& t) { t.clip_ = ClipId{new_uuid_v4()}; },
         [](GuideAlignmentTest& t) { return t.vocal_guide(); }, "invalid input: unknown clip"},
        {"lead without analysis", [](GuideAlignmentTest& t) { t.analyses_.clear(); },
         [](GuideAlignmentTest& t) { return t.vocal_guide(); },
         "invalid input: analyze the lead before aligning a guide"},
        {"vocal guide without analysis although the lead has one", [](GuideAlignmentTest&) {},
         [](GuideAlignmentTest& t) { return t.vocal_guide(); },
         "invalid input: analyze the guide asset before aligning it"},
        {"MIDI track index outside the file", [](GuideAlignmentTest&) {},
         [&](GuideAlignmentTest& t) { return t.midi_guide(guide, 3); },
         "invalid input: MIDI track index is outside the file"},
        {"MIDI file that does not parse", [](GuideAlignmentTest&) {},
         [&](GuideAlignmentTest&) { return unparsable; }, "midi parse failed: "},
        {"lead source changed", [](GuideAlignmentTest& t) { t.project_.assets[0].fingerprint.sha256[0] ^= 1; },
         [](GuideAlignmentTest& t) { return t.vocal_guide(); }, "audio asset bytes differ from the recorded identity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuideAlignmentTest& t = *this;
        // The cases share one fixture, so its fields are copied before `arrange` and put back
        // afterwards; otherwise the clip id replaced in the first case would make the later ones
        // fail as "unknown clip".
        const Project saved_project = project_;
        const auto saved_analyses = analyses_;
        const ClipId saved_clip = clip_;
        c.arrange(t);
        const std::string message = failure(c.reference(t));
        // Compares the start only, because some messages go on with details such as a path.
        EXPECT_TRUE(message.starts_with(c.text)) << message;
        project_ = saved_project;
        analyses_ = saved_analyses;
        clip_ = saved_clip;
    }
}

TEST_F(GuideAlignmentTest, ACancelledTokenEndsWithOperationCancelled) {
    // With the guide analysed the alignment has what it needs, which leaves the cancelled token as
    // the reason to fail.
    analyses_[guide_] = take_notes(0);
    // Cancelled only now, as SetUp needs the same token to link the assets.
    token_.cancel();
    EXPECT_EQ(failure(vocal_guide()), "operation cancelled");
}

}  // namespace
}  // namespace engine
