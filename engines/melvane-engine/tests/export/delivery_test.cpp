// Delivery without the sung take: helpers (requests, a tone written in place
// of a render, a recording sink); clock conversion; dither seeds; converted
// selection plans; the check pass as one table; MIDI files, paths and
// overwriting; job progress; cancellation; a folder in the way; the
// single-file export's refusals.
#include "engine/export/delivery.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "../correction/correction_fixtures.hpp"
#include "codec/audio_export.hpp"
#include "engine/export/project_midi.hpp"
#include "engine/import/asset_importer.hpp"
#include "engine/model/project_ids.hpp"
#include "engine/service/engine_service.hpp"
#include "fixtures/sung_take.hpp"
#include "midi/parsed_midi_file.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;
using namespace correction_fixtures;

const codec::ExportSettings kMidi{48000, codec::ExportFormat::midi(), codec::NoDither{}};
const codec::ExportSettings kWav16{48000, codec::ExportFormat::audio(codec::AudioEncoding::Wav16), codec::NoDither{}};

// Only settings and path are filled in. The tempo and the render selection keep their defaults,
// which the check pass is expected to accept, so a test can spoil one field at a time.
ExportRequest midi_request(fs::path path) {
    ExportRequest request;
    request.settings = kMidi;
    request.path = std::move(path);
    return request;
}

ExportRequest wav_request(fs::path path, codec::ExportSettings settings = kWav16) {
    ExportRequest request;
    request.settings = settings;
    request.path = std::move(path);
    return request;
}

// Builds the snapshot from ready-made fixtures with no decoding or pitch detection. The analysis
// must be filed under the id of the asset it describes.
SessionSnapshot take_snapshot() {
    SessionSnapshot snapshot;
    snapshot.project = std::make_shared<const Project>(take_project());
    auto analysis = take_analysis();
    snapshot.analyses.emplace(analysis->asset, analysis);
    return snapshot;
}

// Every entry under `folder`, relative, with the size of each file.
std::set<std::pair<std::string, std::uintmax_t>> listing(const fs::path& folder) {
    std::set<std::pair<std::string, std::uintmax_t>> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // is_regular_file follows links, so a link to a file needs the second test to be recorded
        // with size 0. Folders and dangling links get 0 as well, which avoids asking for a size
        // they don't have.
        const bool file = entry.is_regular_file() && !entry.is_symlink();
        entries.emplace(fs::relative(entry.path(), folder).string(), file ? entry.file_size() : 0);
    }
    return entries;
}

// Searches subfolders too, because these tests deliver into "a" below dir_.
bool has_part_file(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".output-")) return true;
    }
    return false;
}

// A stereo tone of `frames` frames at `rate`, standing in for a render.
pcm::AudioBuffer stereo_tone(std::uint32_t rate, std::uint64_t frames) {
    pcm::AudioBuffer buffer{pcm::ChannelLayout::stereo(), {}, rate, false};
    // Frames are interleaved, with the right channel the negated left, so the channels are
    // distinguishable. The peak of 0.25 stays well inside full scale.
    for (std::uint64_t i = 0; i < frames; ++i) {
        const float v = 0.25f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
        buffer.samples.push_back(v);
        buffer.samples.push_back(-v);
    }
    return buffer;
}

// Writes a tone through the audio writers, as an audio render would be
// written, and counts its calls.
struct ToneStep {
    // A pointer, because the call operator is const and copies of the step must add to the same
    // counter.
    int* calls;
    std::uint64_t frames = 9000;

    std::expected<void, EngineFault> operator()(const ExportRequest& request, const codec::ExportSettings& settings,
                                                bool overwrite, const concurrency::CancelToken& token,
                                                const codec::ExportProgress& progress) const {
        // Counted before the write, so a call that fails or is cancelled counts too.
        ++*calls;
        // The encoding is dereferenced unchecked: this step may only be given audio settings, and
        // MIDI requests have to be handled before it.
        const codec::AudioExportTarget target{request.path, *settings.format.audio_encoding(), settings.sample_rate,
                                              settings.dither};
        // The tone is made at 48000 Hz and the target holds the requested rate. With the default
        // 9000 frames it lasts 0.1875 seconds.
        auto written =
            codec::export_resampled_audio({}, stereo_tone(48000, frames), target, overwrite, token, progress);
        if (!written) return std::unexpected(to_engine_fault(std::move(written.error())));
        return {};
    }
};

