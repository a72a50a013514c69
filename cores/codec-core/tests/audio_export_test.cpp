/*
 * Exports generated PCM buffers into a temporary folder and judges the outcome from outside: by
 * the bytes on disk, by the folder listing and by what other audio tools report. An export may
 * plan a resample, then writes the file while posting progress and watching a cancel token. The
 * tests hold it to two promises: a success gives a file with the requested format and length, and
 * a refused or cancelled export leaves the folder as it was. Results are turned into strings
 * first, so success and failure rows share one comparison.
 */
#include "codec/audio_export.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "fixtures.hpp"
#include "writer_fixtures.hpp"

namespace codec {
namespace {

namespace fs = std::filesystem;
using test::capture;
using test::folder_entries;

// The index t counts samples, not frames, so in stereo the two channels take alternate points of
// one sine. The peak of 0.5 stays well inside full scale.
pcm::AudioBuffer tone(pcm::ChannelLayout layout, std::uint32_t rate, std::uint64_t frames) {
    pcm::AudioBuffer b{layout, {}, rate, false};
    for (std::uint64_t t = 0; t < frames * layout.channel_count(); ++t)
        b.samples.push_back(0.5f * std::sin(0.01f * static_cast<float>(t)));
    return b;
}

// "ok" stands for success, which lets a table hold the expected result and the expected error text
// in one string.
std::string outcome(const std::expected<void, ExportError>& result) {
    return result ? "ok" : result.error().message();
}

// Posts into a list; cancels `token` at post number `cancel_at` (1-based).
class Posts final : public JobProgressSink {
public:
    // The default cancel_at of 0 never cancels, because the count is compared after a post has
    // been added and is then at least 1.
    explicit Posts(concurrency::CancelToken token = concurrency::new_cancel_token(), std::size_t cancel_at = 0)
        : token_(std::move(token)), cancel_at_(cancel_at) {}
    // The fraction is stored before the token is cancelled, so the post that triggers the cancel
    // is counted too.
    void post_job_progress(std::uint8_t phase, float fraction) override {
        EXPECT_EQ(phase, kExportProgressPhase);
        fractions.push_back(fraction);
        if (fractions.size() == cancel_at_) token_.cancel();
    }
    std::vector<float> fractions;

private:
    // A copy of the caller's token. Cancelling it must also be seen through the caller's copy,
    // which the mid-FLAC test depends on.
    concurrency::CancelToken token_;
    std::size_t cancel_at_;
};

class AudioExportTest : public ::testing::Test {
protected:
    fs::path dir() const { return fs::path(temp_.file("")).parent_path(); }

