/*
 * Runs the decoder on real files that sox, flac, lame and oggenc create in a temporary directory.
 * Lossless files are compared sample by sample with the values that went in, lossy ones by length,
 * onset and tone level. The BadFiles tests start from a few good files, then cut, patch, rename or
 * join them and compare the exact error text, the detected container or the frame count. Byte
 * offsets in the patches rely on the 44-byte WAV header and on the FLAC stream info block coming
 * first.
 */
#include "codec/asset_decoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "fixtures.hpp"

namespace codec::test {
namespace {

// The engine's import limits.
DecodeLimits import_limits() {
    // The byte limit is 8 GiB (2^33) and the duration limit four hours. Tests that need a tighter
    // limit change one field of a copy.
    DecodeLimits limits;
    limits.max_encoded_bytes = 8589934592;
    limits.max_channels = 2;
    limits.max_duration_seconds = 14400;
    limits.min_rate = 8000;
    limits.max_rate = 192000;
    return limits;
}

// Which tool and output format a lossless case is made with.
enum class Maker { SoxWav, SoxAiff, Flac };

// sox's description of the raw input.
std::string raw_format(unsigned bits, bool floating, unsigned channels, std::uint32_t rate) {
    // The raw file has no header, so sox has to be told everything. -L declares little-endian
    // samples, the same order the flac command is given, so one raw layout serves both tools.
    return "-t raw -L -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b " +
           std::to_string(bits) + (floating ? " -e floating-point" : " -e signed-integer");
}

// Lossless files decode to exactly the values that went in.
TEST(AssetDecoder, LosslessFilesDecodeToTheirExactValues) {
    // Each case builds the expected floats and the matching raw bytes together, lets a tool wrap
    // the raw bytes into a file, and compares what the decoder returns with the floats.
    REQUIRE_TOOL("sox");
    REQUIRE_TOOL("flac");
    const struct Case {
        const char* name;
        Maker maker;
        unsigned bits;
        bool floating;
        unsigned channels;
        std::uint32_t rate;
        ContainerKind kind;
        const char* codec;
    } cases[] = {
        {"wav 16-bit mono 8000 Hz", Maker::SoxWav, 16, false, 1, 8000, ContainerKind::Wav, "pcm_s16le"},
        {"wav 16-bit stereo 44100 Hz", Maker::SoxWav, 16, false, 2, 44100, ContainerKind::Wav, "pcm_s16le"},
        {"wav 24-bit stereo 96000 Hz", Maker::SoxWav, 24, false, 2, 96000, ContainerKind::Wav, "pcm_s24le"},
        {"wav 32-bit mono 192000 Hz", Maker::SoxWav, 32, false, 1, 192000, ContainerKind::Wav, "pcm_s32le"},
        {"wav float stereo 48000 Hz", Maker::SoxWav, 32, true, 2, 48000, ContainerKind::Wav, "pcm_f32le"},
        {"aiff 16-bit stereo 44100 Hz", Maker::SoxAiff, 16, false, 2, 44100, ContainerKind::Aiff, "pcm_s16be"},
        {"aiff 24-bit mono 22050 Hz", Maker::SoxAiff, 24, false, 1, 22050, ContainerKind::Aiff, "pcm_s24be"},
        {"flac 16-bit stereo 44100 Hz", Maker::Flac, 16, false, 2, 44100, ContainerKind::Flac, "flac"},
        {"flac 24-bit mono 192000 Hz", Maker::Flac, 24, false, 1, 192000, ContainerKind::Flac, "flac"},
    };
    constexpr std::size_t kFrames = 5000;  // several packets of every format
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t count = kFrames * c.channels;
        std::vector<float> expected(count);
        std::vector<std::uint8_t> raw;
        if (c.floating) {
            // The fixed seed gives the same samples on every run, so a failure can be repeated.
            std::mt19937 random(7);
            std::uniform_real_distribution<float> value(-1.0f, 1.0f);
            for (float& v : expected) v = value(random);
            raw.resize(count * 4);
            // The floats go out as they lie in memory, which agrees with sox's -L on a
            // little-endian host.
            std::memcpy(raw.data(), expected.data(), raw.size());
        } else {
            const auto ints = integer_samples(c.bits, count, 11);
            raw = raw_integers(ints, c.bits);
            for (std::size_t i = 0; i < count; ++i) {
                // Full scale is 2^(bits - 1): at 16 bits, -32768 becomes -1.0 and 16384 becomes
                // 0.5. The division is done in double, which holds even a 32-bit integer exactly,
                // so the only rounding is the final cast to float.
                expected[i] = static_cast<float>(static_cast<double>(ints[i]) / std::ldexp(1.0, int(c.bits) - 1));
            }
        }
        // The raw and output names are reused by later cases, so each case has to overwrite what
        // the previous one left.
        const std::string raw_path = dir.file("in.raw");
        write_bytes(raw_path, raw);
        const std::string spec = raw_format(c.bits, c.floating, c.channels, c.rate);
        std::string path;
        switch (c.maker) {
        case Maker::SoxWav:
            path = dir.file("out.wav");
            ASSERT_TRUE(run("sox " + spec + " " + raw_path + " " + path));
            break;
        case Maker::SoxAiff:
            path = dir.file("out.aiff");
            ASSERT_TRUE(run("sox " + spec + " " + raw_path + " " + path));
            break;
        case Maker::Flac:
            path = dir.file("out.flac");
            // -f lets flac replace the out.flac of an earlier case; without it the second FLAC
            // case would fail on the existing file.
            ASSERT_TRUE(run("flac -s -f --force-raw-format --endian=little --sign=signed --channels=" +
                            std::to_string(c.channels) + " --bps=" + std::to_string(c.bits) +
                            " --sample-rate=" + std::to_string(c.rate) + " -o " + path + " " + raw_path));
            break;
        }
        const auto decoded = decode_file(path, import_limits());
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        const SourceDescription& d = decoded->description;
        EXPECT_EQ(d.container_kind, c.kind);
        EXPECT_EQ(d.codec_name, c.codec);
        EXPECT_EQ(d.sample_rate, c.rate);
        EXPECT_EQ(d.channels, c.channels);
        // Declared frames count one per channel group, so a stereo case expects 5000 here and
        // 10000 samples below.
        EXPECT_EQ(d.declared_frames, kFrames);
        EXPECT_EQ(d.bits_per_sample, c.bits);
        EXPECT_EQ(d.encoded_bytes, fs::file_size(path));
        // Ends the test on a wrong length, so that the loop below cannot index past the decoded
        // samples.
        ASSERT_EQ(decoded->samples.size(), count);
        // Exact: every format's values are representable after conversion.
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(decoded->samples[i], expected[i]) << "sample " << i;
    }
}

// Amplitude of the `hz` component of channel 0 over frames [begin, end).
double tone_amplitude(const Decoded& d, double hz, std::size_t begin, std::size_t end) {
    // Correlates the channel with a cosine and a sine of the wanted frequency. Taking the length
    // of the two sums makes the result independent of the tone's phase.
    double re = 0, im = 0;
    const std::size_t channels = d.description.channels;
    for (std::size_t f = begin; f < end; ++f) {
        const double phase = 2 * std::numbers::pi * hz * double(f) / d.description.sample_rate;
        re += d.samples[f * channels] * std::cos(phase);
        im += d.samples[f * channels] * std::sin(phase);
    }
    // A tone of amplitude A over N frames sums to about A * N / 2, hence the factor 2 / N: 0.5
    // over 22050 frames gives 5512.5, and 2 * 5512.5 / 22050 is 0.5 again. The range must not be
    // empty.
    return 2 * std::hypot(re, im) / double(end - begin);
}

// Lossy files keep their tone and decode to the source's length, the
// encoder's priming and padding trimmed; the first onset stays in place.
TEST(AssetDecoder, LossyFilesDecodeTrimmedToTheSourceLength) {
    REQUIRE_TOOL("sox");
    REQUIRE_TOOL("lame");
    REQUIRE_TOOL("oggenc");
    TempDir dir;
    const std::string source = dir.file("tone.wav");
    // 0.25 s of silence, then 1 s of 441 Hz at amplitude 0.5: 55125 frames.
    constexpr std::size_t kSourceFrames = 55125;
    // 0.25 s at 44100 Hz.
    constexpr std::size_t kOnsetFrame = 11025;
    ASSERT_TRUE(run("sox -n -r 44100 -c 2 -b 16 " + source + " synth 1 sine 441 vol 0.5 pad 0.25"));
    const struct Case {
        const char* name;
        std::string command;
        std::string path;
        ContainerKind kind;
        const char* codec;
        std::size_t length_tolerance;  // frames
        bool primed;                   // the encoder put priming frames before the audio
    } cases[] = {
        // The LAME header's delay and padding trim the stream to the frame.
        {"mp3", "lame --quiet -b 128 " + source + " " + dir.file("tone.mp3"), dir.file("tone.mp3"),
         ContainerKind::Mp3, "mp3", 1, true},
        {"ogg vorbis", "oggenc -Q -q 5 -o " + dir.file("tone.ogg") + " " + source, dir.file("tone.ogg"),
         ContainerKind::Ogg, "vorbis", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(run(c.command));
        const auto decoded = decode_file(c.path, import_limits());
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->description.container_kind, c.kind);
        EXPECT_EQ(decoded->description.codec_name, c.codec);
        EXPECT_EQ(decoded->description.sample_rate, 44100u);
        EXPECT_EQ(decoded->description.channels, 2u);
        const std::size_t frames = decoded->samples.size() / 2;
        // The counts are unsigned, so the smaller is taken from the larger; a plain difference
        // would wrap when the file comes out short.
        EXPECT_LE(frames > kSourceFrames ? frames - kSourceFrames : kSourceFrames - frames, c.length_tolerance)
            << frames << " frames";
        // The first sample above half the tone's amplitude: within 2 ms of the
        // onset (a quarter period of the tone is 0.57 ms; coding smears the
        // attack by less). Untrimmed, an MP3's onset comes 1105 frames late.
        std::size_t onset = 0;
        while (onset < frames && std::abs(decoded->samples[onset * 2]) < 0.25f) ++onset;
        // 88 frames are 2 ms at 44100 Hz. If no sample is loud enough, onset ends up equal to
        // frames and this check fails.
        EXPECT_NEAR(static_cast<double>(onset), static_cast<double>(kOnsetFrame), 88.0);
        // Lossy coding at these rates keeps a pure tone within 5 %.
        EXPECT_NEAR(tone_amplitude(*decoded, 441, 22050, 44100), 0.5, 0.025);
        // Kept, the priming and padding are frames of their own, before and after.
        const auto kept = decode_file(c.path, import_limits(), 65536, EncoderDelay::Kept);
        ASSERT_TRUE(kept.has_value()) << kept.error();
        EXPECT_GT(kept->samples.size() / 2, frames);
        // Without priming the onset is not expected to move, so only the longer total applies to
        // Vorbis.
        if (!c.primed) continue;
        std::size_t kept_onset = 0;
        while (kept_onset < kept->samples.size() / 2 && std::abs(kept->samples[kept_onset * 2]) < 0.25f) ++kept_onset;
        // The shift should be near the 1105 frames named above; 500 leaves ample room yet cannot
        // be met by a trimmed stream.
        EXPECT_GT(kept_onset, onset + 500);
    }
}

// Writes `bytes` with `at` replaced by `value`.
std::vector<std::uint8_t> patched(std::vector<std::uint8_t> bytes, std::size_t at, std::vector<std::uint8_t> value) {
    // `bytes` is taken by value, so the caller's original stays intact for the next patch. The
    // replacement must fit, since nothing grows the vector.
    std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

void put_le32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    // Overwrites four bytes in place, lowest first; at + 3 must be inside the vector.
    for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<std::uint8_t>(value >> (8 * b));
}

// Good source files for the tests below. GoogleTest builds a new fixture for each test, so every
// test has its own directory and may reuse file names.
class BadFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_tool("sox") || !have_tool("flac") || !have_tool("lame")) GTEST_SKIP() << "sox, flac or lame missing";
        // 0.1 s stereo at 44100 Hz: 4410 frames, 44 header bytes.
        ASSERT_TRUE(run("sox -n -r 44100 -c 2 -b 16 " + wav + " synth 0.1 sine 440"));
        ASSERT_TRUE(run("sox -n -r 48000 -c 1 -b 16 " + mono48 + " synth 0.1 sine 440"));
        // One second of mono, so the FLAC tests expect 44100 frames and the same number of
        // samples.
        ASSERT_TRUE(run("sox -n -r 44100 -c 1 -b 16 " + flac_source + " synth 1 sine 440"));
        ASSERT_TRUE(run("flac -s -f -o " + flac + " " + flac_source));
    }

    // Must stay the first member: the paths below are initialized from it, and members are
    // initialized in declaration order.
    TempDir dir;
    std::string wav = dir.file("take.wav");
    std::string mono48 = dir.file("mono48.wav");
    std::string flac_source = dir.file("flac-source.wav");
    std::string flac = dir.file("take.flac");
};