// Keeps every reported fraction in order and lets a test act at the moment of a report.
class RecordingSink final : public codec::JobProgressSink {
public:
    void post_job_progress(std::uint8_t phase, float fraction) override {
        EXPECT_EQ(phase, codec::kExportProgressPhase);
        // Stored before the callback runs, so a report that triggers a cancellation is still in
        // the list.
        fractions.push_back(fraction);
        // Calling an empty std::function throws, so tests that set no callback depend on this
        // check.
        if (on_post) on_post(fraction);
    }

    std::vector<float> fractions;
    std::function<void(float)> on_post;
};

// Every test works in its own temporary folder. The destinations go in the subfolder "a", which
// leaves room beside it for links and for folders that are meant to be absent.
class Delivery : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "delivery-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Some tests compare full paths inside error messages. A temporary folder reached through
        // a link would be spelled differently there, so the resolved form is used from the start.
        dir_ = fs::canonical(pattern);
        fs::create_directory(dir_ / "a");
        auto engine = build_engine(default_engine_config(), default_asset_importer(), 1);
        ASSERT_TRUE(engine) << engine.error().message();
        engine_ = *std::move(engine);
    }
    void TearDown() override {
        // dir_ is still empty if mkdtemp failed, and then there is nothing to remove.
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Runs the complete delivery, check pass and writing, with no insert registry. It suits MIDI
    // requests and calls that are refused or cancelled before an audio render.
    std::expected<std::vector<fs::path>, EngineFault> deliver(const std::vector<ExportRequest>& requests,
                                                              bool overwrite) {
        return export_deliverables(*engine_, snapshot_, requests, nullptr, overwrite, token_);
    }

    // The same passes with a tone written in place of each audio render.
    std::expected<std::vector<fs::path>, EngineFault> deliver_with_tone(const std::vector<ExportRequest>& requests,
                                                                        bool overwrite, codec::JobProgressSink* sink) {
        // The check pass has to come first, as it does in a full delivery: write_deliverables is
        // handed requests that have already been accepted.
        if (auto checked = check_deliverables(*snapshot_.project, requests, overwrite); !checked) {
            return std::unexpected(checked.error());
        }
        // The sink may be null, in which case nobody receives the progress.
        return write_deliverables(snapshot_, requests, overwrite, token_, sink, ToneStep{&audio_calls_});
    }

    fs::path dir_;
    SessionSnapshot snapshot_ = take_snapshot();
    // The fixture is built anew for each test, so a token cancelled in one test can't stop the
    // next.
    concurrency::CancelToken token_ = concurrency::new_cancel_token();
    int audio_calls_ = 0;
    std::shared_ptr<const EngineService> engine_;
};

// The result is position * to / from, rounded to the nearest frame with halves going up. A result
// that doesn't fit 64 bits and a source rate of 0 give the same fault.
TEST(DeliveryPosition, ConvertsBetweenClocksRoundingHalvesUp) {
    struct Case {
        std::uint64_t position;
        std::uint32_t from;
        std::uint32_t to;
        std::optional<std::uint64_t> expected;
    };
    // Frame 1 becomes 1.088 and rounds to 1. The largest position is kept exactly at equal rates,
    // although its product with 48000 exceeds 64 bits. From 8000 to 192000 Hz it would grow 24
    // times, so it is refused. A source rate of 0 is refused even for position 0.
    const Case cases[] = {
        {1, 44100, 48000, 1},
        {44100, 44100, 48000, 48000},
        {22050, 44100, 48000, 24000},
        {0, 44100, 48000, 0},
        {3, 2, 1, 2},  // 1.5 rounds up
        {48000, 48000, 44100, 44100},
        {std::numeric_limits<std::uint64_t>::max(), 48000, 48000, std::numeric_limits<std::uint64_t>::max()},
        {std::numeric_limits<std::uint64_t>::max(), 8000, 192000, std::nullopt},
        {0, 0, 48000, std::nullopt},
        {5, 0, 48000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.position << " from " << c.from << " to " << c.to);
        const auto converted = convert_delivery_position(c.position, c.from, c.to);
        if (c.expected) {
            ASSERT_TRUE(converted) << converted.error().message();
            EXPECT_EQ(*converted, *c.expected);
        } else {
            ASSERT_FALSE(converted);
            EXPECT_EQ(converted.error().message(), "invalid input: converted position exceeds the delivery clock");
        }
    }
}