    test::TempDir temp_;
    // googletest builds a new fixture for each test, so a test may cancel this token without
    // affecting the others.
    concurrency::CancelToken token_ = concurrency::new_cancel_token();
};

TEST_F(AudioExportTest, ResamplePlan) {
    struct Case {
        const char* name;
        pcm::AudioBuffer input;
        std::uint64_t frames;
        std::uint32_t output_rate;
        std::uint64_t limit;
        std::string outcome;
    };
    // These buffers hold no samples. The plan takes the frame count as a separate argument, so a
    // row can claim lengths that no real buffer could have.
    const auto stereo = pcm::AudioBuffer{pcm::ChannelLayout::stereo(), {}, 44100, false};
    const auto mono48 = pcm::AudioBuffer{pcm::ChannelLayout::mono(), {}, 48000, false};
    const auto no_rate = pcm::AudioBuffer{pcm::ChannelLayout::mono(), {}, 0, false};
    const std::uint64_t all = std::numeric_limits<std::uint64_t>::max();
    // The first two rows turn one second at 44100 Hz into 48000 frames and sit on either side of
    // the byte limit. One frame from 48000 to 8000 Hz is a sixth of a frame and rounds to none, so
    // even a limit of 0 bytes accepts it. The last row would need 24 times the largest 64-bit
    // frame count.
    const Case cases[] = {
        // 48000 frames x 2 channels x 4 bytes.
        {"exactly at the limit", stereo, 44100, 48000, 384000, "ok"},
        {"one byte short", stereo, 44100, 48000, 383999,
         "decoded audio needs 384000 PCM bytes, configured import limit is 383999"},
        {"one frame to nothing", mono48, 1, 8000, 0, "ok"},
        {"lowest rate", mono48, 10, 8000, all, "ok"},
        {"highest rate", mono48, 10, 192000, all, "ok"},
        {"below the lowest rate", mono48, 10, 7999, all,
         "invalid input: output sample rate must be between 8000 and 192000 Hz"},
        {"above the highest rate", mono48, 10, 192001, all,
         "invalid input: output sample rate must be between 8000 and 192000 Hz"},
        {"zero source rate", no_rate, 10, 48000, all, "invalid input: zero sample rate"},
        {"length beyond 64 bits", pcm::AudioBuffer{pcm::ChannelLayout::mono(), {}, 8000, false}, all, 192000, all,
         "invalid input: resampled length exceeds the timeline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(plan_output_resample({c.limit}, c.input, c.frames, c.output_rate)), c.outcome);
    }
}

// Reads the files back with independent programs, so an error shared by this project's writer and
// reader could not hide.
TEST_F(AudioExportTest, PeersReadEveryEncoding) {
    REQUIRE_TOOL("soxi");
    REQUIRE_TOOL("sndfile-info");
    REQUIRE_TOOL("ffprobe");
    struct Case {
        const char* file;
        AudioEncoding encoding;
        const char* sox_encoding;
        const char* bits;
        const char* ffmpeg_codec;
    };
    const Case cases[] = {
        {"a.wav", AudioEncoding::Wav16, "Signed Integer PCM", "16", "pcm_s16le"},
        {"b.wav", AudioEncoding::Wav24, "Signed Integer PCM", "24", "pcm_s24le"},
        {"c.wav", AudioEncoding::WavFloat, "Floating Point PCM", "32", "pcm_f32le"},
        {"d.flac", AudioEncoding::Flac16, "FLAC", "16", "flac"},
        {"e.flac", AudioEncoding::Flac24, "FLAC", "24", "flac"},
    };
    // 22050 frames at 44100 Hz become 24000 frames at 48000 Hz.
    const auto rendered = tone(pcm::ChannelLayout::stereo(), 44100, 22050);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = dir() / c.file;
        // The float row must go without dither, because the writer refuses dither for anything but
        // integer PCM.
        const Dither dither = c.encoding == AudioEncoding::WavFloat ? Dither{NoDither{}} : Dither{TpdfDither{9}};
        ASSERT_EQ(outcome(export_resampled_audio({}, rendered, {path, c.encoding, 48000, dither}, false, token_, {})),
                  "ok");
        const std::string p = path.string();
        // The captured output keeps the line feed printed by the tool, so the expected strings end
        // with one.
        EXPECT_EQ(capture("soxi -r " + p), "48000\n");
        EXPECT_EQ(capture("soxi -c " + p), "2\n");
        EXPECT_EQ(capture("soxi -s " + p), "24000\n");
        EXPECT_EQ(capture("soxi -e " + p), std::string(c.sox_encoding) + "\n");
        EXPECT_EQ(capture("soxi -b " + p), std::string(c.bits) + "\n");

        const std::string info = capture("sndfile-info " + p);
        // Matched as one block, so the order and spacing of these three lines count as well.
        EXPECT_NE(info.find("Sample Rate : 48000\nFrames      : 24000\nChannels    : 2\n"), std::string::npos) << info;

        // nw=1 drops the section wrappers and leaves plain key=value lines, which can be searched
        // in any order.
        const std::string stream = capture(
            "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration_ts "
            "-of default=nw=1 " + p);
        for (const std::string& line : {"codec_name=" + std::string(c.ffmpeg_codec), std::string("sample_rate=48000"),
                                        std::string("channels=2"), std::string("duration_ts=24000")}) {
            // The added line feed closes the value, so "channels=2" cannot match "channels=24".
            EXPECT_NE(stream.find(line + "\n"), std::string::npos) << line << " in " << stream;
        }
    }
}

// Two traps show that no resample is planned: 7000 Hz is below the lowest rate a plan takes, and
// an import limit of 0 bytes would refuse the 400 bytes of output. Success therefore means that
// both rates skipped the plan.
TEST_F(AudioExportTest, RateZeroOrEqualWritesTheBufferUnconverted) {
    const auto rendered = tone(pcm::ChannelLayout::mono(), 7000, 100);  // a rate no plan would accept
    for (const std::uint32_t rate : {0u, 7000u}) {
        SCOPED_TRACE(rate);
        const fs::path path = dir() / ("r" + std::to_string(rate) + ".wav");
        ASSERT_EQ(outcome(export_resampled_audio({0}, rendered, {path, AudioEncoding::WavFloat, rate, NoDither{}},
                                                 false, token_, {})),
                  "ok");
        const auto bytes = test::read_bytes(path.string());
        // 68 bytes come before the samples, then 100 mono frames of 4 bytes.
        ASSERT_EQ(bytes.size(), 68u + 400u);
        // A WAV header stores the sample rate in little-endian order from byte 24. Its low half is
        // enough here: 88 + 27 * 256 = 7000.
        EXPECT_EQ(bytes[24] | bytes[25] << 8, 7000);
    }
}

TEST_F(AudioExportTest, FailuresLeaveTheFolderAsItWas) {
    test::write_bytes((dir() / "taken.wav").string(), {'o', 'l', 'd'});
    // Taken after taken.wav is written, so the listing already includes it.
    const auto before = folder_entries(dir());
    const auto good = tone(pcm::ChannelLayout::stereo(), 48000, 100);
    // A token of its own, since token_ has to stay live for the other rows.
    auto cancelled = concurrency::new_cancel_token();
    cancelled.cancel();
    struct Case {
        const char* name;
        pcm::AudioBuffer input;
        AudioExportTarget target;
        concurrency::CancelToken token;
        std::string error;
    };
    // The rows fail at different stages. One sample in a stereo buffer is half a frame, so the
    // buffer itself is refused. The float row with dither keeps the source rate, so it needs no
    // resample plan and the refusal comes from the writer.
    const Case cases[] = {
        {"existing destination", good, {dir() / "taken.wav", AudioEncoding::Wav16, 0, NoDither{}}, token_,
         "entity already exists"},
        {"cancelled before starting", good, {dir() / "new.wav", AudioEncoding::Wav16, 0, NoDither{}}, cancelled,
         "operation cancelled"},
        {"invalid buffer", pcm::AudioBuffer{pcm::ChannelLayout::stereo(), {0.0f}, 48000, false},
         {dir() / "new.wav", AudioEncoding::Wav16, 0, NoDither{}}, token_,
         "PCM needs a sample rate and complete mono or stereo frames"},
        {"rate out of range", good, {dir() / "new.wav", AudioEncoding::Wav16, 7999, NoDither{}}, token_,
         "invalid input: output sample rate must be between 8000 and 192000 Hz"},
        {"writer refuses", good, {dir() / "new.wav", AudioEncoding::WavFloat, 0, TpdfDither{1}}, token_,
         "invalid input: dither is only defined for integer PCM"},
        {"missing folder", good, {dir() / "absent" / "new.wav", AudioEncoding::Flac16, 0, NoDither{}}, token_,
         "I/O error while resolving '" + (dir() / "absent").string() + "': No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(export_resampled_audio({}, c.input, c.target, false, c.token, {})), c.error);
        // Checked after each row, so a leftover partial or temporary file is pinned on the export
        // that made it.
        EXPECT_EQ(folder_entries(dir()), before);
    }
    // The listing compares names only, so the old contents need a check of their own.
    EXPECT_EQ(test::read_bytes((dir() / "taken.wav").string()), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

// The third post cancels the token while blocks are still to be written. The next progress call
// finds it cancelled and answers so without posting, which is why the list stops at three
// fractions.
TEST_F(AudioExportTest, CancellingMidFlacLeavesTheFolderAsItWas) {
    const auto before = folder_entries(dir());
    Posts posts(token_, 3);
    // The fractions are read back from posts afterwards, so the progress object must refer to this
    // sink, and the sink has to outlive the write.
    const ExportProgress progress{ExportProgress::Frames{posts}};
    const auto result = write_audio_file({dir() / "mix.flac", AudioEncoding::Flac24, 0, NoDither{}},
                                         tone(pcm::ChannelLayout::stereo(), 48000, 40000), false, token_, progress);
    EXPECT_EQ(outcome(result), "operation cancelled");
    EXPECT_EQ(posts.fractions.size(), 3u) << "stopped at the next block";
    EXPECT_EQ(folder_entries(dir()), before);
}

TEST_F(AudioExportTest, ProgressKinds) {
    const auto rendered = tone(pcm::ChannelLayout::mono(), 48000, 10000);
    {
        Posts posts;
        ASSERT_EQ(outcome(write_audio_file({dir() / "frames.wav", AudioEncoding::Wav16, 0, NoDither{}}, rendered, false,
                                           token_, {ExportProgress::Frames{posts}})),
                  "ok");
        // 10000 frames go out in blocks of 4096: a post at the start, after 4096, after 8192 and
        // at the end. The expected values use the same float divisions, so exact comparison works.
        EXPECT_EQ(posts.fractions, (std::vector<float>{0.0f, 4096.0f / 10000.0f, 8192.0f / 10000.0f, 1.0f}));
    }
    {
        Posts posts;
        ASSERT_EQ(outcome(write_audio_file({dir() / "files.flac", AudioEncoding::Flac16, 0, NoDither{}}, rendered,
                                           false, token_, {ExportProgress::FileIndex{posts, 1, 4}})),
                  "ok");
        // (1 + 0.3) / 4 on every call: a heartbeat within one file.
        EXPECT_EQ(posts.fractions, std::vector<float>(4, 1.3f / 4.0f));
    }
    struct Case {
        const char* name;
        std::uint64_t index, count;
        float expected;
    };
    // The fraction is (index + 0.3) / count. A count of 0 is treated as 1 and gives 0.3, index 1
    // of 2 gives 1.3 / 2 = 0.65, and index 5 of 2 would give 2.65 but is held at 1.
    for (const Case& c : {Case{"no files", 0, 0, 0.3f}, Case{"last of two", 1, 2, 0.65f},
                          Case{"index past the count", 5, 2, 1.0f}}) {
        SCOPED_TRACE(c.name);
        Posts posts;
        EXPECT_EQ(report_file_index_progress(token_, posts, c.index, c.count), ProgressAnswer::Continue);
        EXPECT_EQ(posts.fractions, std::vector<float>{c.expected});
    }
    // With no frames at all there is nothing to divide by, and the hook posts 0.5.
    Posts empty;
    EXPECT_EQ(report_frame_progress(token_, empty, 0, 0), ProgressAnswer::Continue);
    EXPECT_EQ(empty.fractions, std::vector<float>{0.5f});
    token_.cancel();
    EXPECT_EQ(report_frame_progress(token_, empty, 1, 2), ProgressAnswer::Cancelled);
    // One of two frames would also have posted 0.5, so the number of posts, not their value, shows
    // that the hook stayed silent.
    EXPECT_EQ(empty.fractions.size(), 1u) << "a cancelled hook posts nothing";
}

// The third argument decides about an existing file: false refuses it, true replaces it. The
// cancel comes last because the token stays cancelled for later calls.
TEST_F(AudioExportTest, OutputBytesAndReplacement) {
    const std::string midi = "MThd\0\0\0\6";
    const auto bytes = std::as_bytes(std::span(midi));
    const fs::path path = dir() / "melody.mid";
    EXPECT_EQ(outcome(write_output_bytes(path, bytes, false, token_)), "ok");
    EXPECT_EQ(outcome(write_output_bytes(path, bytes, false, token_)), "entity already exists");
    const std::string other = "MThd";
    EXPECT_EQ(outcome(write_output_bytes(path, std::as_bytes(std::span(other)), true, token_)), "ok");
    EXPECT_EQ(test::read_bytes(path.string()), (std::vector<std::uint8_t>{'M', 'T', 'h', 'd'}));
    token_.cancel();
    EXPECT_EQ(outcome(write_output_bytes(dir() / "other.mid", bytes, false, token_)), "operation cancelled");
    // Neither the refused write nor the cancelled one may leave an entry behind.
    EXPECT_EQ(folder_entries(dir()), std::set<std::string>{"melody.mid"});
}

TEST_F(AudioExportTest, ReportEndsWithOneLineFeedAndIsReplacedOnlyWhenAsked) {
    const fs::path path = dir() / "report.json";
    const std::string json = R"({"schema":"x","noteCount":3})";
    ASSERT_EQ(outcome(write_report_file(path, json, false, token_)), "ok");
    const auto bytes = test::read_bytes(path.string());
    // The JSON goes in without a line ending, and the writer adds exactly one.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), json + "\n");
    EXPECT_EQ(outcome(write_report_file(path, "{}", false, token_)), "entity already exists");
    ASSERT_EQ(outcome(write_report_file(path, "{}", true, token_)), "ok");
    // The new report is shorter than the old one, so this also shows that no tail of the old text
    // remains.
    EXPECT_EQ(test::read_bytes(path.string()), (std::vector<std::uint8_t>{'{', '}', '\n'}));
    EXPECT_EQ(folder_entries(dir()), std::set<std::string>{"report.json"});
    // Replacing is allowed in the next call, so only the token can stop it, and the earlier report
    // must survive.
    token_.cancel();
    EXPECT_EQ(outcome(write_report_file(path, json, true, token_)), "operation cancelled");
    EXPECT_EQ(test::read_bytes(path.string()), (std::vector<std::uint8_t>{'{', '}', '\n'}));
}

TEST(ExportError, Messages) {
    using E = ExportError;
    struct Case {
        const char* name;
        ExportError error;
        const char* message;
    };
    // Wrapped errors pass their own text through with no added prefix, so a codec error reads like
    // a direct invalid-input error. The import-limit row needs 2^64 bytes, which only the 128-bit
    // field can hold.
    const Case cases[] = {
        {"invalid input", {E::InvalidInput{"zero sample rate"}}, "invalid input: zero sample rate"},
        {"codec", {E::Codec{AudioError::invalid_input("x")}}, "invalid input: x"},
        {"audio", {E::Audio{pcm::PcmError::NonfiniteSample}}, "PCM contains a nonfinite sample"},
        {"io", {E::Io{platform::IoError::other("entity already exists")}}, "entity already exists"},
        {"resample", {E::Resample{{resample::ConversionError::UnsupportedSampleRate{0}}}},
         "unsupported sample rate: 0"},
        {"cancelled", {E::Cancelled{}}, "operation cancelled"},
        {"import limit",
         {E::ImportLimit{static_cast<unsigned __int128>(1) << 64, 1073741824}},
         "decoded audio needs 18446744073709551616 PCM bytes, configured import limit is 1073741824"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.message(), c.message);
    }
}

}  // namespace
}  // namespace codec
