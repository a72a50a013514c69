/*
 * Tests a three-band stereo compressor as a chain: the crossovers split each channel, each band is
 * compressed, and the bands are summed again under solo weights and a parallel mix. Configuring
 * recomputes only what a changed value affects, and processing carries filter, detector, envelope
 * and solo state from frame to frame. The tests therefore read both the output and the instance's
 * fields. Exact comparisons cover reset, block processing and the uncompressed path, while sine
 * probes cover the level behaviour.
 */
#include "fx/multiband/multiband_compressor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "filters/sine_response.hpp"
#include "fx/filters/band_edges.hpp"
#include "studio_test_support.hpp"

namespace fx {
namespace {

constexpr float kRate = 48000.0f;

// Five shared values come first: the two edges, the parallel mix, the link and the solo choice.
// Nine values per band follow, so value k of band b sits at 5 + 9 * b + k. Within a band, 0 is the
// threshold, 1 the ratio, 5 the cap and 6 the makeup; the mid band's cap is 5 + 9 + 5 = 19.
MultibandValues defaults() { return fx_test::catalogue_defaults<32>(GraphNodeKind::Multiband); }

double tone(int n, double hz, double amplitude) {
    return amplitude * std::sin(2.0 * std::numbers::pi * hz * n / kRate);
}

// Program that makes every band compress: loud tones in all three bands.
float program(int n) { return float(tone(n, 90, 0.6) + tone(n, 900, 0.5) + tone(n, 7000, 0.4)); }

TEST(MultibandCompressor, UnchangedValuesComputeNothingAgain) {
    const MultibandValues values = defaults();
    MultibandCompressor m = new_multiband_compressor(kRate, values);
    EXPECT_EQ(m.edges, (std::pair{180.0, 2800.0}));
    // The floor gain is the cap as a linear factor: 12 dB gives about 0.251, the lowest gain the
    // band's compression may reach.
    EXPECT_FLOAT_EQ(m.bands[0].floor_gain, std::pow(10.0f, -12.0f / 20.0f));
    m.bands[1].floor_gain = 0.5f;  // markers: recomputing would overwrite them
    m.crossovers[0].filters[0].g = 0.25;
    configure_multiband_compressor(m, values);
    EXPECT_EQ(m.bands[1].floor_gain, 0.5f);
    EXPECT_EQ(m.crossovers[0].filters[0].g, 0.25);
    MultibandValues changed = values;
    changed[5 + 9 + 5] = 6;  // the mid band's cap
    configure_multiband_compressor(m, changed);
    // A cap of 6 dB gives about 0.5012, close to the marker 0.5 but distinct at float precision,
    // so this shows that the band was recomputed.
    EXPECT_FLOAT_EQ(m.bands[1].floor_gain, std::pow(10.0f, -6.0f / 20.0f));
    // The edges did not change, so the crossover marker has to survive a band's update.
    EXPECT_EQ(m.crossovers[0].filters[0].g, 0.25);
}

TEST(MultibandCompressor, AllocatesLocksAndCallsNothingWhileRunning) {
    MultibandCompressor m = new_multiband_compressor(kRate, defaults());
    MultibandValues moving = defaults();
    float sink = 0.0f;
    fx_test::expect_real_time([&] {
        for (int n = 0; n < 100000; ++n) {
            // The low edge moves on every frame, so the crossover update runs under the check as
            // often as the processing does.
            moving[0] = 150 + n % 100;
            moving[4] = (n / 10000) % 4;
            moving[5] = -24 - n % 5;
            configure_multiband_compressor(m, moving);
            const auto out = process_multiband_frame(m, program(n), -program(n + 7));
            sink += out[0] + out[1];
        }
        reset_multiband_compressor(m);
    });
    EXPECT_TRUE(std::isfinite(sink));
}

TEST(MultibandCompressor, ResetMatchesAFreshInstance) {
    MultibandValues soloed = defaults();
    soloed[4] = 3;
    MultibandCompressor used = new_multiband_compressor(kRate, defaults());
    for (int n = 0; n < 6000; ++n) {
        // The solo fades with a 4 ms time constant, or 192 frames. After 50 frames the other bands
        // are down to about 0.77, and 50 more are too few to bring them back to 1 before the
        // reset.
        if (n == 5900) configure_multiband_compressor(used, soloed);
        if (n == 5950) configure_multiband_compressor(used, defaults());  // the solo weights on their way back
        process_multiband_frame(used, program(n), program(n + 100));
    }
    reset_multiband_compressor(used);
    MultibandCompressor fresh = new_multiband_compressor(kRate, defaults());
    for (int n = 0; n < 6000; ++n) {
        // The level drops by 40 dB half way, so the comparison covers the release of the
        // compressors as well as their attack.
        const float x = n < 3000 ? program(n) : 0.01f * program(n);
        const auto a = process_multiband_frame(used, x, -x);
        const auto b = process_multiband_frame(fresh, x, -x);
        // Comparing bytes is stricter than ==, which treats 0.0 and -0.0 as equal.
        ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof a), 0) << "frame " << n;
    }
}