// A selection's seed is the original plus the samples before it times the stride, in wrapping
// 64-bit arithmetic. Starting at frame 1000 in stereo skips 2000 samples, in mono 1000. This is
// what lets a dithered selection match the same frames of the whole export.
TEST(DeliveryDither, TheSeedContinuesTheWholeExportsGenerator) {
    EXPECT_EQ(continued_dither_seed(7, 0, 2), 7u);
    EXPECT_EQ(continued_dither_seed(7, 1000, 2), 7u + 2000u * kDitherSeedStride);
    // 48000 stereo frames are 96000 samples. The multiplier is written out here instead of using
    // kDitherSeedStride, so the expected seed doesn't move along with a change to the constant.
    EXPECT_EQ(continued_dither_seed(7, 48000, 2), 7u + 96000u * 0x3C6EF372FE94F82Aull);  // wraps
    EXPECT_EQ(continued_dither_seed(7, 1000, 1), 7u + 1000u * kDitherSeedStride);
    EXPECT_EQ(continued_dither(codec::TpdfDither{7}, 1000, 2),
              codec::Dither(codec::TpdfDither{7u + 2000u * kDitherSeedStride}));
    // Without dither there is no seed to advance, and the setting comes back unchanged.
    EXPECT_EQ(continued_dither(codec::NoDither{}, 1000, 2), codec::Dither(codec::NoDither{}));
}

TEST(DeliverySelectionPlan, WidensTheRenderToTheConvertersWindow) {
    // [44100, 88200) at 44100 Hz is [48000, 96000) at 48000 Hz.
    const auto plan = plan_converted_selection(44100, 88200, 127890, 44100, 48000, 1u << 30);
    ASSERT_TRUE(plan) << plan.error().message();
    EXPECT_EQ(plan->output_start, 48000u);
    EXPECT_EQ(plan->output_end, 96000u);
    EXPECT_EQ(plan->window.output_frames, 48000u);
    const auto expected = resample::resampling_input_span(44100, 127890, 48000, 48000, 96000);
    ASSERT_TRUE(expected);
    // The window must be the one the converter itself asks for when it makes output frames [48000,
    // 96000) of the whole 127890-frame material. A different window would change the samples near
    // the edges.
    EXPECT_EQ(plan->window, *expected);
    // The render reaches past both ends of the selection because the converter's filter mixes
    // neighbouring input frames into each output frame.
    EXPECT_LT(plan->render_interval.first, 44100u);
    EXPECT_GT(plan->render_interval.second, 88200u);
    EXPECT_EQ(plan->render_interval, std::pair(expected->input_start, expected->input_end));

    // A selection reaching past the material still covers the selection.
    const auto past = plan_converted_selection(100, 200, 50, 44100, 48000, 1u << 30);
    ASSERT_TRUE(past) << past.error().message();
    EXPECT_LE(past->render_interval.first, 100u);
    EXPECT_GE(past->render_interval.second, 200u);
}

// 48000 frames of two channels with 4 bytes a sample make 384000 bytes. The limit itself is
// allowed, so 383999 is refused and 384000 passes.
TEST(DeliverySelectionPlan, BoundsTheOutputBeforeRendering) {
    // 48000 output frames need 384000 bytes.
    const auto refused = plan_converted_selection(44100, 88200, 127890, 44100, 48000, 383999);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "decoded audio needs 384000 PCM bytes, configured import limit is 383999");
    EXPECT_TRUE(plan_converted_selection(44100, 88200, 127890, 44100, 48000, 384000));

    // The end position grows 24 times and no longer fits 64 bits. The conversion fault is reported
    // rather than the tiny limit of 1 byte, so positions are converted before the size is judged.
    const auto overflow = plan_converted_selection(0, std::numeric_limits<std::uint64_t>::max(), 10, 8000, 192000, 1);
    ASSERT_FALSE(overflow);
    EXPECT_EQ(overflow.error().message(), "invalid input: converted position exceeds the delivery clock");
}

