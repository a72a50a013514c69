/*
 * Checks how float samples become each of ten device sample formats. One test feeds constants
 * straight to the output callback and compares the first sample's bits with a table of full-scale,
 * minimum and silence values. The other sends a ramp through the null host and compares the
 * captured bytes with reference_sample, a separate statement of the conversion rule. Both compare
 * bit patterns through bits_of, so one 64-bit type serves integers and floats alike.
 */
#include "audio_device/callback/output_callback.hpp"
#include "audio_device/device/output_device.hpp"
#include "audio_device/hosts/null_output_host.hpp"

#include "device/fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace audio_device {
namespace {

using testing::ConstantRenderer;
using F = OutputSampleFormat;

// The bits a device sample holds, zero-extended.
template <OutputSample T>
std::uint64_t bits_of(T sample) {
    std::uint64_t bits = 0;
    // Copies the bytes instead of casting: a cast would sign-extend the int8_t -128 to
    // 0xFFFFFFFFFFFFFF80, while this gives 0x80 on a little-endian machine.
    std::memcpy(&bits, &sample, sizeof(T));
    return bits;
}

// The first sample written for a renderer that gives `value` on both sides of
// a stereo device.
template <OutputSample T>
std::uint64_t written(float value) {
    auto state = new_output_callback_state(ConstantRenderer{value, value}, 2, 48000, 16, false);
    // 16 frames of 2 channels.
    std::vector<T> buffer(32);
    output_data_callback(std::span<T>(buffer), state, std::nullopt, 48000);
    return bits_of(buffer[0]);
}

template <OutputSample T>
std::uint64_t silence_bits() {
    return bits_of(silence_value<T>());
}

std::uint64_t float_bits(float x) { return bits_of(x); }
std::uint64_t double_bits(double x) { return bits_of(x); }

struct FormatCase {
    const char* name;
    F format;
    // Plain function pointers hide the sample type, so one table and one loop can drive all the
    // template instances.
    std::uint64_t (*write)(float);
    std::uint64_t (*silence)();
    // Also the expected result for 1.0, which is one step too large for a signed integer: 1.0 *
    // 128 = 128 is held at 127 in i8.
    std::uint64_t full;         // 1.5
    std::uint64_t minimum;      // -1.0
    std::uint64_t silence_bits;
};

// Signed and float formats are silent at 0, unsigned ones at half their range, which is why u8 has
// minimum 0 and silence 128.
const FormatCase kFormats[] = {
    {"i8", F::I8, written<std::int8_t>, silence_bits<std::int8_t>, 127, 0x80, 0},
    {"i16", F::I16, written<std::int16_t>, silence_bits<std::int16_t>, 32767, 0x8000, 0},
    {"i32", F::I32, written<std::int32_t>, silence_bits<std::int32_t>, 2147483647, 0x80000000, 0},
    {"i64", F::I64, written<std::int64_t>, silence_bits<std::int64_t>, 9223372036854775807u, 0x8000000000000000, 0},
    {"u8", F::U8, written<std::uint8_t>, silence_bits<std::uint8_t>, 255, 0, 128},
    {"u16", F::U16, written<std::uint16_t>, silence_bits<std::uint16_t>, 65535, 0, 32768},
    {"u32", F::U32, written<std::uint32_t>, silence_bits<std::uint32_t>, 4294967295u, 0, 0x80000000},
    {"u64", F::U64, written<std::uint64_t>, silence_bits<std::uint64_t>, 18446744073709551615u, 0,
     0x8000000000000000},
    {"f32", F::F32, written<float>, silence_bits<float>, float_bits(1.0f), float_bits(-1.0f), 0},
    {"f64", F::F64, written<double>, silence_bits<double>, double_bits(1.0), double_bits(-1.0), 0},
};

TEST(SampleFormats, FullScaleMinimumAndSilence) {
    const float infinity = std::numeric_limits<float>::infinity();
    for (const auto& c : kFormats) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.silence(), c.silence_bits);
        EXPECT_EQ(c.write(1.5f), c.full);
        EXPECT_EQ(c.write(1.0f), c.full);
        EXPECT_EQ(c.write(-1.0f), c.minimum);
        EXPECT_EQ(c.write(0.0f), c.silence_bits);
        // Values that are not finite become silence, unlike 1.5, which is held at full scale.
        EXPECT_EQ(c.write(std::numeric_limits<float>::quiet_NaN()), c.silence_bits);
        EXPECT_EQ(c.write(infinity), c.silence_bits);
        EXPECT_EQ(c.write(-infinity), c.silence_bits);
    }
    // The largest product below 2^31 in 32-bit float.
    EXPECT_EQ(written<std::int32_t>(1.0f - std::ldexp(1.0f, -24)), 2147483520u);
    // The unsigned sample is the signed one plus 2^31. The input times 2^31 is 2^31 - 128 =
    // 2147483520, and the sum, 4294967168, still fits in 32 bits.
    EXPECT_EQ(written<std::uint32_t>(1.0f - std::ldexp(1.0f, -24)), 2147483520u + 0x80000000u);
    // Truncation toward zero on both sides.
    EXPECT_EQ(written<std::int8_t>(0.999f), 127u);
    // The product is -1.5, which truncates to -1; rounding down would give -2.
    EXPECT_EQ(written<std::int16_t>(-0.5f / 32768.0f * 3.0f), bits_of(std::int16_t{-1}));
}