TEST(MultibandCompressor, ImpulseDecaysToExactSilence) {
    MultibandCompressor m = new_multiband_compressor(kRate, defaults());
    bool subnormal = false;
    std::array<float, 2> out{};
    for (int n = 0; n < 10 * 48000 + 1; ++n) {
        const float x = n == 0 ? 1.0f : 0.0f;
        out = process_multiband_frame(m, x, x);
        subnormal = subnormal || fx_test::is_subnormal(out[0]) || fx_test::is_subnormal(out[1]);
        // Filter memories, detector averages and envelopes are examined on every frame, since a
        // state may be subnormal only briefly on its way to zero.
        for (const CrossoverSet& set : m.crossovers) {
            for (const StateVariableFilter& f : set.filters) {
                subnormal = subnormal || fx_test::is_subnormal(f.ic1) || fx_test::is_subnormal(f.ic2);
            }
        }
        for (const MultibandBand& b : m.bands) {
            const StudioCompressor& c = b.compressor;
            for (double s : {c.detector.mean_square_left, c.detector.mean_square_right}) {
                subnormal = subnormal || fx_test::is_subnormal(s);
            }
            for (float s : {c.linked.envelope_db, c.left.envelope_db, c.right.envelope_db}) {
                subnormal = subnormal || fx_test::is_subnormal(s);
            }
        }
    }
    EXPECT_FALSE(subnormal);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
}

TEST(MultibandCompressor, UncappedBandsSumToAFlatResponse) {
    MultibandValues v = defaults();
    for (std::size_t band = 0; band < 3; ++band) {
        // A cap of 0 dB makes the floor gain 1, so however far the tone exceeds the threshold no
        // reduction is applied and only the crossover shapes the result.
        v[5 + band * 9 + 5] = 0;  // cap
        v[5 + band * 9 + 6] = 0;  // makeup
    }
    for (const fx::testing::SineProbe& probe : fx::testing::audio_band_probes()) {
        SCOPED_TRACE(probe.frequency_hz());
        MultibandCompressor m = new_multiband_compressor(kRate, v);
        EXPECT_NEAR(probe.gain_db([&](double x) { return process_multiband_frame(m, float(x), float(x))[0]; }), 0.0,
                    0.01);
    }
}

TEST(MultibandCompressor, ParallelMixZeroSumsTheUncompressedBands) {
    MultibandValues v = defaults();
    v[2] = 0;
    MultibandCompressor m = new_multiband_compressor(kRate, v);
    CrossoverSet reference = design_crossover_set(kRate, {180, 2800});
    for (int n = 0; n < 6000; ++n) {
        const float x = program(n);
        const ThreeBands bands = split_three_bands(reference, x);
        double sum = 0.0;
        // Floating-point addition depends on the order. The exact match below needs low, mid and
        // high added in this sequence in double and rounded to float once at the end.
        for (double b : {bands.low, bands.mid, bands.high}) sum += b;
        ASSERT_EQ(process_multiband_frame(m, x, x)[0], static_cast<float>(sum)) << "frame " << n;
    }
}

