/*
 * Checks the FLAC encoder by encoding synthetic tones into a memory sink, saving the bytes and
 * letting separate readers judge them: flac, metaflac, ffprobe and the library's own decoder. The
 * digest and WAV comparisons use seeded dither, so their results can be repeated. The later tests
 * stay in memory and cover progress calls, cancellation, refused input and sink errors.
 */
#include "codec/flac_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "codec/wav_writer.hpp"
#include "fixtures.hpp"
#include "writer_fixtures.hpp"

namespace codec {
namespace {

using test::capture;
using test::MemorySink;
using test::RecordingProgress;

// Interleaved sines in which channel c runs at c + 1 times the base frequency, so swapped or
// doubled channels would not go unnoticed. The peak of 0.4 keeps dither well away from clipping.
// Zero frames give an empty buffer that still has a valid layout and rate.
pcm::AudioBuffer tone(pcm::ChannelLayout layout, std::uint32_t rate, std::uint64_t frames) {
    pcm::AudioBuffer b{layout, {}, rate, false};
    const auto channels = layout.channel_count();
    for (std::uint64_t t = 0; t < frames; ++t) {
        for (std::uint64_t c = 0; c < channels; ++c)
            b.samples.push_back(0.4f * std::sin(0.02f * static_cast<float>(t) * static_cast<float>(c + 1)));
    }
    return b;
}

class FlacWriterTest : public ::testing::Test {
protected:
    // Encodes into a file of the temporary folder; its path.
    std::string encode(const pcm::AudioBuffer& b, unsigned bits, Dither dither = NoDither{}) {
        MemorySink sink;
        RecordingProgress progress;
        const auto encoded = encode_flac(sink, b, bits, dither, progress);
        // ASSERT_TRUE cannot be used here because it returns without a value; after a failure the
        // function carries on and still returns a path.
        EXPECT_TRUE(encoded.has_value()) << encoded.error().message();
        // The counter gives each encoding within a test its own file, so an earlier path stays
        // valid.
        const std::string path = temp_.file("out" + std::to_string(++count_) + ".flac");
        test::write_bytes(path, sink.bytes());
        return path;
    }