// All requests are checked before the first file is written. Most cases put valid MIDI requests
// ahead of the bad one, so a delivery that checked and wrote file by file would leave 1.mid behind
// and change the folder listing.
TEST_F(Delivery, TheCheckPassRefusesBeforeAnythingIsWritten) {
    const fs::path a = dir_ / "a";
    ExportRequest unknown_track = wav_request(a / "c.wav");
    unknown_track.render.track = new_track_id();
    ExportRequest zero_tempo = midi_request(a / "c.mid");
    zero_tempo.tempo_us_per_quarter = 0;
    // The expected text comes from the MIDI check called directly, so this test stays right if the
    // wording changes.
    const auto zero_tempo_fault =
        check_project_midi_request(*snapshot_.project, zero_tempo.render, {zero_tempo.path, 440.0, 0, 960});
    ASSERT_FALSE(zero_tempo_fault);
    ExportRequest empty_selection = wav_request(a / "c.wav");
    empty_selection.render.range = std::pair{100, 100};
    ExportRequest reversed_selection = wav_request(a / "c.wav");
    // A range has to end after it starts. Both the equal pair and this reversed one must get the
    // same message.
    reversed_selection.render.range = std::pair{200, 100};
    codec::ExportSettings dithered_float = kWav16;
    dithered_float.format = codec::ExportFormat::audio(codec::AudioEncoding::WavFloat);
    dithered_float.dither = codec::TpdfDither{7};
    codec::ExportSettings slow = kWav16;
    // One below the lowest accepted rate of 8000 Hz.
    slow.sample_rate = 7999;

    // An empty message means the text isn't compared, as for the missing folder. The io flag tells
    // whether the fault is of the Io kind, such as an existing destination, or concerns the
    // request itself.
    struct Case {
        const char* name;
        std::function<void()> prepare;  // puts entries in the folder before the call
        std::vector<ExportRequest> requests;
        std::string message;
        bool io = false;
    };
    // All 129 requests share one path, yet the count is the expected complaint, so the number of
    // files is checked before the paths are compared.
    const std::vector<ExportRequest> one_twenty_nine(129, midi_request(a / "m.mid"));
    // The same message serves for a real file and for a dangling link. An ordinary existence test
    // follows the link and finds nothing, so the link case shows that the name itself counts as
    // taken.
    const std::string exists = "export destination already exists: " + (a / "c.wav").string();
    // Paths are compared after resolving "." and linked folders, so a/./x.mid and link/x.mid both
    // count as a/x.mid. Appending an empty name leaves "a/" without a file name, and ".." names a
    // folder rather than a file.
    const std::vector<Case> cases = {
        {"no request", {}, {}, "invalid input: export needs 1 to 128 output files"},
        {"129 requests", {}, one_twenty_nine, "invalid input: export needs 1 to 128 output files"},
        {"one path written twice",
         {},
         {midi_request(a / "x.mid"), wav_request(a / "." / "x.mid")},
         "invalid input: export paths must be distinct"},
        {"a folder named through a link",
         [&] { fs::create_directory_symlink(a, dir_ / "link"); },
         {midi_request(a / "x.mid"), midi_request(dir_ / "link" / "x.mid")},
         "invalid input: export paths must be distinct"},
        {"an existing third destination",
         [&] { std::ofstream(a / "c.wav") << "kept"; },
         {midi_request(a / "1.mid"), midi_request(a / "2.mid"), wav_request(a / "c.wav")},
         exists,
         true},
        {"a dangling link as third destination",
         [&] { fs::create_symlink(dir_ / "nowhere", a / "c.wav"); },
         {midi_request(a / "1.mid"), midi_request(a / "2.mid"), wav_request(a / "c.wav")},
         exists,
         true},
        {"a path without a file name",
         {},
         {midi_request(a / "1.mid"), midi_request(a / "2.mid"), wav_request(a / "")},
         "invalid input: export path needs a filename"},
        {"a path ending in ..",
         {},
         {midi_request(a / "1.mid"), wav_request(a / "..")},
         "invalid input: export path needs a filename"},
        {"an empty selection",
         {},
         {midi_request(a / "1.mid"), midi_request(a / "2.mid"), empty_selection},
         "invalid input: export selection must have positive length"},
        {"a reversed selection",
         {},
         {midi_request(a / "1.mid"), midi_request(a / "2.mid"), reversed_selection},
         "invalid input: export selection must have positive length"},
        {"dither on float WAV",
         {},
         {midi_request(a / "1.mid"), midi_request(a / "2.mid"), wav_request(a / "c.wav", dithered_float)},
         "invalid project: dither applies to integer PCM exports"},
        {"a rate below 8000 Hz",
         {},
         {midi_request(a / "1.mid"), wav_request(a / "c.wav", slow)},
         "invalid project: project sample rate must be between 8000 and 192000 Hz"},
        {"a missing folder",
         {},
         {midi_request(a / "1.mid"), midi_request(a / "2.mid"), wav_request(dir_ / "missing" / "c.wav")},
         "",
         true},
        {"a MIDI third request with a tempo of 0",
         {},
         {midi_request(a / "1.mid"), midi_request(a / "2.mid"), zero_tempo},
         zero_tempo_fault.error().message()},
        {"an audio request for an unknown track",
         {},
         {midi_request(a / "1.mid"), midi_request(a / "2.mid"), unknown_track},
         "invalid input: unknown project track or clip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole folder is rebuilt, not just "a", because a case may have put a link beside it.
        fs::remove_all(dir_);
        fs::create_directories(a);
        if (c.prepare) c.prepare();
        // Taken after prepare, so a case's own links and files belong to the expected state. Sizes
        // are part of the listing, so an overwritten "kept" file would be noticed too.
        const auto before = listing(dir_);
        const auto result = deliver(c.requests, false);
        ASSERT_FALSE(result);
        if (!c.message.empty()) {
            EXPECT_EQ(result.error().message(), c.message);
        }
        // This separates file system faults from bad requests even where the text is not compared.
        EXPECT_EQ(std::holds_alternative<EngineFault::Io>(result.error().value), c.io) << result.error().message();
        EXPECT_EQ(listing(dir_), before);
    }
}

// Names that differ only in case are two destinations. The test needs a file system that tells
// case apart, since on another the second file would meet the first.
TEST_F(Delivery, DistinctPathsDifferByteForByte) {
    const auto result = deliver({midi_request(dir_ / "a" / "x.mid"), midi_request(dir_ / "a" / "X.mid")}, false);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_TRUE(fs::is_regular_file(dir_ / "a" / "x.mid"));
    EXPECT_TRUE(fs::is_regular_file(dir_ / "a" / "X.mid"));
}

// 128 is the largest accepted number of files, one below the refused case in the table above.
TEST_F(Delivery, OneHundredTwentyEightMidiFilesAreWrittenInRequestOrder) {
    std::vector<ExportRequest> requests;
    std::vector<fs::path> paths;
    for (int i = 0; i < 128; ++i) {
        // As given, not resolved: the result keeps the "./" spelling.
        paths.push_back(dir_ / "a" / "." / ("m" + std::to_string(i) + ".mid"));
        requests.push_back(midi_request(paths.back()));
    }
    const auto result = deliver(requests, false);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(*result, paths);
    const auto listed = listing(dir_ / "a");
    // Exactly 128 entries means that each request gave its own file and nothing else remained in
    // the folder.
    EXPECT_EQ(listed.size(), 128u);
    EXPECT_FALSE(has_part_file(dir_));
    // The last file is read back to show that the end of a full-size call holds real MIDI data and
    // not just a name.
    std::ifstream in(paths[127], std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto parsed = midi::parse_midi_file(bytes);
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ(parsed->tracks.size(), 2u);
}

// A name without a folder has an empty parent path, which must be taken as the current folder. The
// refusal spells out the full path, while a successful result returns the name as it was given.
TEST_F(Delivery, ABareFileNameIsResolvedInTheCurrentFolder) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir_ / "a");
    std::ofstream("taken.mid") << "kept";
    const auto refused = deliver({midi_request("taken.mid")}, false);
    const auto written = deliver({midi_request("fresh.mid")}, false);
    // The current folder belongs to the whole process. It is restored before the first ASSERT,
    // because a failing one returns at once and would leave later tests in a folder that TearDown
    // deletes.
    fs::current_path(previous);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "export destination already exists: " + (dir_ / "a" / "taken.mid").string());
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(*written, std::vector<fs::path>{"fresh.mid"});
    EXPECT_TRUE(fs::is_regular_file(dir_ / "a" / "fresh.mid"));
}

