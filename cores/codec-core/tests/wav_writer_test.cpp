/*
 * Tests write_wav from the audio buffer to the finished bytes, along with the sample quantiser and
 * the RIFF size check. An in-memory sink collects the file and a recording progress hook notes the
 * frame counts, so the tests can compare whole files, the order of progress calls and what remains
 * after a refusal. Dither is checked on its own against a separate SplitMix64 generator, then
 * through the writer for repeatability. Each write gets a new sink and hook, so no state passes
 * from one to the next.
 */
#include "codec/wav_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "codec/tpdf_dither.hpp"
#include "wav_limits.hpp"
#include "writer_fixtures.hpp"

namespace codec {
namespace {

using test::MemorySink;
using test::RecordingProgress;
using Bytes = std::vector<std::uint8_t>;

// The samples are the whole storage: frame after frame by default, or one complete channel after
// the other when planar is true.
pcm::AudioBuffer buffer(pcm::ChannelLayout layout, std::uint32_t rate, std::vector<float> samples, bool planar = false) {
    return {layout, std::move(samples), rate, planar};
}

// Turns an error into its message text, so that two results, good or failed, can be compared with
// ==.
std::expected<Bytes, std::string> wav(const pcm::AudioBuffer& b, WavSampleFormat format, Dither dither = NoDither{}) {
    MemorySink sink;
    RecordingProgress progress;
    auto written = write_wav(sink, b, format, dither, progress);
    if (!written) return std::unexpected(written.error().message());
    return sink.bytes();
}

// Takes exactly four bytes and leaves out the terminator, which suits chunk ids; "fmt " needs its
// trailing space to fill them.
Bytes ascii(const char* text) { return {text, text + 4}; }
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(WavWriter, GoldenFilesOfEachEncoding) {
    const Bytes pcm_guid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // The two subformat GUIDs differ only in their first byte, 1 for integer PCM and 3 for float.
    Bytes float_guid = pcm_guid;
    float_guid[0] = 0x03;
    struct Case {
        const char* name;
        pcm::AudioBuffer input;
        WavSampleFormat format;
        Bytes expected;
    };
    // The RIFF size is the file length less 8: for 16-bit mono 44 header bytes and 4 data bytes
    // give 48 - 8 = 40 = 0x28. The byte rate is rate * channels * bytes per sample, so 24-bit
    // stereo has 48000 * 6 = 288000 = 0x00046500, written low byte first. Pcm16 uses the 16-byte
    // fmt chunk; the other two formats use the 40-byte extensible one, which also carries the
    // channel mask and a GUID.
    const Case cases[] = {
        {"16-bit mono", buffer(pcm::ChannelLayout::mono(), 8000, {0.0f, 1.0f}), WavSampleFormat::Pcm16,
         concat({ascii("RIFF"), {0x28, 0, 0, 0}, ascii("WAVE"), ascii("fmt "), {16, 0, 0, 0, 1, 0, 1, 0},
                 {0x40, 0x1F, 0, 0}, {0x80, 0x3E, 0, 0}, {2, 0, 16, 0}, ascii("data"), {4, 0, 0, 0},
                 {0x00, 0x00, 0xFF, 0x7F}})},
        {"24-bit stereo", buffer(pcm::ChannelLayout::stereo(), 48000, {-1.0f, 0.5f}), WavSampleFormat::Pcm24,
         concat({ascii("RIFF"), {0x42, 0, 0, 0}, ascii("WAVE"), ascii("fmt "), {40, 0, 0, 0, 0xFE, 0xFF, 2, 0},
                 {0x80, 0xBB, 0, 0}, {0x00, 0x65, 0x04, 0x00}, {6, 0, 24, 0, 22, 0, 24, 0}, {3, 0, 0, 0}, pcm_guid,
                 ascii("data"), {6, 0, 0, 0}, {0x00, 0x00, 0x80, 0x00, 0x00, 0x40}})},
        // An odd data length gets no pad byte.
        {"24-bit mono, one frame", buffer(pcm::ChannelLayout::mono(), 8000, {0.0f}), WavSampleFormat::Pcm24,
         concat({ascii("RIFF"), {63, 0, 0, 0}, ascii("WAVE"), ascii("fmt "), {40, 0, 0, 0, 0xFE, 0xFF, 1, 0},
                 {0x40, 0x1F, 0, 0}, {0xC0, 0x5D, 0, 0}, {3, 0, 24, 0, 22, 0, 24, 0}, {1, 0, 0, 0}, pcm_guid,
                 ascii("data"), {3, 0, 0, 0}, {0, 0, 0}})},
        // Float data is stored as it is, beyond full scale too.
        {"float mono", buffer(pcm::ChannelLayout::mono(), 44100, {1.5f}), WavSampleFormat::Float32,
         concat({ascii("RIFF"), {0x40, 0, 0, 0}, ascii("WAVE"), ascii("fmt "), {40, 0, 0, 0, 0xFE, 0xFF, 1, 0},
                 {0x44, 0xAC, 0, 0}, {0x10, 0xB1, 0x02, 0x00}, {4, 0, 32, 0, 22, 0, 32, 0}, {1, 0, 0, 0},
                 float_guid, ascii("data"), {4, 0, 0, 0}, {0x00, 0x00, 0xC0, 0x3F}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = wav(c.input, c.format);
        // Must stop here on failure, since the next line dereferences the result.
        ASSERT_TRUE(bytes.has_value()) << bytes.error();
        EXPECT_EQ(*bytes, c.expected);
    }
}

TEST(WavWriter, EmptyBufferGivesAHeaderOnlyFileAndOneProgressCall) {
    struct Case {
        WavSampleFormat format;
        std::size_t length;
        std::uint8_t riff_size;
    };
    // With no data the RIFF size is the header length less 8: 44 - 8 = 36 and 68 - 8 = 60. Both
    // fit in one byte, so looking at the low byte at offset 4 is enough.
    for (const Case c : {Case{WavSampleFormat::Pcm16, 44, 36}, Case{WavSampleFormat::Pcm24, 68, 60},
                         Case{WavSampleFormat::Float32, 68, 60}}) {
        SCOPED_TRACE(static_cast<int>(c.format));
        MemorySink sink;
        RecordingProgress progress;
        ASSERT_TRUE(write_wav(sink, buffer(pcm::ChannelLayout::stereo(), 48000, {}), c.format, NoDither{}, progress));
        ASSERT_EQ(sink.bytes().size(), c.length);
        EXPECT_EQ(sink.bytes()[4], c.riff_size);
        // The opening call with 0 frames also serves as the closing one; an empty buffer doesn't
        // report 0 twice.
        EXPECT_EQ(progress.calls, std::vector<std::uint64_t>{0});
        EXPECT_GE(sink.flushes, 1);
    }
}

TEST(QuantizeSample, KnownValuesWithoutDither) {
    struct Case {
        const char* name;
        float x;
        unsigned bits;
        std::int32_t expected;
    };
    // Samples are scaled by 2^(bits - 1), rounded with ties away from zero, then clamped. So 1.0
    // at 16 bits scales to 32768 and clamps to 32767, while -1.5 / 8388608 at 24 bits scales to
    // -1.5 and becomes -2. NaN has no nearest integer and is defined to give 0.
    const Case cases[] = {
        {"full scale 16", 1.0f, 16, 32767},
        {"negative full scale 16", -1.0f, 16, -32768},
        {"full scale 24", 1.0f, 24, 8388607},
        {"negative full scale 24", -1.0f, 24, -8388608},
        {"half LSB rounds up", 0.5f / 32768.0f, 16, 1},
        {"negative half LSB rounds down", -0.5f / 32768.0f, 16, -1},
        {"just under half LSB", 0.49f / 32768.0f, 16, 0},
        {"half below full scale rounds to it", 32766.5f / 32768.0f, 16, 32767},
        {"half beyond negative full scale", -32767.5f / 32768.0f, 16, -32768},
        {"half LSB at 24 bits", -1.5f / 8388608.0f, 24, -2},
        {"above full scale clamps", 2.0f, 16, 32767},
        {"below full scale clamps", -3.0f, 24, -8388608},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A default state has dither off, and quantising must not turn it on.
        TpdfDitherState off;
        EXPECT_EQ(quantize_sample(c.x, c.bits, off), c.expected);
        EXPECT_FALSE(off.active);
    }
}

// The textbook SplitMix64 generator: state += golden gamma, then the mix.
struct SplitMix64 {
    std::uint64_t state;
    // The state moves before the mixing, so output number n depends only on seed + n * gamma
    // modulo 2^64. That makes the generator a counter, which the state check below relies on.
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
};

TEST(QuantizeSample, DitherIsTwoConsecutiveSplitMix64Draws) {
    // Proves the reference first: a mistyped constant here would otherwise look like a fault in
    // the quantiser.
    SplitMix64 anchor{0};
    ASSERT_EQ(anchor.next(), 0xE220A8397B1DCDAFULL) << "published first output for seed 0";

    // The all-ones seed wraps past 2^64 on the first addition.
    for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0xFFFFFFFFFFFFFFFF}}) {
        SCOPED_TRACE(seed);
        SplitMix64 reference{seed};
        TpdfDitherState state = TpdfDitherState::from(TpdfDither{seed});
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        // The state is a plain function of seed and sample index. The reference advances two draws
        // per sample, and a quantiser that used one or three would drift away from it.
        for (std::uint64_t k = 0; k < 2000; ++k) {
            // Before sample k the state is seed + k steps.
            ASSERT_EQ(state.state, seed + k * kTpdfDitherStep);
            const float x = value(random);
            // The shift keeps the top 53 bits, as many as a double holds exactly, and the factor
            // 2^-53 maps them to [0, 1).
            const double u1 = static_cast<double>(reference.next() >> 11) * 0x1.0p-53;
            const double u2 = static_cast<double>(reference.next() >> 11) * 0x1.0p-53;
            // u1 - u2 lies strictly between -1 and 1 LSB and is added before rounding. With x =
            // 0.5, u1 = 0.75 and u2 = 0.25 the sum is 16384.5, which rounds to 16385. Clamping
            // comes last, as dither can push a sample near full scale out of range.
            const double expected = std::clamp(std::round(static_cast<double>(x) * 32768.0 + (u1 - u2)), -32768.0,
                                               32767.0);
            ASSERT_EQ(quantize_sample(x, 16, state), static_cast<std::int32_t>(expected)) << "sample " << k;
        }
    }
}

TEST(WavWriter, DitherRepeatsPerSeedAndIgnoresStorageOrder) {
    std::vector<float> left, right, interleaved;
    // 5000 frames go past the 4096 between progress calls, so dither has to carry on correctly
    // from one stretch to the next.
    for (int t = 0; t < 5000; ++t) {
        left.push_back(0.3f * std::sin(0.01f * t));
        right.push_back(0.2f * std::cos(0.013f * t));
        interleaved.push_back(left.back());
        interleaved.push_back(right.back());
    }
    std::vector<float> planar = left;
    planar.insert(planar.end(), right.begin(), right.end());
    const auto inter = buffer(pcm::ChannelLayout::stereo(), 48000, interleaved);
    const auto plan = buffer(pcm::ChannelLayout::stereo(), 48000, planar, true);

    for (const WavSampleFormat format : {WavSampleFormat::Pcm16, WavSampleFormat::Pcm24}) {
        SCOPED_TRACE(static_cast<int>(format));
        const auto first = wav(inter, format, TpdfDither{0});
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(wav(inter, format, TpdfDither{0}), first);
        // The first right sample is at index 5000 in planar storage but at index 1 interleaved.
        // Equal files show that the draws follow the output order, not the storage order.
        EXPECT_EQ(wav(plan, format, TpdfDither{0}), first);
        EXPECT_NE(wav(inter, format, TpdfDither{1}), first);
        EXPECT_NE(wav(inter, format, NoDither{}), first);
    }
    EXPECT_EQ(wav(plan, WavSampleFormat::Float32), wav(inter, WavSampleFormat::Float32));
}

TEST(WavWriter, RefusalsWriteNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        pcm::AudioBuffer input;
        WavSampleFormat format;
        Dither dither;
        const char* error;
    };
    // Each case breaks one rule. The NaN is the second sample, so the data has to be scanned
    // before the header goes out. In the last case 600000000 * 2 * 4 = 4800000000 bytes per second
    // doesn't fit in the 32-bit byte rate field.
    const Case cases[] = {
        {"odd stereo", buffer(pcm::ChannelLayout::stereo(), 48000, {0.0f, 0.0f, 0.0f}), WavSampleFormat::Pcm16,
         NoDither{}, "invalid input: PCM needs a sample rate and complete mono or stereo frames"},
        {"no rate", buffer(pcm::ChannelLayout::mono(), 0, {0.0f}), WavSampleFormat::Pcm16, NoDither{},
         "invalid input: PCM needs a sample rate and complete mono or stereo frames"},
        {"three channels", buffer(pcm::ChannelLayout::channels(3), 48000, {0.0f, 0.0f, 0.0f}),
         WavSampleFormat::Pcm24, NoDither{},
         "invalid input: PCM needs a sample rate and complete mono or stereo frames"},
        {"NaN sample", buffer(pcm::ChannelLayout::mono(), 48000, {0.0f, nan}), WavSampleFormat::Float32, NoDither{},
         "invalid input: PCM contains a nonfinite sample"},
        {"float with dither", buffer(pcm::ChannelLayout::mono(), 48000, {0.0f}), WavSampleFormat::Float32,
         TpdfDither{3}, "invalid input: dither is only defined for integer PCM"},
        {"byte rate beyond 32 bits", buffer(pcm::ChannelLayout::stereo(), 600000000, {0.0f, 0.0f}),
         WavSampleFormat::Float32, NoDither{}, "invalid input: PCM payload or rate exceeds RIFF limits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySink sink;
        RecordingProgress progress;
        const auto written = write_wav(sink, c.input, c.format, c.dither, progress);
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().message(), c.error);
        // Refusals come before the first byte and before the opening progress call, so a refused
        // file needs no clean-up in the sink.
        EXPECT_TRUE(sink.bytes().empty());
        EXPECT_TRUE(progress.calls.empty());
    }
}

TEST(WavWriter, RiffPayloadBoundary) {
    struct Case {
        const char* name;
        unsigned channels;
        unsigned bytes_per_sample;
        std::uint64_t frames;
        bool fits;
    };
    // The last mono length holds 2147483583 * 2 = 4294967166 bytes; one more frame makes
    // 4294967168, which is 2^32 - 128, and is refused. The low 32 bits of 2^40 are all zero, so a
    // sample count cut to 32 bits would pass for an empty file.
    const Case cases[] = {
        {"16-bit mono, last length", 1, 2, 2147483583, true},
        {"16-bit mono, one frame more", 1, 2, 2147483584, false},
        {"16-bit stereo, last length", 2, 2, 1073741791, true},
        {"16-bit stereo, one frame more", 2, 2, 1073741792, false},
        {"float mono beyond 32-bit sample counts", 1, 4, std::uint64_t{1} << 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::riff_payload_fits(48000, c.channels, c.bytes_per_sample, c.frames * c.channels), c.fits);
    }
    // With no samples only the byte rate can decide: 536870911 * 8 still fits in 32 bits, and one
    // more hertz doesn't.
    EXPECT_TRUE(detail::riff_payload_fits(536870911, 2, 4, 0)) << "byte rate 2^32 - 8";
    EXPECT_FALSE(detail::riff_payload_fits(536870912, 2, 4, 0)) << "byte rate 2^32";
}

TEST(WavWriter, ProgressEvery4096FramesAndCancellation) {
    const auto b = buffer(pcm::ChannelLayout::mono(), 48000, std::vector<float>(10000, 0.25f));
    {
        MemorySink sink;
        RecordingProgress progress;
        ASSERT_TRUE(write_wav(sink, b, WavSampleFormat::Pcm16, NoDither{}, progress));
        // One call comes before any data, one after each full 4096 frames and one after the
        // remaining 1808.
        EXPECT_EQ(progress.calls, (std::vector<std::uint64_t>{0, 4096, 8192, 10000}));
    }
    // Call 2 stops the write after 4096 frames. Call 4 comes when all 10000 are written, and
    // cancelling there still makes the write fail.
    for (const std::size_t cancel_at : {std::size_t{2}, std::size_t{4}}) {
        SCOPED_TRACE(cancel_at);
        MemorySink sink;
        RecordingProgress progress(cancel_at);
        const auto written = write_wav(sink, b, WavSampleFormat::Pcm16, NoDither{}, progress);
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().message(), "io error: operation interrupted");
        EXPECT_EQ(progress.calls.size(), cancel_at) << "no call after the cancelled answer";
    }
}

TEST(WavWriter, SinkFailureIsAnIoError) {
    MemorySink sink;
    sink.fail_writes = true;
    RecordingProgress progress;
    const auto written =
        write_wav(sink, buffer(pcm::ChannelLayout::mono(), 48000, {0.0f}), WavSampleFormat::Pcm16, NoDither{}, progress);
    ASSERT_FALSE(written.has_value());
    // The sink's own message reaches the caller behind the "io error: " prefix.
    EXPECT_EQ(written.error().message(), "io error: disk full");
}

}  // namespace
}  // namespace codec
