/*
 * Pins the limits and exact results of the filter designs, the ring-buffer reads, the
 * pitch-shifting voice and the cascade runner. The design functions turn a frequency, rate and Q
 * into a Section, which the run functions apply to samples while a SectionState carries the
 * history. Limits are tested by comparing an out-of-range design with the same function called at
 * the limit, so exact equality is fair. The voice tests step one sample at a time, because its
 * output depends on the ring it has filled so far.
 */
#include "rack/service/modules/filter_primitives.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

#include "rack/domain/rack/contract_failure.hpp"
#include "rack/service/modules/shifter_voice.hpp"
#include "service/modules/processor_harness.hpp"

namespace rack {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The corner frequency is held at 0.499 of the rate, just under Nyquist: 0.499 x 48000 = 23952. A
// NaN frequency yields a default Section instead of NaN coefficients, which would stay in the
// filter's history.
TEST(Designs, HighAndLowPassKeepTheirLimits) {
    EXPECT_EQ(fx::highpass_coefficients(30000.0f, 48000.0f, 0.707f),
              fx::highpass_coefficients(23952.0f, 48000.0f, 0.707f));
    EXPECT_EQ(lowpass_coefficients(30000.0f, 48000.0f, 0.707f), lowpass_coefficients(23952.0f, 48000.0f, 0.707f));
    EXPECT_EQ(lowpass_coefficients(kNaN, 48000.0f, 0.707f), Section{});
    EXPECT_EQ(fx::highpass_coefficients(kNaN, 48000.0f, 0.707f), Section{});
    // A low-pass passes DC at unity gain.
    const Section lp = lowpass_coefficients(1000.0f, 48000.0f, 0.707f);
    // At DC every delay term equals 1, so the response reduces to the sum of the b's over one plus
    // the sum of the a's.
    EXPECT_NEAR((lp.b0 + lp.b1 + lp.b2) / (1.0f + lp.a1 + lp.a2), 1.0f, 1e-4f);
}

// The band-pass has tighter limits than the other two designs, 0.45 of the rate at the top: 0.45 x
// 48000 = 21600. The rate and Q have floors of their own.
TEST(Designs, BandPassLimits) {
    struct Case {
        const char* what;
        float f, rate, q;
        float f_used, rate_used, q_used;
    };
    const Case cases[] = {
        {"Q 0 designs with 0.1", 1000.0f, 48000.0f, 0.0f, 1000.0f, 48000.0f, 0.1f},
        {"frequency limited to 0.45 rate", 30000.0f, 48000.0f, 1.0f, 21600.0f, 48000.0f, 1.0f},
        {"frequency floored at 20", 1.0f, 48000.0f, 1.0f, 20.0f, 48000.0f, 1.0f},
        {"rate floored at 8000", 1000.0f, 100.0f, 1.0f, 1000.0f, 8000.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bandpass_coefficients(c.f, c.rate, c.q), bandpass_coefficients(c.f_used, c.rate_used, c.q_used));
    }
    const Section bp = bandpass_coefficients(2000.0f, 48000.0f, 2.0f);
    // 0 dB at the centre.
    const double w = 2.0 * std::numbers::pi * 2000.0 / 48000.0;
    // z1 is a delay of one sample at the centre frequency; squaring it gives the two-sample terms.
    // The sum is done in double so that its rounding stays well below the tolerance.
    const std::complex<double> z1 = std::polar(1.0, -w);
    const double b0 = bp.b0, b1 = bp.b1, b2 = bp.b2, a1 = bp.a1, a2 = bp.a2;
    const std::complex<double> h = (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
    EXPECT_NEAR(std::abs(h), 1.0, 1e-4);
    EXPECT_EQ(bandpass_coefficients(kNaN, 48000.0f, 1.0f), Section{});
}

// A decaying recursive filter would otherwise drift into subnormal floats, which many processors
// handle slowly. One impulse followed by silence lets the history die away, and it must end at
// exact zero.
TEST(Sections, HistoriesThatTurnSubnormalAreStoredAsZero) {
    const Section lp = lowpass_coefficients(100.0f, 48000.0f, 0.707f);
    SectionState s{};
    run_section(lp, s, 1.0f);
    // The bound of 200000 samples ends the loop if the history never reaches zero; the checks
    // after it then fail.
    for (int i = 0; i < 200000 && (s.y1 != 0.0f || s.y2 != 0.0f); ++i) {
        const float y = run_section(lp, s, 0.0f);
        ASSERT_FALSE(std::fpclassify(y) == FP_SUBNORMAL);
    }
    EXPECT_EQ(s.y1, 0.0f);
    EXPECT_EQ(s.y2, 0.0f);
}

TEST(RingReads, LinearClampsAndInterpolates) {
    const std::vector<float> ring = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
    // Newest sample at index 7; one sample back is 6.
    struct Case {
        float ms;
        float expected;
    };
    // At 1000 Hz one millisecond is one sample, so 1.5 ms lies halfway between 6 and 5. The delay
    // is limited to between 1 and 6 samples: 0 ms reads one back, and 100 ms reads index 7 - 6 =
    // 1.
    const Case cases[] = {{1.0f, 6.0f}, {1.5f, 5.5f}, {100.0f, 1.0f}, {0.0f, 6.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_FLOAT_EQ(read_ring_linear(ring, 7, c.ms, 1000.0f), c.expected);
    }
    // Two samples are too few for this read, which is reported as a broken contract.
    EXPECT_THROW((void)read_ring_linear(std::vector<float>{0.0f, 1.0f}, 0, 1.0f, 1000.0f), ContractFailure);
}

// Each slot holds its own index, so a result tells directly which position was read: 3.25 back
// from 10 is 6.75.
TEST(RingReads, CubicIsExactOnIntegersAndOnALine) {
    std::vector<float> ring(16);
    for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<float>(i);
    EXPECT_EQ(read_ring_cubic(ring, 10, 3.0f), 7.0f);
    EXPECT_FLOAT_EQ(read_ring_cubic(ring, 10, 3.25f), 6.75f);
    // Limited to len - 4 = 12 samples back, and at least 1.
    EXPECT_EQ(read_ring_cubic(ring, 15, 40.0f), 3.0f);
    EXPECT_EQ(read_ring_cubic(ring, 15, 0.0f), 14.0f);
}

TEST(ShifterVoiceSizes, WindowAndRingFollowTheRateAndTime) {
    struct Case {
        float rate, ms;
        float window;
        std::size_t ring;
    };
    // The window is rate times time, 48 x 26 = 1248, held between 128 and 3072 samples; 60 ms at
    // 96000 Hz would be 5760. The ring is a power of two larger than the window, which is why a
    // window of 128 gets 256.
    const Case cases[] = {{48000.0f, 26.0f, 1248.0f, 2048},
                          {8000.0f, 26.0f, 208.0f, 256},
                          {96000.0f, 60.0f, 3072.0f, 4096},
                          {4000.0f, 5.0f, 128.0f, 256}};  // 12 ms at 8000 Hz is 96, raised to 128
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz " << c.ms << " ms");
        const ShifterVoice voice(c.rate, c.ms);
        EXPECT_EQ(voice.window(), c.window);
        EXPECT_EQ(voice.ring_size(), c.ring);
    }
}

// Half of 1248 is 624, plus two makes 626. At ratio 1 the phase rests at 0.5, so the read stays on
// a whole sample and the input returns exactly, after 626 zeros.
TEST(ShifterVoiceSignal, RatioOneIsAPureDelayOfHalfAWindowPlusTwo) {
    ShifterVoice voice(48000.0f, 26.0f);
    const std::vector<float> input = testing::noise(4000);
    std::vector<float> out;
    for (const float x : input) out.push_back(voice.step(x));
    for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_EQ(out[i], i < 626 ? 0.0f : input[i - 626]) << i;
    }
    EXPECT_EQ(voice.phase(), 0.5f);
}

TEST(ShifterVoiceSignal, ASeventhRatioTurnsASineUpSevenSemitones) {
    ShifterVoice voice(48000.0f, 26.0f);
    voice.set_ratio(std::pow(2.0f, 7.0f / 12.0f));
    // Six periods fill the 1248-sample window, so a tap's jump of one window
    // keeps the sine's phase; other frequencies drift by the jump's fraction
    // of a period at every crossfade.
    const double in_hz = 6.0 * 48000.0 / 1248.0;
    const std::vector<float> input = testing::sine(24000, in_hz, 48000.0);
    std::vector<float> out;
    for (const float x : input) out.push_back(voice.step(x));
    const double hz = testing::strongest_hz(out, 4800, 48000.0, 320.0, 370.0, 0.1);
    EXPECT_NEAR(testing::cents(hz, in_hz), 700.0, 3.0);
}

// The ratio is not set again after reset, so equality with the fresh voice also shows that reset
// keeps it. A different noise follows, and old ring content would show as a mismatch.
TEST(ShifterVoiceSignal, ResetReturnsToTheFreshVoice) {
    ShifterVoice used(44100.0f, 30.0f);
    used.set_ratio(1.3f);
    for (const float x : testing::noise(3000)) used.step(x);
    used.reset();
    ShifterVoice fresh(44100.0f, 30.0f);
    fresh.set_ratio(1.3f);
    for (const float x : testing::noise(2000, 5)) ASSERT_EQ(used.step(x), fresh.step(x));
}

TEST(ShifterVoiceSignal, StoredInputIsLimited) {
    struct Case {
        float in;
        float stored;
    };
    // Finite input is held to the range -2 to 2, but infinity becomes 0 rather than 2, as does
    // NaN. 1e-40 is subnormal and is flushed, which keeps such values out of the ring.
    const Case cases[] = {{0.25f, 0.25f}, {5.0f, 2.0f},  {-7.0f, -2.0f}, {std::numeric_limits<float>::infinity(), 0.0f},
                          {kNaN, 0.0f},   {1e-40f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        ShifterVoice voice(48000.0f, 26.0f);
        // -1 matches none of the expected values, so a dry output left unwritten cannot pass.
        float dry = -1.0f;
        voice.step(c.in);
        voice.step_with_dry(0.0f, 1.0f, dry);
        EXPECT_EQ(dry, c.stored);
    }
}

TEST(SectionCascade, RunsTheSectionsSideBySideWithThePlainLoopsBits) {
    // Low corners (whose float states run far from their inputs), bells,
    // shelves; input so small that products and states are subnormal, then
    // loud, then silence in which the tails decay, and a NaN.
    const Section designs[] = {fx::highpass_coefficients(25.0f, 48000.0f, 0.707f),
                               peaking_coefficients(180.0f, 9.0f, 48000.0f, 0.7f),
                               peaking_coefficients(380.0f, -12.0f, 48000.0f, 1.6f),
                               low_shelf_coefficients(90.0f, 6.0f, 48000.0f, 0.7071f),
                               peaking_coefficients(3200.0f, 4.0f, 48000.0f, 1.25f),
                               high_shelf_coefficients(11000.0f, -5.0f, 48000.0f, 0.7071f),
                               lowpass_coefficients(9000.0f, 48000.0f, 0.707f),
                               bandpass_coefficients(2500.0f, 48000.0f, 3.0f),
                               lowpass_coefficients(20000.0f, 48000.0f, 0.707f)};
    std::vector<float> input(30000);
    std::uint32_t seed = 165;
    for (std::size_t n = 0; n < input.size(); ++n) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly; dividing by 2^23 and subtracting 1 gives noise from
        // -1 up to just below 1.
        const float noise = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        input[n] = n < 3000 ? noise * 1e-38f : n < 6000 ? noise : 0.0f;
    }
    // The NaN comes after 23000 silent samples, late enough not to hide the decay.
    input[29000] = kNaN;
    struct Case {
        std::size_t sections;
        std::size_t block;
    };
    // Each count from 1 to 9 takes that many designs from the front of the list. Some blocks are
    // shorter than the cascade, such as 2 samples for five sections, and 37 does not divide 30000,
    // so the last block is short.
    const Case cases[] = {{1, 64}, {2, 1}, {3, 64}, {4, 37}, {5, 2}, {6, 512}, {7, 5}, {8, 1000}, {9, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sections << " sections in blocks of " << c.block);
        const std::span<const Section> sections(designs, c.sections);
        std::vector<SectionState> plain(c.sections), side_by_side(c.sections);
        std::vector<float> expected = input, got = input;
        // The reference runs the whole buffer in one call while the other side runs in blocks, so
        // a history lost between blocks would show up too.
        run_sections_scalar(sections, plain, expected);
        for (std::size_t at = 0; at < got.size(); at += c.block) {
            run_sections(sections, side_by_side, std::span(got).subspan(at, std::min(c.block, got.size() - at)));
        }
        for (std::size_t n = 0; n < got.size(); ++n) {
            // Bits are compared because a NaN never equals itself and -0 equals 0 as floats.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[n]), std::bit_cast<std::uint32_t>(expected[n]))
                << "sample " << n;
        }
        for (std::size_t i = 0; i < c.sections; ++i) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(side_by_side[i].y1), std::bit_cast<std::uint32_t>(plain[i].y1));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(side_by_side[i].x2), std::bit_cast<std::uint32_t>(plain[i].x2));
        }
    }
}

}  // namespace
}  // namespace rack