    test::TempDir temp_;
    int count_ = 0;
};

TEST_F(FlacWriterTest, StreamHasOneStreamInfoBlockWithFixedBlocks) {
    REQUIRE_TOOL("metaflac");
    REQUIRE_TOOL("flac");
    REQUIRE_TOOL("ffprobe");
    struct Case {
        const char* name;
        pcm::AudioBuffer input;
        unsigned bits;
        const char* packets;  // frames per FLAC frame, one per line
    };
    // The lengths sit around the 4096-frame block: a single frame, exactly one block, one frame
    // more, and 10000 = 4096 + 4096 + 1808.
    const Case cases[] = {
        {"one frame", tone(pcm::ChannelLayout::mono(), 8000, 1), 16, "1\n"},
        {"one full block", tone(pcm::ChannelLayout::stereo(), 44100, 4096), 16, "4096\n"},
        {"one frame over", tone(pcm::ChannelLayout::stereo(), 48000, 4097), 24, "4096\n1\n"},
        {"three blocks, 24-bit mono", tone(pcm::ChannelLayout::mono(), 192000, 10000), 24, "4096\n4096\n1808\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = encode(c.input, c.bits);
        EXPECT_TRUE(test::run("flac -t -s " + path));

        const std::string list = capture("metaflac --list " + path);
        // STREAMINFO has to be both the first and the last metadata block, so no comment, padding
        // or seek table may follow it.
        EXPECT_NE(list.find("METADATA block #0\n  type: 0 (STREAMINFO)\n  is last: true"), std::string::npos) << list;
        EXPECT_EQ(list.find("METADATA block #1"), std::string::npos) << list;
        const std::string info =
            capture("metaflac --show-min-blocksize --show-max-blocksize --show-sample-rate --show-channels "
                    "--show-bps --show-total-samples " +
                    path);
        std::ostringstream expected;
        // The lines follow the order of the options above. Both block sizes read 4096 even for the
        // one-frame stream, because FLAC leaves the final, shorter block out of the minimum.
        expected << "4096\n4096\n"
                 << c.input.sample_rate << "\n"
                 << c.input.layout.channel_count() << "\n"
                 << c.bits << "\n"
                 << c.input.frame_count() << "\n";
        EXPECT_EQ(info, expected.str());
        // Frame sizes are filled in after the last frame.
        const std::string sizes = capture("metaflac --list --block-number=0 " + path);
        // Zero in these fields means that the size is unknown, so it would show that the header
        // was never completed.
        EXPECT_EQ(sizes.find("minimum framesize: 0 bytes"), std::string::npos) << sizes;
        EXPECT_EQ(sizes.find("maximum framesize: 0 bytes"), std::string::npos) << sizes;

        // Each FLAC frame is one packet, and its duration is counted in samples at the stream's
        // rate, so the lines are block lengths.
        EXPECT_EQ(capture("ffprobe -v error -select_streams a -show_entries packet=duration -of csv=p=0 " + path),
                  c.packets);
    }
}

TEST_F(FlacWriterTest, Md5MatchesTheDecodedSamples) {
    REQUIRE_TOOL("metaflac");
    REQUIRE_TOOL("flac");
    REQUIRE_TOOL("md5sum");
    for (const unsigned bits : {16u, 24u}) {
        SCOPED_TRACE(bits);
        // 9000 frames make two full blocks and one of 808, so the digest has to run across block
        // borders and include the short end.
        const std::string path = encode(tone(pcm::ChannelLayout::stereo(), 48000, 9000), bits, TpdfDither{5});
        const std::string stored = capture("metaflac --show-md5sum " + path);
        // FLAC's stored digest covers the unencoded samples as interleaved, signed, little-endian
        // bytes. Decoding to exactly that raw form makes the output of md5sum comparable.
        const std::string decoded =
            capture("flac -d -s --force-raw-format --endian=little --sign=signed -c " + path + " | md5sum");
        // Thirty-two hex digits and a newline.
        ASSERT_EQ(stored.size(), 33u);
        // An all-zero field means that no digest was computed.
        EXPECT_NE(stored.substr(0, 32), std::string(32, '0'));
        EXPECT_EQ(decoded.substr(0, 32), stored.substr(0, 32));
    }
}

TEST_F(FlacWriterTest, DecodesToTheSamplesOfTheWavExportWithTheSameSeed) {
    // Equal seeds must produce equal noise in both writers. Matching floats after decoding then
    // show that the two quantize alike and that compression lost nothing.
    const auto b = tone(pcm::ChannelLayout::stereo(), 44100, 6000);
    for (const unsigned bits : {16u, 24u}) {
        SCOPED_TRACE(bits);
        const std::string flac = encode(b, bits, TpdfDither{42});
        MemorySink sink;
        RecordingProgress progress;
        ASSERT_TRUE(write_wav(sink, b, bits == 16 ? WavSampleFormat::Pcm16 : WavSampleFormat::Pcm24, TpdfDither{42},
                              progress));
        const std::string wav = temp_.file("same.wav");
        test::write_bytes(wav, sink.bytes());

        const auto from_flac = test::decode_file(flac);
        const auto from_wav = test::decode_file(wav);
        ASSERT_TRUE(from_flac.has_value()) << from_flac.error();
        ASSERT_TRUE(from_wav.has_value()) << from_wav.error();
        EXPECT_EQ(from_flac->samples.size(), b.samples.size());
        EXPECT_EQ(from_flac->samples, from_wav->samples);
    }
}

TEST_F(FlacWriterTest, SampleRateOutsideTheStreamableSubsetStillEncodes) {
    REQUIRE_TOOL("flac");
    // 96001 Hz cannot be named in a frame header; the stream carries it in STREAMINFO.
    const std::string path = encode(tone(pcm::ChannelLayout::mono(), 96001, 5000), 16);
    EXPECT_TRUE(test::run("flac -t -s " + path));
    EXPECT_EQ(capture("metaflac --show-sample-rate " + path), "96001\n");
}

TEST_F(FlacWriterTest, ProgressBeforeEveryBlockAndCancellation) {
    const auto b = tone(pcm::ChannelLayout::mono(), 48000, 9000);
    {
        MemorySink sink;
        RecordingProgress progress;
        ASSERT_TRUE(encode_flac(sink, b, 16, NoDither{}, progress));
        // The calls at 0, 4096 and 8192 come before the three blocks; the one at 9000 reports
        // completion.
        EXPECT_EQ(progress.calls, (std::vector<std::uint64_t>{0, 4096, 8192, 9000}));
        EXPECT_GE(sink.flushes, 1);
    }
    // Call 1 cancels before any block is encoded, call 3 before the last block, and call 4 at the
    // final report, where the encoder must still return an error although each frame has been
    // handled.
    for (const std::size_t cancel_at : {std::size_t{1}, std::size_t{3}, std::size_t{4}}) {
        SCOPED_TRACE(cancel_at);
        MemorySink sink;
        RecordingProgress progress(cancel_at);
        const auto encoded = encode_flac(sink, b, 16, NoDither{}, progress);
        ASSERT_FALSE(encoded.has_value());
        EXPECT_EQ(encoded.error().message(), "io error: operation interrupted");
        EXPECT_EQ(progress.calls.size(), cancel_at);
    }
}

TEST_F(FlacWriterTest, Refusals) {
    const char* const size_text = "invalid input: FLAC expects nonempty 16- or 24-bit PCM within the sample-count limit";
    struct Case {
        const char* name;
        pcm::AudioBuffer input;
        unsigned bits;
        std::string error;
    };
    // Unsupported depths share the message of the empty input. The odd stereo row holds one value
    // for two channels, so its only frame is incomplete.
    const Case cases[] = {
        {"empty", tone(pcm::ChannelLayout::stereo(), 48000, 0), 16, size_text},
        {"20 bits", tone(pcm::ChannelLayout::mono(), 48000, 10), 20, size_text},
        {"32 bits", tone(pcm::ChannelLayout::mono(), 48000, 10), 32, size_text},
        {"odd stereo", pcm::AudioBuffer{pcm::ChannelLayout::stereo(), {0.0f}, 48000, false}, 16,
         "invalid input: PCM needs a sample rate and complete mono or stereo frames"},
        {"infinite sample", pcm::AudioBuffer{pcm::ChannelLayout::mono(), {INFINITY}, 48000, false}, 24,
         "invalid input: PCM contains a nonfinite sample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySink sink;
        RecordingProgress progress;
        const auto encoded = encode_flac(sink, c.input, c.bits, NoDither{}, progress);
        ASSERT_FALSE(encoded.has_value());
        EXPECT_EQ(encoded.error().message(), c.error);
        // Refusal comes before the first write, even for the nonfinite sample, which can only be
        // found by scanning the audio.
        EXPECT_TRUE(sink.bytes().empty());
    }
}

TEST_F(FlacWriterTest, SinkFailureIsReportedAsTheSinksError) {
    MemorySink sink;
    sink.fail_writes = true;
    RecordingProgress progress;
    const auto encoded = encode_flac(sink, tone(pcm::ChannelLayout::mono(), 48000, 100), 16, NoDither{}, progress);
    ASSERT_FALSE(encoded.has_value());
    // The sink's own message must come through without being replaced by an encoder error.
    EXPECT_EQ(encoded.error().message(), "io error: disk full");
}

}  // namespace
}  // namespace codec
