/*
 * Checks the three-band harmonic drive against models built here from its crossover, and against
 * second instances of itself. The tests fill an array of values by index, build an instance from
 * it or hand it to configure_harmonic_drive, then push stereo frames through and compare the
 * output or read the instance's state. Since output comes 42 frames late, reference samples are
 * kept in a vector and read back 42 entries behind. Many comparisons are exact, so a change of
 * rounding or of the order of a sum can fail them even if it is inaudible.
 */
#include "fx/distortion/harmonic_drive.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "fx/filters/band_edges.hpp"
#include "studio_test_support.hpp"

namespace fx {
namespace {

// At this rate 48 frames are one millisecond; the frame counts and expected time constants below
// are worked out for it.
constexpr float kRate = 48000.0f;

// Six shared values come first, then five for each band from index 6: band b has its drive at 6 +
// 5b, its curve at +1, its mix at +2 and its protection at +4. So v[7] is the low band's curve,
// v[11] the mid band's drive and v[12] the mid band's curve. The monitor choice is v[5].
HarmonicDriveValues defaults() { return fx_test::catalogue_defaults<21>(GraphNodeKind::HarmonicDrive); }

// Every band's drive mix 0: the bands pass undriven.
HarmonicDriveValues undriven() {
    HarmonicDriveValues v = defaults();
    // Clears v[8], v[13] and v[18].
    for (std::size_t b = 0; b < 3; ++b) v[6 + 5 * b + 2] = 0;
    return v;
}

using fx_test::noise;

TEST(HarmonicDrive, UndrivenBandsSumToTheCrossoverDelayedFortyTwoFrames) {
    const HarmonicDriveValues v = undriven();
    HarmonicDrive d = new_harmonic_drive(kRate, v);
    // The edges pass through clamp_drive_band_edges here too, because the exact comparison below
    // leaves no room for a reference that splits at slightly different frequencies.
    CrossoverSet reference = design_crossover_set(kRate, clamp_drive_band_edges(kRate, v[0], v[1]));
    std::vector<float> expected;
    std::uint32_t seed = 1;
    for (std::size_t n = 0; n < 5000; ++n) {
        const float x = noise(seed);
        const ThreeBands b = split_three_bands(reference, x);
        // Each band is rounded to float first, the three are added in double, and the sum is
        // rounded once more. Adding the unrounded bands could differ in the last bit, which
        // ASSERT_EQ would report.
        expected.push_back(static_cast<float>(double(static_cast<float>(b.low)) + static_cast<float>(b.mid) +
                                              static_cast<float>(b.high)));
        const float y = process_harmonic_drive_frame(d, x, x)[0];
        // Frames 0 to 41 must be exactly zero, and frame 42 must give expected[0].
        ASSERT_EQ(y, n >= 42 ? expected[n - 42] : 0.0f) << "frame " << n;
    }
}

TEST(HarmonicDrive, UndrivenMagnitudeResponseIsFlat) {
    HarmonicDrive d = new_harmonic_drive(kRate, undriven());
    std::vector<double> response;
    // Collects the left impulse response. Its 8192 frames, about 0.17 s, must hold practically the
    // whole tail, since what is cut off would be missing from the sums below.
    for (int n = 0; n < 8192; ++n) response.push_back(process_harmonic_drive_frame(d, n == 0 ? 1.0f : 0.0f, 0.0f)[0]);
    for (double hz : {20.0, 100.0, 180.0, 500.0, 1000.0, 2800.0, 6000.0, 12000.0, 18000.0}) {
        SCOPED_TRACE(hz);
        std::complex<double> sum = 0.0;
        for (std::size_t n = 0; n < response.size(); ++n) {
            // One term of the Fourier sum at this frequency. The delay only turns the phase of the
            // sum, so its magnitude can be compared with 0 dB directly.
            sum += response[n] * std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(n) / kRate);
        }
        EXPECT_NEAR(20.0 * std::log10(std::abs(sum)), 0.0, 0.01);
    }
}

// With nothing driven there is nothing added, so the monitor must give exact zeros rather than a
// small residue from subtracting two nearly equal signals.
TEST(HarmonicDrive, TheAddedHarmonicsMonitorIsSilentWithoutDrive) {
    HarmonicDriveValues v = undriven();
    v[5] = 1;
    v[2] = 1;
    HarmonicDrive d = new_harmonic_drive(kRate, v);
    std::uint32_t seed = 2;
    for (int n = 0; n < 10000; ++n) {
        const auto y = process_harmonic_drive_frame(d, noise(seed), noise(seed));
        ASSERT_EQ(y, (std::array<float, 2>{0, 0})) << "frame " << n;
    }
}

TEST(HarmonicDrive, TheMidMonitorHearsOnlyTheMidBand) {
    HarmonicDriveValues v = defaults();
    v[5] = 3;
    HarmonicDriveValues other = v;  // the low and high bands changed throughout
    // Writes v[6] to v[9] for the low band and v[16] to v[19] for the high band. The mid band's
    // v[11] to v[15] stay the same in both instances.
    for (std::size_t b : {0u, 2u}) {
        other[6 + 5 * b] = 30;
        other[6 + 5 * b + 1] = 1;
        other[6 + 5 * b + 2] = 1;
        other[6 + 5 * b + 3] = -12;
    }
    HarmonicDrive a = new_harmonic_drive(kRate, v);
    HarmonicDrive b = new_harmonic_drive(kRate, other);
    std::uint32_t seed = 3;
    double energy = 0.0;
    for (int n = 0; n < 10000; ++n) {
        const float l = noise(seed), r = noise(seed);
        const auto ya = process_harmonic_drive_frame(a, l, r);
        ASSERT_EQ(ya, process_harmonic_drive_frame(b, l, r)) << "frame " << n;
        energy += double(ya[0]) * ya[0];
    }
    // Two silent outputs would also be equal; the energy shows that the mid band was really heard.
    EXPECT_GT(energy, 1.0);

    // Undriven, the mid monitor is the mid band alone, 42 frames late.
    HarmonicDriveValues plain = undriven();
    plain[5] = 3;
    HarmonicDrive d = new_harmonic_drive(kRate, plain);
    CrossoverSet reference = design_crossover_set(kRate, clamp_drive_band_edges(kRate, plain[0], plain[1]));
    std::vector<float> mids;
    for (std::size_t n = 0; n < 3000; ++n) {
        const float x = noise(seed);
        mids.push_back(static_cast<float>(split_three_bands(reference, x).mid));
        ASSERT_EQ(process_harmonic_drive_frame(d, x, x)[0], n >= 42 ? mids[n - 42] : 0.0f) << "frame " << n;
    }
}

// The weights move exponentially with a time constant of 192 frames, which is 4 ms at 48 kHz.
// After 192 frames the new curve has 1 - 1/e, about 0.632, and the old one the remaining 0.368, so
// the two still add up to 1.
TEST(HarmonicDrive, ACurveChangeCrossfadesOverAboutFourMilliseconds) {
    HarmonicDriveValues v = defaults();
    HarmonicDrive d = new_harmonic_drive(kRate, v);
    EXPECT_EQ(d.bands[0].curve_weights[0].current, 1.0);
    v[7] = 2;
    configure_harmonic_drive(d, v);
    for (int n = 0; n < 192; ++n) {
        process_harmonic_drive_frame(d, 0.1f, 0.1f);
        // The old curve must not reach 0, nor the new one 1, while the fade is running.
        ASSERT_GT(d.bands[0].curve_weights[0].current, 0.0);
        ASSERT_LT(d.bands[0].curve_weights[2].current, 1.0);
    }
    EXPECT_NEAR(d.bands[0].curve_weights[2].current, 1.0 - std::exp(-1.0), 1e-3);
    EXPECT_NEAR(d.bands[0].curve_weights[0].current + d.bands[0].curve_weights[2].current, 1.0, 1e-9);
    // 4800 frames are 25 time constants. A bare exponential would still leave the old curve about
    // 1.4e-11, so the exact 0.0 and 1.0 expected next require the weights to land on their
    // targets.
    for (int n = 0; n < 4800; ++n) process_harmonic_drive_frame(d, 0.1f, 0.1f);
    EXPECT_EQ(d.bands[0].curve_weights[2].current, 1.0);
    EXPECT_EQ(d.bands[0].curve_weights[0].current, 0.0);
}

TEST(HarmonicDrive, ASharpAttackIsMeasuredAsATransient) {
    HarmonicDriveValues v = defaults();
    v[6 + 5 + 4] = 1;  // mid protection
    HarmonicDrive d = new_harmonic_drive(kRate, v);
    float largest = 0.0f;
    for (int n = 0; n < 4800; ++n) {
        // The tone starts after 50 ms of silence. Frame 2400 is exactly 50 periods of 1 kHz, so it
        // starts at a zero crossing, and the first peak of 0.8 follows 12 frames later.
        const float x =
            n >= 2400 ? static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * 1000.0 * n / kRate)) : 0.0f;
        process_harmonic_drive_frame(d, x, x);
        // Takes the largest value over all frames and entries, so the check doesn't depend on the
        // moment at which the measurement peaks.
        for (float t : d.bands[1].transients) largest = std::max(largest, t);
    }
    EXPECT_GT(largest, 0.9f);
}

