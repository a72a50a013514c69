/*
 * Tests convert_to_float, which turns integer, float and double PCM into interleaved floats with
 * full scale at 1.0. The input reaches it as a view holding format, planar flag, plane pointers,
 * frame count and channel count. Fixed values pin the scaling and the channel order; then
 * pseudorandom data is converted twice, the second time with the scalar kernels forced, and both
 * outputs must agree bit for bit. The forcing switch outlives a single call, so it is put back
 * before the results are compared.
 */
#include "sample_conversion.hpp"

#include <gtest/gtest.h>

#include "codec/kernel_paths.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace codec::detail {
namespace {

// Copies the object representation of the values, so multi-byte samples come out in the host's
// byte order.
template <class T>
std::vector<std::uint8_t> bytes_of(std::initializer_list<T> values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

// Integers are divided by half their range, u8 after subtracting 128: 255 gives 127/128, and 2^61
// as s64 gives 2^61 / 2^63 = 0.25. INT32_MAX is closer to 1.0 than a float can show, so its
// expected value rounds to 1.0f.
TEST(SampleConversion, KnownValuesOfEveryFormat) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct Case {
        const char* name;
        SampleFormat format;
        std::vector<std::uint8_t> bytes;
        std::vector<float> expected;
    } cases[] = {
        {"u8", SampleFormat::U8, {0, 128, 255}, {-1.0f, 0.0f, 127.0f / 128.0f}},
        {"s16", SampleFormat::S16, bytes_of<std::int16_t>({-32768, 0, 16384, 32767}), {-1.0f, 0.0f, 0.5f, 32767.0f / 32768.0f}},
        {"s32", SampleFormat::S32, bytes_of<std::int32_t>({INT32_MIN, 1 << 30, INT32_MAX}),
         {-1.0f, 0.5f, static_cast<float>(2147483647.0 / 2147483648.0)}},
        {"s64", SampleFormat::S64, bytes_of<std::int64_t>({INT64_MIN, std::int64_t{1} << 61}), {-1.0f, 0.25f}},
        {"f32 passes non-finite values", SampleFormat::F32, bytes_of<float>({0.25f, -inf, 3.0f}), {0.25f, -inf, 3.0f}},
        {"f64 narrowed", SampleFormat::F64, bytes_of<double>({0.1, -2.0}), {static_cast<float>(0.1), -2.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint8_t* planes[] = {c.bytes.data()};
        std::vector<float> out(c.expected.size());
        convert_to_float({c.format, false, planes, c.expected.size(), 1}, out.data());
        EXPECT_EQ(out, c.expected);
    }
    // NaN is unequal to itself, so it can't go in the table above, whose vectors are compared with
    // ==.
    const std::vector<std::uint8_t> nan = bytes_of<float>({std::numeric_limits<float>::quiet_NaN()});
    const std::uint8_t* planes[] = {nan.data()};
    float out = 0;
    convert_to_float({SampleFormat::F32, false, planes, 1, 1}, &out);
    EXPECT_TRUE(std::isnan(out));
}

TEST(SampleConversion, PlanarInputIsInterleaved) {
    // Each output frame takes one value from each plane: first 16384 / 32768 = 0.5 from the left,
    // then -1.0 from the right.
    const auto left = bytes_of<std::int16_t>({1 << 14, -(1 << 14), 0});
    const auto right = bytes_of<std::int16_t>({-32768, 1 << 13, 1 << 12});
    const std::uint8_t* planes[] = {left.data(), right.data()};
    std::vector<float> out(6);
    convert_to_float({SampleFormat::S16, true, planes, 3, 2}, out.data());
    EXPECT_EQ(out, (std::vector<float>{0.5f, -1.0f, -0.5f, 0.25f, 0.0f, 0.125f}));
}

// The vector paths give the scalar conversion's bits for every layout they
// take on, including runs that are no whole number of vectors.
TEST(SampleConversion, VectorPathsGiveTheScalarBits) {
    struct Case {
        const char* name;
        SampleFormat format;
        bool planar;
        std::size_t channels;
        std::size_t frames;
    };
    // 37 stereo frames are 74 values, which leaves two over with vectors of 4 or 8. Each plane
    // needs at least two samples, because the first two are overwritten below.
    const Case cases[] = {
        {"s16 interleaved stereo", SampleFormat::S16, false, 2, 37},
        {"s16 planar stereo", SampleFormat::S16, true, 2, 41},
        {"s16 planar mono", SampleFormat::S16, true, 1, 9},
        {"s16 planar three channels", SampleFormat::S16, true, 3, 17},
        {"s32 interleaved three channels", SampleFormat::S32, false, 3, 23},
        {"s32 planar stereo", SampleFormat::S32, true, 2, 40},
        {"f32 planar stereo", SampleFormat::F32, true, 2, 35},
    };
    std::mt19937 random(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds for the three formats listed above; a U8 or F64 case would need its own width.
        const std::size_t width = c.format == SampleFormat::S16 ? 2 : 4;
        // Random bytes make every float kind: normal, subnormal, infinite and NaN.
        const std::size_t per_plane = c.planar ? c.frames : c.frames * c.channels;
        std::vector<std::vector<std::uint8_t>> planes(c.planar ? c.channels : 1);
        std::vector<const std::uint8_t*> pointers;
        for (auto& plane : planes) {
            plane.resize(per_plane * width);
            for (auto& b : plane) b = static_cast<std::uint8_t>(random());
            // The extremes of both widths.
            std::memset(plane.data(), 0x80, width);
            std::memset(plane.data() + width, 0x7F, width);
            plane[2 * width - 1] = 0x7F;
            pointers.push_back(plane.data());
        }
        const SampleView view{c.format, c.planar, pointers.data(), c.frames, c.channels};
        std::vector<float> fast(c.frames * c.channels), scalar(c.frames * c.channels);
        convert_to_float(view, fast.data());
        force_scalar_kernels(true);
        convert_to_float(view, scalar.data());
        force_scalar_kernels(false);
        // Compares bits, as float equality would reject matching NaNs and accept 0.0 for -0.0.
        EXPECT_EQ(std::memcmp(fast.data(), scalar.data(), fast.size() * sizeof(float)), 0);
    }
}

}  // namespace
}  // namespace codec::detail