TEST_F(Delivery, OverwriteReplacesAnExistingDestination) {
    std::ofstream(dir_ / "a" / "x.mid") << "old";
    const auto result = deliver({midi_request(dir_ / "a" / "x.mid")}, true);
    ASSERT_TRUE(result) << result.error().message();
    // The old content is 3 bytes, and a MIDI file's header chunk alone takes 14, so a larger file
    // means it was replaced.
    EXPECT_GT(fs::file_size(dir_ / "a" / "x.mid"), 3u);
}

// Delivery posts (i + 0.3) / n when file i is ready to be written and (i + 1) / n when it is done,
// for MIDI and audio alike.
TEST_F(Delivery, AJobOfFourFilesReportsBetweenTheWritersReports) {
    struct Case {
        const char* name;
        std::vector<ExportRequest> requests;
    };
    const fs::path a = dir_ / "a";
    const Case cases[] = {
        {"MIDI",
         {midi_request(a / "1.mid"), midi_request(a / "2.mid"), midi_request(a / "3.mid"), midi_request(a / "4.mid")}},
        {"WAV and MIDI",
         {wav_request(a / "1.wav"), midi_request(a / "2.mid"), wav_request(a / "3.wav"), wav_request(a / "4.wav")}},
    };
    // With four files, the second one gives 1.3 / 4 = 0.325 and 2 / 4 = 0.5.
    const std::vector<float> expected{0.075f, 0.25f, 0.325f, 0.5f, 0.575f, 0.75f, 0.825f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use names such as 1 to 4 in the same folder with overwriting off, so it is
        // emptied in between.
        fs::remove_all(a);
        fs::create_directory(a);
        RecordingSink sink;
        const auto result = deliver_with_tone(c.requests, false, &sink);
        ASSERT_TRUE(result) << result.error().message();
        // Delivery's own reports, in order, among the writers' (which stay
        // within their file's share).
        std::vector<float> own;
        std::size_t next = 0;
        for (const float f : sink.fractions) {
            // Walks the reports once and moves to the next expected value only on a match.
            // Writers' reports in between are passed over, even when they repeat a value. A
            // missing or misplaced report stops the walk, and the count check below then fails.
            if (next < expected.size() && std::abs(f - expected[next]) < 1e-6f) {
                own.push_back(f);
                ++next;
            }
        }
        ASSERT_EQ(own.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(own[i], expected[i]);
        EXPECT_FLOAT_EQ(sink.fractions.back(), 1.0f);
        // Equal neighbours are allowed, since a writer's first report repeats the fraction
        // delivery has just posted. Progress going backwards is not.
        EXPECT_TRUE(std::ranges::is_sorted(sink.fractions));
    }
}

TEST_F(Delivery, CancellingInTheSecondFileKeepsTheFirstAndLeavesNoPart) {
    // The take's audio isn't used here. Whether it could be made decides only if the soxi check at
    // the end runs; the other checks don't depend on it.
    const auto& take = engine_test::sung_take();  // soxi reads the first file
    const fs::path a = dir_ / "a";
    RecordingSink sink;
    int second_file_posts = 0;
    // The callback refers to a local counter and to the fixture's token, so it must not outlive
    // this test body. It runs inside the writer's own report, which puts the cancellation in the
    // middle of the second file.
    sink.on_post = [&](float f) {
        // The second post of 1.3 / 3 is the second file's first writer report.
        if (std::abs(f - 1.3f / 3.0f) < 1e-6f && ++second_file_posts == 2) token_.cancel();
    };
    const auto result =
        deliver_with_tone({wav_request(a / "1.wav"), wav_request(a / "2.wav"), wav_request(a / "3.wav")}, false, &sink);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "operation cancelled");
    // A count of 2 shows that the second file's writer was reached. A count of 1 would mean the
    // job stopped before writing began.
    EXPECT_EQ(second_file_posts, 2);
    EXPECT_TRUE(fs::is_regular_file(a / "1.wav"));
    EXPECT_FALSE(fs::exists(a / "2.wav"));
    EXPECT_FALSE(fs::exists(a / "3.wav"));
    EXPECT_FALSE(has_part_file(dir_));
    if (take) {
        EXPECT_TRUE(engine_test::run_tool({"soxi", (a / "1.wav").string()}));
    }
}

