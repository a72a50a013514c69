// The sung test take linked into a project at 44100 Hz, analysed with YIN
// through the engine, delivered as WAV, FLAC and MIDI files and read back by
// soxi, flac, ffprobe and midicsv. Sections: helpers (WAV data, tool output,
// note pitches); one call of five files and an edited second call;
// selections at either clock; cancellation; a folder in the way; the export
// insert pass.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/analysis/asset_analysis.hpp"
#include "engine/export/delivery.hpp"
#include "engine/import/asset_importer.hpp"
#include "engine/model/project_creation.hpp"
#include "engine/project/source_link.hpp"
#include "engine/service/engine_service.hpp"
#include "fixtures/snapshot_edits.hpp"
#include "fixtures/sung_take.hpp"
#include "pitch/analysis/yin_detector.hpp"
#include "pitch/notes/note_segmentation.hpp"
#include "render/fixtures/stem_fixtures.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;
using engine_test::kTakeNotes;

// A path that can't be opened gives an empty string rather than a failure, so a tool that wrote
// nothing shows up as a mismatch in the caller's comparison.
std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Command line tools end their output with a newline, so "2\n" becomes "2" and compares equal to
// the bare expected value. Leading spaces stay.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The data chunk of a RIFF WAVE file.
std::vector<char> wav_data(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Chunks start after the 12 bytes of "RIFF", the file size and "WAVE".
    std::size_t at = 12;
    // Each pass needs a whole 8-byte chunk header: a 4-byte name, then a 4-byte size. A file
    // without a data chunk ends the loop and yields an empty vector, which the callers' size
    // checks reject.
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            // The end is clamped to the file, so a size field larger than what was written can't
            // read past the buffer.
            return {bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(at + 8 + size, bytes.size()))};
        }
        // RIFF chunks are padded to an even length and the pad byte isn't counted in the size. A
        // 5-byte chunk therefore moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return {};
}

codec::ExportSettings audio(std::uint32_t rate, codec::AudioEncoding encoding,
                            codec::Dither dither = codec::NoDither{}) {
    return {rate, codec::ExportFormat::audio(encoding), dither};
}

