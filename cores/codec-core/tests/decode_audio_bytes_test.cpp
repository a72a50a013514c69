/*
 * Decodes complete audio images held in memory and compares the buffer or error text with what the
 * known input implies. The images are made on the spot by sox and flac, read back as bytes and
 * passed to decode_audio_bytes. The damaged-stream test also sends the same bytes through the
 * packet-wise decode_file helper, so that the two decoders' tolerance can be contrasted. Tests
 * that need an outside tool skip when it is absent.
 */
#include "codec/decode_audio_bytes.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.hpp"

namespace codec::test {
namespace {

std::vector<std::byte> as_bytes(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::byte> out(bytes.size());
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

TEST(DecodeAudioBytes, DecodesAnImageIntoOneInterleavedBuffer) {
    REQUIRE_TOOL("sox");
    TempDir dir;
    // 3000 interleaved values over two channels make 1500 frames, the number the frame limit below
    // relies on.
    const auto ints = integer_samples(16, 3000, 5);
    write_bytes(dir.file("in.raw"), raw_integers(ints, 16));
    ASSERT_TRUE(run("sox -t raw -L -r 22050 -c 2 -b 16 -e signed-integer " + dir.file("in.raw") + " " + dir.file("t.wav")));
    const auto image = as_bytes(read_bytes(dir.file("t.wav")));

    const auto buffer = decode_audio_bytes(image, DecodeLimits::unlimited());
    ASSERT_TRUE(buffer.has_value()) << buffer.error().message();
    EXPECT_EQ(buffer->layout, pcm::ChannelLayout::stereo());
    EXPECT_EQ(buffer->sample_rate, 22050u);
    EXPECT_FALSE(buffer->planar);
    ASSERT_EQ(buffer->samples.size(), ints.size());
    // Sixteen-bit samples are scaled by 1/32768, so -32768 becomes exactly -1.0. Each quotient is
    // exact in a float, which is why no tolerance is needed.
    for (std::size_t i = 0; i < ints.size(); ++i) ASSERT_EQ(buffer->samples[i], ints[i] / 32768.0f) << i;

    DecodeLimits short_limit = DecodeLimits::unlimited();
    short_limit.max_encoded_bytes = image.size() - 1;
    EXPECT_EQ(decode_audio_bytes(image, short_limit).error().message(),
              "audio encoded byte count exceeds its limit (" + std::to_string(image.size()) + " > " +
                  std::to_string(image.size() - 1) + ")");
    DecodeLimits few_frames = DecodeLimits::unlimited();
    few_frames.max_frames = 1499;
    EXPECT_EQ(decode_audio_bytes(image, few_frames).error().message(),
              "audio decoded frame count exceeds its limit (1500 > 1499)");
}

// The lenient path skips what the strict path refuses.
TEST(DecodeAudioBytes, DamagedFlacStillDecodesWhereTheFileDecoderFails) {
    REQUIRE_TOOL("sox");
    REQUIRE_TOOL("flac");
    TempDir dir;
    ASSERT_TRUE(run("sox -n -r 44100 -c 1 -b 16 " + dir.file("t.wav") + " synth 1 sine 440"));
    ASSERT_TRUE(run("flac -s -f -o " + dir.file("t.flac") + " " + dir.file("t.wav")));
    auto bytes = read_bytes(dir.file("t.flac"));
    // One flipped bit halfway through leaves the start of the stream intact, so the format is
    // still recognised while later data is corrupt.
    bytes[bytes.size() / 2] ^= 0x40;
    write_bytes(dir.file("damaged.flac"), bytes);

    const auto buffer = decode_audio_bytes(as_bytes(bytes), DecodeLimits::unlimited());
    ASSERT_TRUE(buffer.has_value()) << buffer.error().message();
    EXPECT_EQ(buffer->sample_rate, 44100u);
    EXPECT_EQ(buffer->layout, pcm::ChannelLayout::mono());
    // At most the damaged 4096-frame block is lost.
    EXPECT_GE(buffer->samples.size(), 44100u - 4096u);
    // One second of mono holds 44100 samples; damage may cost some, down to 40004, but must not
    // add any.
    EXPECT_LE(buffer->samples.size(), 44100u);

    const auto strict = decode_file(dir.file("damaged.flac"));
    ASSERT_FALSE(strict.has_value());
    EXPECT_TRUE(strict.error().starts_with("decode failed: Decode error: ")) << strict.error();
}

TEST(DecodeAudioBytes, RefusesBadLimitsAndNonAudio) {
    const std::vector<std::byte> text(64, std::byte{'a'});
    DecodeLimits no_rate = DecodeLimits::unlimited();
    no_rate.min_rate = 0;
    // The same non-audio bytes serve both checks, so this message shows that the limits are
    // examined before the content is probed.
    EXPECT_EQ(decode_audio_bytes(text, no_rate).error().message(),
              "invalid input: audio decode limits must be non-zero and have an ordered sample-rate range");
    EXPECT_EQ(decode_audio_bytes(text, DecodeLimits::unlimited()).error().message(),
              "decode failed: Probe failed: Invalid data found when processing input");
}

}  // namespace
}  // namespace codec::test