TEST(MultibandCompressor, BlocksGiveTheFramesOfTheFrameByFramePath) {
    // Each case gives a block length and pairs of value index and new value. The lengths cover a
    // long block, an odd one and the smallest possible.
    const fx_test::ValueChangeCase cases[] = {
        {"solo on the high band, in blocks longer than a sub-block", 300, {{4, 3}}},
        {"new edges, parallel mix and link, odd blocks", 37, {{0, 400}, {1, 5000}, {2, 0.6}, {3, 0.5}}},
        {"a band's threshold and cap, one frame at a time", 1, {{5 + 9, -40}, {5 + 9 + 5, 18}}},
    };
    for (const fx_test::ValueChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        MultibandCompressor frames = new_multiband_compressor(kRate, defaults());
        // Copying the instance gives both paths an identical starting state, so any difference
        // comes from the way the frames are grouped.
        MultibandCompressor blocks = frames;
        const MultibandValues changed = fx_test::changed_values(defaults(), c);
        fx_test::expect_blocks_match_frames(frames, blocks, 12000, c.block, 3000,
                                            fx_test::frame_pair(process_multiband_frame),
                                            fx_test::frames_block(process_multiband_frames),
                                            [&](MultibandCompressor& m) { configure_multiband_compressor(m, changed); });
        // The weights are compared too, because a small drift in them could vanish when the output
        // is rounded to float.
        for (std::size_t band = 0; band < 3; ++band) {
            EXPECT_EQ(frames.solo_weights[band].current, blocks.solo_weights[band].current);
        }
    }
}

TEST(MultibandCompressor, SoloFadesTheOtherBandsOut) {
    MultibandCompressor m = new_multiband_compressor(kRate, defaults());
    MultibandValues soloed = defaults();
    soloed[4] = 2;
    configure_multiband_compressor(m, soloed);
    for (int n = 0; n < 192; ++n) process_multiband_frame(m, program(n), program(n));  // 4 ms
    // 192 frames are one time constant, so the muted bands should be at 1 / e, about 0.368.
    EXPECT_NEAR(m.solo_weights[0].current, std::exp(-1.0), 1e-3);
    EXPECT_NEAR(m.solo_weights[2].current, std::exp(-1.0), 1e-3);
    // The soloed band's target stays at 1, so its weight must not move at all.
    EXPECT_EQ(m.solo_weights[1].current, 1.0);
    // By frame 4800 the fade has run for 25 time constants, and exp(-25) is about 1.4e-11, well
    // under the limit below.
    for (int n = 192; n < 4800; ++n) process_multiband_frame(m, program(n), program(n));
    EXPECT_LT(m.solo_weights[0].current, 1e-9);
    EXPECT_LT(m.solo_weights[2].current, 1e-9);
}

TEST(MultibandCompressor, ReductionHoldsAtTheCap) {
    MultibandValues v = defaults();
    for (std::size_t band = 0; band < 3; ++band) {
        // At a ratio of 20, a level 40 dB over the threshold asks for 40 * (1 - 1 / 20) = 38 dB of
        // reduction. The 6 dB cap therefore decides the gain.
        v[5 + band * 9] = -60;     // threshold
        v[5 + band * 9 + 1] = 20;  // ratio
        v[5 + band * 9 + 5] = 6;   // cap
    }
    MultibandCompressor m = new_multiband_compressor(kRate, v);
    const fx::testing::SineProbe probe(100);
    EXPECT_NEAR(
        probe.gain_db([&](double x) { return process_multiband_frame(m, float(0.5 * x), float(0.5 * x))[0] / 0.5; }),
        -6.0, 0.05);
}

TEST(MultibandCompressor, LowCrossoverIsPulledBelowTheHighOne) {
    MultibandValues v = defaults();
    v[0] = 6000;
    v[1] = 2000;
    MultibandCompressor m = new_multiband_compressor(kRate, v);
    EXPECT_EQ(m.edges, clamp_drive_band_edges(kRate, 6000, 2000));
    EXPECT_LT(m.edges.first, m.edges.second);
    // When the edges cross, the high one is kept as given and the low one gives way.
    EXPECT_EQ(m.edges.second, 2000.0);
    configure_multiband_compressor(m, defaults());
    EXPECT_EQ(m.edges, (std::pair{180.0, 2800.0}));
    // The second crossover set is checked as well, so an update that reached only the first would
    // be noticed. Filter 0 sits at the low edge and filter 4 at the high one.
    EXPECT_EQ(m.crossovers[1].filters[0].cutoff, 180.0);
    EXPECT_EQ(m.crossovers[1].filters[4].cutoff, 2800.0);
}

}  // namespace
}  // namespace fx