// Each test gets a fresh project holding the linked take, its YIN analysis and a snapshot of both.
// The tests treat the snapshot as fixed input and make edited copies from it.
class DeliveryEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& take = engine_test::sung_take();
        // The skip leaves dir_ empty, which is what keeps TearDown from removing anything.
        if (!take) GTEST_SKIP() << "the sung test take could not be made";
        if (const char* out = std::getenv("MELVANE_E2E_OUTPUT_DIR"); out && *out) {
            dir_ = out;
            fs::create_directories(dir_);
            // The canonical form can only be taken once the folder exists, so the creation comes
            // first.
            dir_ = fs::canonical(dir_);
            keep_ = true;
            // These are the names the first test delivers. It calls with overwriting off, so files
            // kept from an earlier run would make the check pass refuse it.
            for (const char* name : {"corrected.wav", "corrected-48k.flac", "whole-48k.wav", "selection-48k.wav",
                                     "melody.mid", "edited.wav", "edited.mid"}) {
                fs::remove(dir_ / name);
            }
        } else {
            std::string pattern = (fs::temp_directory_path() / "delivery-e2e-XXXXXX").string();
            // mkdtemp replaces the six X characters in place, so it needs the string's own mutable
            // buffer, and pattern then holds the real folder name.
            ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
            dir_ = fs::canonical(pattern);
        }
        take_wav_ = dir_ / "take.wav";
        // A kept folder still holds take.wav from its previous run, hence the overwriting copy.
        fs::copy_file(take->wav, take_wav_, fs::copy_options::overwrite_existing);

        const EngineConfig config = default_engine_config();
        auto engine = build_engine(config, default_asset_importer(), 2);
        ASSERT_TRUE(engine) << engine.error().message();
        engine_ = *std::move(engine);
        auto project = create_project("Sung", engine_test::kTakeRate);
        ASSERT_TRUE(project) << project.error().message();
        auto asset = link_audio_asset(take_wav_, import_decode_limits(config), config.packet_frame_capacity, token_);
        ASSERT_TRUE(asset) << asset.error().message();
        // The project gets a copy of the asset, so asset->id can still be used after the project
        // has been moved into the snapshot.
        project->assets.push_back(*asset);
        Track track = create_track("Lead Vocal");
        track.clips.push_back(create_clip(*asset, "Take", 0));
        project->tracks.push_back(std::move(track));

        PitchAnalysisSettings yin;
        yin.use_yin = 1;
        auto analysis =
            analyze_asset_pitch_cached(*engine_, *project, asset->id, yin, pitch::kImportedTakeSegmentation, token_);
        ASSERT_TRUE(analysis) << analysis.error().message();
        // Later code indexes the analysed notes and kTakeNotes side by side, for instance notes[1]
        // as the second sung note, so the counts have to agree before any test body runs.
        ASSERT_EQ(analysis->notes.notes.size(), kTakeNotes.size());

        snapshot_.project = std::make_shared<const Project>(*std::move(project));
        // The analysis is stored under its asset's id. It is the only entry, which analysis()
        // relies on when it takes the first one.
        snapshot_.analyses.emplace(asset->id, std::make_shared<const AnalysisResult>(*std::move(analysis)));
    }

    void TearDown() override {
        // A folder named through the environment variable belongs to the caller and stays, with
        // its files, for inspection.
        if (!dir_.empty() && !keep_) fs::remove_all(dir_);
    }

    const Clip& clip() const { return snapshot_.project->tracks[0].clips[0]; }
    const AnalysisResult& analysis() const { return *snapshot_.analyses.begin()->second; }

    // The tempo of 500000 microseconds per quarter is 120 quarters a minute, and with 960 ticks
    // per quarter one second is 1920 ticks. Audio requests carry these values too, so one helper
    // serves both kinds. The range stays unset, which asks for the whole project.
    ExportRequest request(const char* name, codec::ExportSettings settings) const {
        ExportRequest r;
        r.settings = settings;
        r.path = dir_ / name;
        r.tempo_us_per_quarter = 500000;
        r.ticks_per_quarter = 960;
        return r;
    }

    // The snapshot after the second note gets 200 manual cents.
    SessionSnapshot raised_second_note() const {
        return engine_test::with_manual_cents(snapshot_, clip().id, analysis().notes.notes[1].id, 200.0f);
    }

    // The tool's output goes through a file in dir_ that is named after the tool and removed once
    // read. Calls with the same name reuse that file, so they must run one after another. A
    // failing tool is recorded without stopping the test, and whatever it printed is still
    // returned.
    std::string tool_output(std::vector<std::string> args, const char* name) const {
        const fs::path out = dir_ / (std::string(name) + ".out");
        EXPECT_TRUE(engine_test::run_tool(std::move(args), out)) << name;
        std::string text = trimmed(read_text(out));
        fs::remove(out);
        return text;
    }

    std::string soxi(const char* option, const char* file) const {
        return tool_output({"soxi", option, (dir_ / file).string()}, "soxi");
    }

    // Returns the keys of the sounding notes in the order midicsv prints them. A row such as "2,
    // 0, Note_on_c, 0, 57, 100" has six fields: track, time, type, channel, key and velocity. It
    // gives 57.
    std::vector<int> midi_keys(const char* file) const {
        std::stringstream lines(tool_output({"midicsv", (dir_ / file).string()}, "midicsv"));
        std::vector<int> keys;
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::stringstream row(line);
            for (std::string field; std::getline(row, field, ',');) {
                // midicsv puts a space after each comma, and without this trim " Note_on_c" would
                // never match.
                const auto first = field.find_first_not_of(' ');
                fields.push_back(first == std::string::npos ? "" : field.substr(first));
            }
            // A note-on with velocity 0 is MIDI's other way of writing a note-off, so counting it
            // would list a key twice.
            if (fields.size() == 6 && fields[2] == "Note_on_c" && fields[5] != "0")
                keys.push_back(std::stoi(fields[4]));
        }
        return keys;
    }

    // The median YIN estimate of each note over its middle 60%, left channel.
    std::vector<double> note_pitches(const fs::path& wav) const {
        const auto samples = engine_test::sox_float_samples(wav);
        EXPECT_TRUE(samples);
        std::vector<double> pitches;
        if (!samples) return pitches;
        std::vector<float> left;
        // The samples are interleaved, so every second one belongs to the left channel. The bound
        // i + 1 < size also leaves out a last frame that lacks its right sample.
        for (std::size_t i = 0; i + 1 < samples->size(); i += 2) left.push_back((*samples)[i]);
        pitch::YinScratch scratch;
        const pitch::DetectionThresholds thresholds;
        constexpr std::size_t kWindow = 2048;
        for (const auto& note : kTakeNotes) {
            const double rate = engine_test::kTakeRate;
            // Skipping the first and last fifth of a note keeps its attack, its release and the
            // change to its neighbour out of the estimate. The positions are computed at the
            // take's rate, so only files delivered at that rate can be measured here.
            const auto from =
                static_cast<std::size_t>((note.start_seconds + 0.2 * engine_test::kTakeNoteSeconds) * rate);
            const auto to = static_cast<std::size_t>((note.start_seconds + 0.8 * engine_test::kTakeNoteSeconds) * rate);
            std::vector<double> estimates;
            // A window counts only if it ends inside the note's middle part. The hop of 512 makes
            // neighbouring windows of 2048 share three quarters of their samples.
            for (std::size_t at = from; at + kWindow <= to; at += 512) {
                EXPECT_TRUE(scratch.prepare(kWindow));
                const auto hz = pitch::estimate_yin_frame(std::span(left).subspan(at, kWindow), engine_test::kTakeRate,
                                                          thresholds, scratch);
                // The outer test is for a call that succeeded, the inner one for a frame that
                // produced a pitch. Frames without one are left out instead of counting as zero.
                if (hz && *hz) estimates.push_back(**hz);
            }
            EXPECT_FALSE(estimates.empty());
            if (estimates.empty()) {
                // The placeholder keeps the result aligned with kTakeNotes, so index i stays note
                // i even when a note yields nothing.
                pitches.push_back(0.0);
                continue;
            }
            std::ranges::sort(estimates);
            // The median ignores a few octave errors that would pull a mean away. With an even
            // count this picks the upper of the two middle values.
            pitches.push_back(estimates[estimates.size() / 2]);
        }
        return pitches;
    }

    fs::path dir_;
    fs::path take_wav_;
    // Set when the output folder is the caller's. Tests that write files of their own skip
    // themselves then.
    bool keep_ = false;
    std::shared_ptr<const EngineService> engine_;
    SessionSnapshot snapshot_;
    // Copies of a token share one cancelled state, so a sink holding a copy can stop a call that
    // was given this one.
    concurrency::CancelToken token_ = concurrency::new_cancel_token();
};