// The sample for `x` from its definition: the 32-bit float product truncated
// toward zero within the type, with unsigned types offset by half their range.
template <OutputSample T>
T reference_sample(float x) {
    // Float formats take the value unscaled and unclamped, which suits the ramp because it stays
    // within -1 to 1.
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(x);
    } else {
        constexpr int bits = sizeof(T) * 8;
        // Long double is used because half - 1 for the 64-bit types needs 63 significant bits,
        // more than a double's 53.
        const long double half = std::ldexp(1.0L, bits - 1);
        // The product is taken in 32-bit float on purpose, so that it rounds as the definition
        // says; widening x first could change the low bits.
        const float product = x * static_cast<float>(half);
        long double value = std::trunc(static_cast<long double>(product));
        value = std::clamp(value, -half, half - 1);
        // For u8, -0.5 gives -64 and then -64 + 128 = 64.
        if constexpr (std::is_unsigned_v<T>) return static_cast<T>(value + half);
        else return static_cast<T>(value);
    }
}

template <OutputSample T>
void expect_ramp_through_null_host(F format) {
    NullHostConfig config;
    config.devices[0].default_format = OutputFormat{2, 48000, std::nullopt, format};
    // 700 samples are 350 stereo frames against blocks of 256, so blocks and device buffers end at
    // different frames and leftovers must carry over.
    config.devices[0].callback_samples = 700;  // device buffers unrelated to the blocks
    NullOutputHost host(config);
    // More than the ramp's 2001 steps, so both channels pass through -1, 0 and 1.
    constexpr std::uint64_t kFrames = 3000;
    auto cell = testing::make_cell(testing::RampRenderer{}, 2, 48000, 256);
    auto stream = open_output_stream(host, OutputDeviceId{0}, *config.devices[0].default_format, 256, cell,
                                     std::make_shared<OutputStreamStatus>());
    ASSERT_TRUE(stream.has_value()) << stream.error().message();
    ASSERT_TRUE(start_output_stream(**stream).has_value());
    ASSERT_TRUE(host.run_frames(kFrames));
    stream->reset();

    const auto captured = host.captured();
    ASSERT_GE(captured.size(), kFrames * 2 * sizeof(T));
    std::vector<T> samples(captured.size() / sizeof(T));
    std::memcpy(samples.data(), captured.data(), samples.size() * sizeof(T));
    for (std::uint64_t frame = 0; frame < kFrames; ++frame) {
        const float value = testing::ramp_value(frame);
        // Comparing bits also tells -0.0 from 0.0, which matters for the float formats where the
        // ramp crosses zero.
        ASSERT_EQ(bits_of(samples[2 * frame]), bits_of(reference_sample<T>(value))) << "left, frame " << frame;
        ASSERT_EQ(bits_of(samples[2 * frame + 1]), bits_of(reference_sample<T>(-value))) << "right, frame " << frame;
    }
}

TEST(SampleFormats, RampThroughTheNullHostEqualsTheDefinition) {
    const struct Case {
        const char* name;
        void (*run)();
    } cases[] = {
        {"i8", [] { expect_ramp_through_null_host<std::int8_t>(F::I8); }},
        {"i16", [] { expect_ramp_through_null_host<std::int16_t>(F::I16); }},
        {"i32", [] { expect_ramp_through_null_host<std::int32_t>(F::I32); }},
        {"i64", [] { expect_ramp_through_null_host<std::int64_t>(F::I64); }},
        {"u8", [] { expect_ramp_through_null_host<std::uint8_t>(F::U8); }},
        {"u16", [] { expect_ramp_through_null_host<std::uint16_t>(F::U16); }},
        {"u32", [] { expect_ramp_through_null_host<std::uint32_t>(F::U32); }},
        {"u64", [] { expect_ramp_through_null_host<std::uint64_t>(F::U64); }},
        {"f32", [] { expect_ramp_through_null_host<float>(F::F32); }},
        {"f64", [] { expect_ramp_through_null_host<double>(F::F64); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed ASSERT returns only from the helper, so the remaining formats still run.
        c.run();
    }
}

}  // namespace
}  // namespace audio_device