// Both requests are valid, so the token is the only reason to stop, and even the quick MIDI file
// in front must not appear.
TEST_F(Delivery, ATokenSetBeforeTheCallWritesNothing) {
    token_.cancel();
    const auto result = deliver({midi_request(dir_ / "a" / "1.mid"), wav_request(dir_ / "a" / "2.wav")}, false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "operation cancelled");
    EXPECT_TRUE(fs::is_empty(dir_ / "a"));
}

// Files finished before the failure stay, the failing one leaves no temporary file, and the
// request after it is not tried.
TEST_F(Delivery, AFolderInTheWayFailsInTheWriterAndKeepsTheEarlierFile) {
    const fs::path a = dir_ / "a";
    fs::create_directory(a / "2.wav");
    // Overwriting is on, otherwise the check pass would refuse the existing entry before 1.wav was
    // written.
    const auto result = deliver_with_tone(
        {wav_request(a / "1.wav"), wav_request(a / "2.wav"), midi_request(a / "3.mid")}, true, nullptr);
    ASSERT_FALSE(result);
    // Only part of the text is compared, so a prefix or a path around it doesn't matter.
    EXPECT_NE(result.error().message().find("is a directory"), std::string::npos) << result.error().message();
    EXPECT_TRUE(fs::is_regular_file(a / "1.wav"));
    EXPECT_TRUE(fs::is_directory(a / "2.wav"));
    EXPECT_TRUE(fs::is_empty(a / "2.wav"));
    EXPECT_FALSE(fs::exists(a / "3.mid"));
    EXPECT_FALSE(has_part_file(dir_));
}