TEST_F(DeliveryEndToEnd, OneCallDeliversEveryFileAndTheToolsReadThem) {
    // Both dithered files use the same seed, 7. Without that their bytes could not be compared
    // below.
    const codec::ExportSettings dithered = audio(48000, codec::AudioEncoding::Wav16, codec::TpdfDither{7});
    ExportRequest selection = request("selection-48k.wav", dithered);
    // The range is in project frames: one second of the take, from second 1 to second 2. At 48000
    // Hz it becomes [48000, 96000).
    selection.render.range = std::pair<std::uint64_t, std::uint64_t>{44100, 88200};
    const std::vector<ExportRequest> requests{
        request("corrected.wav", audio(44100, codec::AudioEncoding::Wav24)),
        request("corrected-48k.flac", audio(48000, codec::AudioEncoding::Flac16)),
        request("whole-48k.wav", dithered),
        selection,
        request("melody.mid", {44100, codec::ExportFormat::midi(), codec::NoDither{}}),
    };
    // The null argument is the insert registry and false forbids overwriting.
    const auto written = export_deliverables(*engine_, snapshot_, requests, nullptr, false, token_);
    ASSERT_TRUE(written) << written.error().message();
    std::vector<fs::path> expected;
    for (const ExportRequest& r : requests) expected.push_back(r.path);
    // The result lists the paths in request order, not grouped by format.
    EXPECT_EQ(*written, expected);

    struct Audio {
        const char* file;
        const char* bits;
        const char* frames;
        const char* codec;
    };
    // The whole take is 127890 frames, or 2.9 seconds at 44100 Hz, which gives 2.9 * 48000 =
    // 139200 converted frames. The one-second selection gives 48000.
    const Audio files[] = {
        {"corrected.wav", "24", "127890", "pcm_s24le"},
        {"corrected-48k.flac", "16", "139200", "flac"},
        {"whole-48k.wav", "16", "139200", "pcm_s16le"},
        {"selection-48k.wav", "16", "48000", "pcm_s16le"},
    };
    for (const Audio& f : files) {
        SCOPED_TRACE(f.file);
        EXPECT_EQ(soxi("-c", f.file), "2");
        EXPECT_EQ(soxi("-b", f.file), f.bits);
        EXPECT_EQ(soxi("-s", f.file), f.frames);
        EXPECT_EQ(tool_output({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name",
                               "-of", "csv=p=0", (dir_ / f.file).string()},
                              "ffprobe"),
                  f.codec);
    }
    // flac -t decodes the whole stream and checks it against its stored checksums, which soxi's
    // header fields can't show.
    EXPECT_TRUE(engine_test::run_tool({"flac", "-t", "-s", (dir_ / "corrected-48k.flac").string()}));

    // The selection is the whole file's frames [48000, 96000), dither included.
    const std::vector<char> whole = wav_data(dir_ / "whole-48k.wav");
    const std::vector<char> part = wav_data(dir_ / "selection-48k.wav");
    // One frame is two channels of 2 bytes each, hence the factor 4 here and in the offset below.
    ASSERT_EQ(whole.size(), 139200u * 4);
    ASSERT_EQ(part.size(), 48000u * 4);
    // Byte equality needs two things: the converter must see the material around the selection
    // instead of silence at its edges, and the dither generator must resume where the whole export
    // would have been at frame 48000.
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + 48000 * 4));

    // A centred mono take: each channel is the take over sqrt(2).
    const auto take = engine_test::sox_float_samples(take_wav_);
    const auto corrected = engine_test::sox_float_samples(dir_ / "corrected.wav");
    ASSERT_TRUE(take && corrected);
    // Twice as many samples for the same frames shows that the take is mono and the export stereo,
    // so frame i of the take sits at 2i and 2i + 1.
    ASSERT_EQ(corrected->size(), take->size() * 2);
    double worst = 0.0;
    for (std::size_t i = 0; i < take->size(); ++i) {
        const double want = (*take)[i] / std::sqrt(2.0);
        worst = std::max({worst, std::abs((*corrected)[2 * i] - want), std::abs((*corrected)[2 * i + 1] - want)});
    }
    // One step of 24-bit audio is about 1.2e-7, so the limit allows roughly eight steps. A render
    // that altered the unedited take would exceed it.
    EXPECT_LE(worst, 1e-6);

    EXPECT_EQ(midi_keys("melody.mid"), (std::vector<int>{57, 61, 64, 59}));

    // An edit of the second note reaches the next call's files only.
    const SessionSnapshot edited = raised_second_note();
    const std::vector<ExportRequest> second{
        request("edited.wav", audio(44100, codec::AudioEncoding::Wav24)),
        request("edited.mid", {44100, codec::ExportFormat::midi(), codec::NoDither{}}),
    };
    const auto rewritten = export_deliverables(*engine_, edited, second, nullptr, false, token_);
    ASSERT_TRUE(rewritten) << rewritten.error().message();
    // 200 cents are two semitones, so the second key goes from 61 to 63 and the others stay.
    EXPECT_EQ(midi_keys("edited.mid"), (std::vector<int>{57, 63, 64, 59}));
    const auto before = note_pitches(dir_ / "corrected.wav");
    const auto after = note_pitches(dir_ / "edited.wav");
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(after.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // A cent is 1/1200 of an octave. A ratio of about 1.1225 gives 200, and equal pitches give
        // 0.
        const double cents = 1200.0 * std::log2(after[i] / before[i]);
        if (i == 1) {
            EXPECT_NEAR(cents, 200.0, 10.0);
        } else {
            EXPECT_NEAR(cents, 0.0, 5.0);
        }
    }
}