// Prepares one damaged or unusual input per kind of failure, then runs the table of paths, limits
// and expected messages.
TEST_F(BadFiles, GiveTheirExactMessages) {
    const auto wav_bytes = read_bytes(wav);
    const auto flac_bytes = read_bytes(flac);

    // The header declares 10 minutes at 48000 Hz; the data is short.
    auto ten_minutes = read_bytes(mono48);
    // Offset 40 is the data size in the 44-byte header. Ten minutes are 600 * 48000 = 28800000
    // frames of 2 bytes; one minute allows only 2880000, so the declared length alone breaks the
    // limit.
    put_le32(ten_minutes, 40, 28800000u * 2);
    write_bytes(dir.file("ten-minutes.wav"), ten_minutes);
    // One flipped byte in the middle of the audio frames.
    write_bytes(dir.file("flipped.flac"), patched(flac_bytes, flac_bytes.size() / 2,
                                                  {static_cast<std::uint8_t>(flac_bytes[flac_bytes.size() / 2] ^ 0x40)}));
    // 4000 bytes at 4 bytes per stereo frame leave 1000 frames, while the header still declares
    // 4410.
    write_bytes(dir.file("truncated.wav"), std::vector<std::uint8_t>(wav_bytes.begin(), wav_bytes.begin() + 44 + 4000));
    write_bytes(dir.file("truncated.flac"), std::vector<std::uint8_t>(flac_bytes.begin(), flac_bytes.begin() + flac_bytes.size() / 3));
    write_bytes(dir.file("notes.wav"), std::vector<std::uint8_t>{'s', 'h', 'o', 'p', 'p', 'i', 'n', 'g', ' ', 'l', 'i', 's', 't', '\n'});
    // One byte short of the 12 that hold "RIFF", the size and "WAVE". The text file above has 14
    // bytes, so it gets past the length check and fails in the probe instead.
    write_bytes(dir.file("eleven.wav"), std::vector<std::uint8_t>(wav_bytes.begin(), wav_bytes.begin() + 11));
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the
    // test.
    ASSERT_TRUE(run("mkfifo " + dir.file("pipe.wav")));
    // The target is a good WAV file, so the refusal can only come from the link itself.
    fs::create_symlink(wav, dir.file("link.wav"));
    fs::create_directory(dir.file("folder.wav"));
    // Two MP3 streams back to back, 44100 Hz then 48000 Hz.
    ASSERT_TRUE(run("sox -n -r 44100 -c 1 " + dir.file("a.wav") + " synth 0.5 sine 440"));
    ASSERT_TRUE(run("lame --quiet " + dir.file("a.wav") + " " + dir.file("a.mp3")));
    ASSERT_TRUE(run("lame --quiet " + mono48 + " " + dir.file("b.mp3")));
    auto changing = read_bytes(dir.file("a.mp3"));
    const auto second = read_bytes(dir.file("b.mp3"));
    // The second stream follows directly, so the rate changes in the middle of one file.
    changing.insert(changing.end(), second.begin(), second.end());
    write_bytes(dir.file("changing.mp3"), changing);
    // An AIFF file without frames.
    ASSERT_TRUE(run("sox -n -r 44100 -c 1 -b 16 " + dir.file("empty.aiff") + " trim 0 0"));

    DecodeLimits one_minute = import_limits();
    one_minute.max_duration_seconds = 60;
    DecodeLimits one_channel = import_limits();
    one_channel.max_channels = 1;
    DecodeLimits up_to_44100 = import_limits();
    up_to_44100.max_rate = 44100;
    DecodeLimits byte_short = import_limits();
    // One byte below the real size, which tests the exact edge of the limit.
    byte_short.max_encoded_bytes = fs::file_size(wav) - 1;
    DecodeLimits zero_frames = import_limits();
    // A limit of zero is rejected as an invalid setting, not taken as a file that is too long.
    zero_frames.max_frames = 0;

    const std::string not_regular = "' is not a regular file";
    const struct Case {
        const char* name;
        std::string path;
        DecodeLimits limits;
        std::uint64_t packet_frame_limit;
        std::string expected;
        bool prefix = false;  // the rest is the library's own text
    } cases[] = {
        {"ten minutes against one", dir.file("ten-minutes.wav"), one_minute, 65536,
         "audio decoded duration frame count exceeds its limit (28800000 > 2880000)"},
        {"stereo where one channel is allowed", wav, one_channel, 65536,
         "audio decoded channel count exceeds its limit (2 > 1)"},
        {"rate outside the range", mono48, up_to_44100, 65536,
         "invalid input: decoded sample rate 48000 Hz is outside 8000..=44100 Hz"},
        {"rate change mid-stream", dir.file("changing.mp3"), import_limits(), 65536,
         "decode failed: decoded stream changed sample rate or channel count between packets"},
        {"flipped byte in a flac frame", dir.file("flipped.flac"), import_limits(), 65536, "decode failed: Decode error: ", true},
        {"truncated wav", dir.file("truncated.wav"), import_limits(), 65536,
         "decode failed: audio declares 4410 frames but decoded 1000"},
        {"truncated flac", dir.file("truncated.flac"), import_limits(), 65536, "decode failed: Decode error: ", true},
        {"text file named .wav", dir.file("notes.wav"), import_limits(), 65536,
         "decode failed: Probe failed: Invalid data found when processing input"},
        {"eleven bytes", dir.file("eleven.wav"), import_limits(), 65536, "decode failed: audio container header is incomplete"},
        {"aiff without frames", dir.file("empty.aiff"), import_limits(), 65536, "decode failed: audio has no samples"},
        {"fifo", dir.file("pipe.wav"), import_limits(), 65536, "invalid input: audio source '" + dir.file("pipe.wav") + not_regular},
        {"symbolic link", dir.file("link.wav"), import_limits(), 65536, "invalid input: audio source '" + dir.file("link.wav") + not_regular},
        {"folder", dir.file("folder.wav"), import_limits(), 65536, "invalid input: audio source '" + dir.file("folder.wav") + not_regular},
        {"missing file", dir.file("absent.wav"), import_limits(), 65536,
         "io error: I/O error while opening '" + dir.file("absent.wav") + "': No such file or directory"},
        {"one byte over the encoded limit", wav, byte_short, 65536,
         "audio encoded byte count exceeds its limit (" + std::to_string(fs::file_size(wav)) + " > " +
             std::to_string(fs::file_size(wav) - 1) + ")"},
        {"packet above the packet frame limit", wav, import_limits(), 100,
         "audio packet frame capacity exceeds its limit (1024 > 100)"},
        {"packet frame limit of zero", wav, import_limits(), 0, "invalid input: packet frame limit must be positive"},
        {"invalid limits", wav, zero_frames, 65536,
         "invalid input: audio decode limits must be non-zero and have an ordered sample-rate range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode_file(c.path, c.limits, c.packet_frame_limit);
        // A case that decodes after all ends the test here, because there is no error text to
        // compare.
        ASSERT_FALSE(decoded.has_value());
        if (c.prefix) {
            EXPECT_TRUE(decoded.error().starts_with(c.expected)) << decoded.error();
            // Some library text has to follow the prefix; the prefix alone is not enough.
            EXPECT_GT(decoded.error().size(), c.expected.size());
        } else {
            EXPECT_EQ(decoded.error(), c.expected);
        }
    }
}

// The stored MD5 is checked at the end, after every block was delivered.
TEST_F(BadFiles, FlacChecksumIsVerifiedAtTheEnd) {
    auto bytes = read_bytes(flac);
    // The offsets below count from the "fLaC" marker, so it has to be at the very start.
    ASSERT_EQ(std::memcmp(bytes.data(), "fLaC", 4), 0);
    constexpr std::size_t kStreamInfo = 8;  // "fLaC" and the block header
    // The MD5 follows 18 bytes of other stream info. Flipping a bit, unlike storing a constant, is
    // certain to change the value.
    bytes[kStreamInfo + 18] ^= 0x01;         // first MD5 byte
    write_bytes(dir.file("wrong-md5.flac"), bytes);

    auto decoder = decode_audio_packets(dir.file("wrong-md5.flac"), import_limits(), 65536);
    ASSERT_TRUE(decoder.has_value()) << decoder.error().message();
    std::uint64_t frames = 0;
    // Leaves the loop only on an error. An ordinary end of stream fails the assertion below, since
    // it would mean that the checksum went unnoticed.
    for (;;) {
        const auto packet = decoder->next_packet();
        if (!packet) {
            EXPECT_EQ(packet.error().message(), "decode failed: audio integrity check failed");
            break;
        }
        ASSERT_TRUE(packet->has_value()) << "the stream ended without a verdict";
        // The file is mono, so samples and frames are the same number.
        frames += (*packet)->samples.size();
    }
    EXPECT_EQ(frames, 44100u);
    // After the error the decoder reports a normal end: the call succeeds and holds no packet.
    // value() would throw if the error were returned again.
    EXPECT_FALSE(decoder->next_packet().value().has_value());
}

// A FLAC header total of 0 is "unknown" (streaming encoders); the MD5 of
// zeros is "not stored".
TEST_F(BadFiles, FlacWithoutTotalOrChecksumDecodes) {
    const struct Case {
        const char* name;
        std::size_t at;
        std::vector<std::uint8_t> zeros;
    } cases[] = {
        {"total of 0", 8 + 13, {0x00, 0x00, 0x00, 0x00, 0x00}},
        {"md5 of zeros", 8 + 18, std::vector<std::uint8_t>(16, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = read_bytes(flac);
        // The 36-bit total starts in the low half of this byte and fills the next four. The high
        // half holds the low four bits of the sample size minus one, 1111 for 16-bit audio.
        const std::uint8_t kept_nibble = bytes[8 + 13] & 0xF0;  // bits per sample share the first byte
        bytes = patched(bytes, c.at, c.zeros);
        // Writing five zeros also cleared the sample size bits; without putting them back the file
        // would declare a different bit depth.
        if (c.at == 8 + 13) bytes[8 + 13] = kept_nibble;
        write_bytes(dir.file("patched.flac"), bytes);
        const auto decoded = decode_file(dir.file("patched.flac"), import_limits());
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->samples.size(), 44100u);
    }
}

// The header decides the container; the probed codec only tells MP3 from
// other streams.
// What the signature alone tells: a cut audio file is still of its kind.
TEST_F(BadFiles, TheSignatureNamesTheContainerOfAFileThatDoesNotDecode) {
    const auto wav_bytes = read_bytes(wav);
    // 400 bytes of audio are 100 stereo frames, while the header still declares the full length.
    write_bytes(dir.file("cut.wav"), std::vector<std::uint8_t>(wav_bytes.begin(), wav_bytes.begin() + 44 + 400));
    // Twelve bytes, as long as a RIFF/WAVE signature, so this case turns on the content and not on
    // the length.
    write_bytes(dir.file("notes.wav"), std::vector<std::uint8_t>{'a', 'u', 'd', 'i', 'o', '?', ' ', 'n', 'o', '.', '\n', '\n'});
    write_bytes(dir.file("eleven.wav"), std::vector<std::uint8_t>(wav_bytes.begin(), wav_bytes.begin() + 11));
    write_bytes(dir.file("empty.wav"), {});
    ASSERT_TRUE(run("lame --quiet " + wav + " " + dir.file("take.mp3")));
    const auto mp3_bytes = read_bytes(dir.file("take.mp3"));
    write_bytes(dir.file("cut.mp3"), std::vector<std::uint8_t>(mp3_bytes.begin(), mp3_bytes.begin() + 300));
    const struct Case {
        const char* name;
        std::string path;
        ContainerKind kind;
    } cases[] = {
        {"a wav cut after 100 frames", dir.file("cut.wav"), ContainerKind::Wav},
        {"a cut mp3", dir.file("cut.mp3"), ContainerKind::Mp3},
        {"flac", flac, ContainerKind::Flac},
        {"text named .wav", dir.file("notes.wav"), ContainerKind::Other},
        {"eleven bytes of a wav", dir.file("eleven.wav"), ContainerKind::Other},
        {"an empty file", dir.file("empty.wav"), ContainerKind::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto kind = read_container_kind(c.path, import_limits());
        ASSERT_TRUE(kind.has_value()) << kind.error().message();
        EXPECT_EQ(*kind, c.kind);
    }
    // A missing file is an error, whereas a file that is too short or unknown is a success with
    // the kind Other.
    EXPECT_FALSE(read_container_kind(dir.file("absent.wav"), import_limits()).has_value());
}

// Puts each format under the other's extension; the reported kind has to follow the content.
TEST_F(BadFiles, ContainerKindComesFromTheHeader) {
    ASSERT_TRUE(run("lame --quiet " + wav + " " + dir.file("real.mp3")));
    fs::copy_file(wav, dir.file("take.mp3"));
    fs::copy_file(dir.file("real.mp3"), dir.file("take-mp3.wav"));
    const struct Case {
        const char* name;
        std::string path;
        ContainerKind kind;
    } cases[] = {
        {"wav named .mp3", dir.file("take.mp3"), ContainerKind::Wav},
        {"mp3 named .wav", dir.file("take-mp3.wav"), ContainerKind::Mp3},
        {"flac", flac, ContainerKind::Flac},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoder = decode_audio_packets(c.path, import_limits(), 65536);
        ASSERT_TRUE(decoder.has_value()) << decoder.error().message();
        // Asked before any packet is read, so the kind is already known when the decoder is
        // opened.
        EXPECT_EQ(decoder->container_kind(), c.kind);
    }
}

}  // namespace
}  // namespace codec::test