// Calls the single-file export directly, without the check pass. It therefore has to do its own
// checks, and its sample rate message differs from the one in the table above.
TEST_F(Delivery, TheSingleFileExportRefusesBeforeRendering) {
    codec::ExportSettings slow = kWav16;
    slow.sample_rate = 7999;
    codec::ExportSettings fast = kWav16;
    fast.sample_rate = 192001;
    struct Case {
        const char* name;
        codec::ExportSettings settings;
        bool cancelled;
        std::string message;
    };
    const Case cases[] = {
        {"below 8000 Hz", slow, false, "invalid input: output sample rate must be between 8000 and 192000 Hz"},
        {"above 192000 Hz", fast, false, "invalid input: output sample rate must be between 8000 and 192000 Hz"},
        {"MIDI settings", kMidi, false, "invalid input: audio export needs an audio encoding"},
        {"a set token", kWav16, true, "operation cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own token, since a cancelled one would give the following cases the
        // wrong fault.
        const auto token = concurrency::new_cancel_token();
        if (c.cancelled) token.cancel();
        const fs::path path = dir_ / "a" / "single.wav";
        // Overwriting is allowed so that an existing file can't be the reason for a refusal. The
        // progress object is empty, as no report is expected.
        const auto result = export_selection_render(*engine_, snapshot_, wav_request(path, c.settings), c.settings,
                                                    path, nullptr, true, token, codec::ExportProgress{});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.message);
        // No case may create a file, which is also why all of them can share one path.
        EXPECT_TRUE(fs::is_empty(dir_ / "a"));
    }
}

}  // namespace
}  // namespace engine