// Cancels a job at a chosen point of its progress, from inside the report itself. That fixes the
// moment exactly, which a timer or a second thread could not.
class CancellingSink final : public codec::JobProgressSink {
public:
    CancellingSink(concurrency::CancelToken token, float fraction) : token_(std::move(token)), fraction_(fraction) {}

    // Delivery posts the fraction first; the writer's first report is the second post.
    void post_job_progress(std::uint8_t, float fraction) override {
        // The count rises only on a matching fraction, and the token is cancelled once, at the
        // second match. The tolerance absorbs float rounding between the caller's fraction and the
        // one delivery computes.
        if (std::abs(fraction - fraction_) < 1e-6f && ++seen == 2) token_.cancel();
    }

    int seen = 0;

private:
    concurrency::CancelToken token_;
    float fraction_;
};

// A file under construction is recognised by its ".output-" prefix. This must follow the writer if
// that prefix changes, or the checks for leftovers would stop finding anything. Only the folder
// itself is searched, as these tests deliver straight into it.
bool has_part_file(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".output-")) return true;
    }
    return false;
}

// Both ends of a selection are converted and rounded, and the file's length is their difference.
// The cases cover the direct render, a single frame, a lower rate and a higher rate.
TEST_F(DeliveryEndToEnd, SelectionsDeliverTheirFramesAtEitherClock) {
    struct Case {
        const char* file;
        std::uint64_t start;
        std::uint64_t end;
        std::uint32_t rate;
        const char* frames;
    };
    // For one-frame.wav, 44101 * 48000 / 44100 is about 48001.09 and rounds to 48001. For
    // to-8k.wav, 1000 becomes 181.4 and 45100 becomes 8181.4, so 8181 - 181 = 8000 frames remain.
    const Case cases[] = {
        {"at-render-rate.wav", 44100, 88200, 44100, "44100"},  // rendered directly: e - s
        {"one-frame.wav", 44100, 44101, 48000, "1"},           // 48001 - 48000
        {"to-8k.wav", 1000, 45100, 8000, "8000"},              // 8181 - 181
        {"to-96k.wav", 0, 127890, 96000, "278400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ExportRequest r = request(c.file, audio(c.rate, codec::AudioEncoding::Wav24));
        r.render.range = std::pair{c.start, c.end};
        const auto written = export_deliverables(*engine_, snapshot_, std::vector{r}, nullptr, false, token_);
        ASSERT_TRUE(written) << written.error().message();
        EXPECT_EQ(soxi("-s", c.file), c.frames);
        EXPECT_EQ(soxi("-r", c.file), std::to_string(c.rate));
        if (!keep_) fs::remove(dir_ / c.file);
    }
}

// A file finished before the cancellation stays, while the file being written and those after it
// must leave no trace.
TEST_F(DeliveryEndToEnd, CancellingTheSecondFileKeepsOnlyTheFirst) {
    if (keep_) GTEST_SKIP() << "writes its own folder's files";
    const std::vector<ExportRequest> requests{
        request("first.wav", audio(44100, codec::AudioEncoding::Wav16)),
        request("second.wav", audio(48000, codec::AudioEncoding::Flac16)),
        request("third.mid", {44100, codec::ExportFormat::midi(), codec::NoDither{}}),
    };
    // A job posts (i + 0.3) / n before file i of n is written. For the second file of three that
    // is 1.3 / 3, about 0.433.
    CancellingSink sink(token_, 1.3f / 3.0f);
    const auto result = export_deliverables_job(*engine_, snapshot_, requests, nullptr, false, token_, sink);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "operation cancelled");
    // Exactly two matches show that the writer had started on the second file and posted nothing
    // more at that fraction after the cancellation.
    EXPECT_EQ(sink.seen, 2);
    EXPECT_EQ(soxi("-s", "first.wav"), "127890");
    EXPECT_FALSE(fs::exists(dir_ / "second.wav"));
    EXPECT_FALSE(fs::exists(dir_ / "third.mid"));
    EXPECT_FALSE(has_part_file(dir_));
}

