/*
 * Checks the run quantiser and the 16-bit packer against simple references. Quantising is compared
 * with quantize_sample called once per sample, packing with bytes worked out from each word by
 * shifts. Both tests switch the scalar kernels on for some passes through force_scalar_kernels and
 * switch them off before asserting, because a failed ASSERT returns from the test and would leave
 * the setting to later tests.
 */
#include "sample_quantizer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "codec/kernel_paths.hpp"

namespace codec {
namespace {

// Values at every rounding and clamping edge, then random ones, in a run whose
// length is no multiple of a vector.
std::vector<float> edge_and_random_values() {
    // 0.5 / 32768 is a rounding tie at 16 bits and -1.5 / 8388608 one at 24 bits. These 16 values
    // come first, so a failing index below 16 points to an edge case.
    std::vector<float> v = {0.0f,
                            -0.0f,
                            1.0f,
                            -1.0f,
                            0.5f / 32768.0f,
                            -0.5f / 32768.0f,
                            32766.5f / 32768.0f,
                            -32767.5f / 32768.0f,
                            -1.5f / 8388608.0f,
                            2.0f,
                            -3.0f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::denorm_min()};
    std::mt19937 random(3);
    // The range goes past full scale so that some random values clamp. The total of 3001 is 375 *
    // 8 + 1, which leaves one sample over for vectors of 4 or 8.
    std::uniform_real_distribution<float> value(-1.1f, 1.1f);
    while (v.size() < 3001) v.push_back(value(random));
    return v;
}

// The run quantiser equals quantize_sample sample by sample on both paths, and
// leaves the dither state where the single-sample calls leave it.
TEST(QuantizeSamples, EveryPathGivesQuantizeSampleBitForBit) {
    struct Case {
        const char* name;
        unsigned bits;
        Dither dither;
        bool scalar;
    };
    // The seed 16 below 2^64 makes the unsigned dither state wrap during the run.
    const Case cases[] = {
        {"16 bits", 16, NoDither{}, false},
        {"24 bits", 24, NoDither{}, false},
        {"16 bits dithered", 16, TpdfDither{0xFFFFFFFFFFFFFFF0ULL}, false},
        {"24 bits dithered", 24, TpdfDither{5}, false},
        {"16 bits dithered, scalar", 16, TpdfDither{5}, true},
    };
    const std::vector<float> x = edge_and_random_values();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TpdfDitherState one = TpdfDitherState::from(c.dither);
        std::vector<std::int32_t> expected;
        for (float v : x) expected.push_back(quantize_sample(v, c.bits, one));

        force_scalar_kernels(c.scalar);
        // Starts again from the seed; going on with the state used for the expected values would
        // draw different dither.
        TpdfDitherState run = TpdfDitherState::from(c.dither);
        std::vector<std::int32_t> got(x.size());
        detail::quantize_samples(x.data(), x.size(), c.bits, run, got.data());
        force_scalar_kernels(false);
        for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "sample " << i << " = " << x[i];
        // Equal end states let a long signal be quantised in several runs without changing its
        // dither.
        EXPECT_EQ(run.state, one.state);
    }
}

TEST(PackS16, LittleEndianWordsOnEveryPath) {
    std::vector<std::int32_t> words;
    // Steps of 97 give 676 words, and 32767 makes 677, an odd count that leaves a remainder for
    // vectors of any even width.
    for (std::int32_t v = -32768; v < 32768; v += 97) words.push_back(v);
    words.push_back(32767);
    for (const bool scalar : {false, true}) {
        SCOPED_TRACE(scalar ? "scalar" : "vector");
        force_scalar_kernels(scalar);
        std::vector<std::byte> bytes(2 * words.size());
        detail::pack_s16(words.data(), words.size(), bytes.data());
        force_scalar_kernels(false);
        for (std::size_t i = 0; i < words.size(); ++i) {
            // The unsigned cast keeps the two's complement bits: -32671 becomes 0x8061, stored as
            // 0x61 then 0x80.
            const auto v = static_cast<std::uint16_t>(words[i]);
            ASSERT_EQ(bytes[2 * i], static_cast<std::byte>(v & 0xFF)) << i;
            ASSERT_EQ(bytes[2 * i + 1], static_cast<std::byte>(v >> 8)) << i;
        }
    }
}

}  // namespace
}  // namespace codec