// Reset has to clear the signal history and also finish running fades, while keeping the
// configured values: the fresh instance is built from the changed v and has no fade to run.
TEST(HarmonicDrive, ResetMatchesAFreshInstance) {
    HarmonicDriveValues v = defaults();
    HarmonicDrive used = new_harmonic_drive(kRate, v);
    std::uint32_t seed = 4;
    for (int n = 0; n < 10007; ++n) process_harmonic_drive_frame(used, noise(seed), noise(seed));
    v[12] = 2;  // a curve crossfade left running
    v[5] = 2;   // and a monitor one
    configure_harmonic_drive(used, v);
    // 50 frames are about a quarter of the curve's time constant, so that fade is only some 23 %
    // done when reset is called.
    for (int n = 0; n < 50; ++n) process_harmonic_drive_frame(used, noise(seed), noise(seed));
    reset_harmonic_drive(used);
    HarmonicDrive fresh = new_harmonic_drive(kRate, v);
    fx_test::expect_same_output(used, fresh, 10000, seed,
                                [](auto& p, float l, float r) { return process_harmonic_drive_frame(p, l, r); });
}

// A decaying recursive state would pass through the subnormal range, where arithmetic can be very
// slow on many processors. The second callback therefore looks at the stored states, which can be
// subnormal while the output looks harmless. After five seconds the left output must be exactly
// zero.
TEST(HarmonicDrive, AnImpulseDecaysWithoutSubnormals) {
    HarmonicDrive d = new_harmonic_drive(kRate, defaults());
    const fx_test::ImpulseTail tail = fx_test::impulse_tail(
        5 * 48000, [&](float l, float r) { return process_harmonic_drive_frame(d, l, r); },
        [&] {
            bool subnormal = false;
            for (const DriveBand& b : d.bands) {
                for (float s : {b.fast, b.slow, b.dc_states[0], b.dc_states[1]})
                    subnormal = subnormal || fx_test::is_subnormal(s);
            }
            for (const StateVariableFilter& f : d.crossovers[0].filters) {
                subnormal = subnormal || fx_test::is_subnormal(f.ic1) || fx_test::is_subnormal(f.ic2);
            }
            return subnormal;
        });
    EXPECT_FALSE(tail.subnormal);
    EXPECT_EQ(tail.last[0], 0.0f);
}