TEST_F(DeliveryEndToEnd, AFolderAtTheSecondDestinationFailsInTheWriter) {
    if (keep_) GTEST_SKIP() << "writes its own folder's files";
    fs::create_directory(dir_ / "second.wav");
    const std::vector<ExportRequest> requests{
        request("first.wav", audio(44100, codec::AudioEncoding::Wav16)),
        request("second.wav", audio(44100, codec::AudioEncoding::Wav16)),
    };
    // Overwriting is on so that the check pass accepts the existing entry and the failure comes
    // from the writer, after the first file is done.
    const auto result = export_deliverables(*engine_, snapshot_, requests, nullptr, true, token_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "is a directory");
    EXPECT_EQ(soxi("-s", "first.wav"), "127890");
    // The folder must survive as it was, neither replaced nor used to hold the output.
    EXPECT_TRUE(fs::is_empty(dir_ / "second.wav"));
    EXPECT_FALSE(has_part_file(dir_));
}

TEST_F(DeliveryEndToEnd, AudioRendersPassThroughTheTrackInsertsForExport) {
    if (keep_) GTEST_SKIP() << "writes its own folder's files";
    using Insert = testing::TestInsertRegistry::Insert;
    struct Case {
        Insert insert;
        std::string error;  // empty: delivered
    };
    const Case cases[] = {
        {Insert::Identity, ""},
        {Insert::FailingExport, "Could not prepare track vocal insert for export (no snapshot)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // A new registry for each case starts its call lists empty, so the counts below belong to
        // one delivery.
        auto registry = std::make_shared<testing::TestInsertRegistry>();
        registry->inserts[snapshot_.project->tracks[0].id] = c.insert;
        // At 48000 Hz the selection goes through rate conversion, while whole.wav is at the
        // project's own rate. The inserts are thus exercised on both routes.
        ExportRequest selection = request("selection.wav", audio(48000, codec::AudioEncoding::Wav24));
        selection.render.range = std::pair<std::uint64_t, std::uint64_t>{44100, 88200};
        const std::vector<ExportRequest> requests{
            request("melody.mid", {44100, codec::ExportFormat::midi(), codec::NoDither{}}),
            request("whole.wav", audio(44100, codec::AudioEncoding::Wav24)),
            selection,
        };
        const auto result = export_deliverables(*engine_, snapshot_, requests, registry, false, token_);
        // The registry records offline and export preparation separately. A delivery must use the
        // export kind only.
        EXPECT_TRUE(registry->offline_calls.empty());
        if (c.error.empty()) {
            ASSERT_TRUE(result) << result.error().message();
            // Two calls for three requests: one for each audio file and none for the MIDI file.
            EXPECT_EQ(registry->export_calls.size(), 2u);
            EXPECT_EQ(soxi("-s", "whole.wav"), "127890");
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message(), c.error);
            // The first audio file fails while its insert is prepared, so the selection after it
            // is never tried. The MIDI file comes earlier in the list and is already delivered.
            EXPECT_EQ(registry->export_calls.size(), 1u);
            EXPECT_TRUE(fs::exists(dir_ / "melody.mid"));
            EXPECT_FALSE(fs::exists(dir_ / "whole.wav"));
            EXPECT_FALSE(has_part_file(dir_));
        }
        // The next case uses the same names with overwriting off, so they have to go first.
        // Removing a name that doesn't exist is not an error.
        for (const char* name : {"melody.mid", "whole.wav", "selection.wav"}) fs::remove(dir_ / name);
    }
}

}  // namespace
}  // namespace engine