TEST(HarmonicDrive, AllocatesLocksAndCallsNothingWhileRunning) {
    HarmonicDrive d = new_harmonic_drive(kRate, defaults());
    HarmonicDriveValues moving = defaults();
    float sink = 0.0f;
    std::uint32_t seed = 5;
    fx_test::expect_real_time([&] {
        // The first crossover edge and the mid drive change on each frame, the monitor every 20000
        // frames and the low band's curve every 7000, so the 100000 frames visit all five monitor
        // choices and start curve fades again and again.
        for (int n = 0; n < 100000; ++n) {
            moving[0] = 30 + n % 1000;
            moving[5] = (n / 20000) % 5;
            moving[7] = (n / 7000) % 3;
            moving[11] = n % 36;
            configure_harmonic_drive(d, moving);
            const auto y = process_harmonic_drive_frame(d, noise(seed), noise(seed));
            sink += y[0] + y[1];
        }
        reset_harmonic_drive(d);
    });
    // An infinity or NaN in any frame would stay in the running sum, so one check at the end
    // covers the whole run; the sum also puts the outputs to use.
    EXPECT_TRUE(std::isfinite(sink));
}

// Processing in blocks must give the same frames as one call per frame, also across a change of
// values. Block sizes of 1, 2, 37 and 63 keep the block's end from falling on round boundaries,
// and 500 needs more than one pass of the oversampler.
TEST(HarmonicDrive, BlocksGiveTheFramesOfTheFrameByFramePath) {
    struct Case {
        const char* name;
        std::size_t block;
        double curve;  // of every band after the change; a change crossfades
        double monitor;
    };
    const Case cases[] = {
        {"blocks of 64, curve crossfade", 64, 2, 0},
        {"odd blocks, mid monitor", 37, 1, 3},
        {"single frames", 1, 0, 1},
        {"blocks longer than the oversampler's", 500, 2, 2},
        {"pairs of frames, low monitor", 2, 1, 2},
        {"blocks of 63, added harmonics", 63, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HarmonicDriveValues changed = defaults();
        for (std::size_t b = 0; b < 3; ++b) changed[6 + 5 * b + 1] = c.curve;
        changed[6 + 0] = 18.0;  // low band drive
        changed[5] = c.monitor;
        HarmonicDrive frames = new_harmonic_drive(kRate, defaults());
        // A copy, so both paths start from identical state.
        HarmonicDrive blocks = frames;
        fx_test::expect_blocks_match_frames(
            frames, blocks, 9000, c.block, 4000, fx_test::frame_pair(process_harmonic_drive_frame),
            fx_test::frames_block(process_harmonic_drive_frames),
            [&](HarmonicDrive& d) { configure_harmonic_drive(d, changed); });
    }
}

}  // namespace
}  // namespace fx
