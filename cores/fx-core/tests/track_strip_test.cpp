/*
 * Checks the track strip from its settings to its sound. The first tests cover the limits put on
 * settings, live controls and frequencies; the next ones check that a retune yields the expected
 * coefficients and that a reset clears signal state but not tuning. The last one runs compressor
 * and reverb over a generated signal and compares a hash of the output bits. Comparisons are exact
 * throughout, with no tolerance, so even a rounding change in the tested functions can fail them.
 */
#include "fx/track_strip.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace fx {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each case changes one field of the default settings and compares the whole struct, so a side
// effect on another field fails too. This relies on the defaults passing through normalisation
// unchanged. NaN is never equal to itself, so a NaN left in the result would also fail.
TEST(TrackStripSettings, NormalisationDefaultsAndLimitsEveryField) {
    struct Case {
        const char* name;
        // A pointer to member lets one loop set and check whichever field the case names.
        float TrackStripSettings::*field;
        float input;
        float expected;
    };
    const Case cases[] = {
        {"high-pass at 20 Hz is off", &TrackStripSettings::highpass_hz, 20, 0},
        {"high-pass at 21 Hz is 60", &TrackStripSettings::highpass_hz, 21, 60},
        {"high-pass at 500 Hz is 220", &TrackStripSettings::highpass_hz, 500, 220},
        {"NaN high-pass is off", &TrackStripSettings::highpass_hz, kNaN, 0},
        {"NaN threshold", &TrackStripSettings::compressor_threshold_db, kNaN, -15.5f},
        {"NaN ratio", &TrackStripSettings::compressor_ratio, kNaN, 2.2f},
        {"NaN ceiling", &TrackStripSettings::output_ceiling, kNaN, 0.94f},
        {"NaN width", &TrackStripSettings::width, kNaN, 1.0f},
        {"infinite send", &TrackStripSettings::reverb_send, kInf, 0.16f},
        {"send above 0.6", &TrackStripSettings::reverb_send, 0.9f, 0.6f},
        {"decay below 0.15", &TrackStripSettings::reverb_decay, 0, 0.15f},
        {"damping above 0.95", &TrackStripSettings::reverb_damping, 1, 0.95f},
        {"low shelf -10 dB", &TrackStripSettings::low_shelf_gain_db, -10, -6},
        {"middle 5 dB", &TrackStripSettings::middle_gain_db, 5, 4},
        {"high shelf 7 dB", &TrackStripSettings::high_shelf_gain_db, 7, 6},
        {"saturation -1", &TrackStripSettings::saturation, -1, 0},
        {"width 2", &TrackStripSettings::width, 2, 1.6f},
        {"threshold 0", &TrackStripSettings::compressor_threshold_db, 0, -4},
        {"ratio 1", &TrackStripSettings::compressor_ratio, 1, 1.2f},
        {"makeup -5", &TrackStripSettings::compressor_makeup_db, -5, -3},
        {"ceiling 1", &TrackStripSettings::output_ceiling, 1, 0.99f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackStripSettings s;
        s.*c.field = c.input;
        TrackStripSettings expected;
        expected.*c.field = c.expected;
        EXPECT_EQ(normalize_strip_settings(s), expected);
    }
    // The switches have no range to be limited to and must come back as they were set.
    TrackStripSettings flags;
    flags.flag = true;
    flags.compressor_on = true;
    EXPECT_EQ(normalize_strip_settings(flags), flags);
}

// Non-finite input becomes 0 rather than the nearest limit: an infinite low cut is expected to be
// off, not 260 Hz, while a finite 300 Hz is held at 260.
TEST(TrackStripSettings, LiveControlsAreClamped) {
    struct Case {
        const char* name;
        LiveStripControls input;
        LiveStripControls expected;
    };
    const Case cases[] = {
        {"low cut 19.9 Hz is off", {0, 19.9f, 0.5f}, {0, 0, 0.5f}},
        {"low cut 300 Hz", {0, 300, 0.5f}, {0, 260, 0.5f}},
        {"pan 2", {2, 100, 1}, {1, 100, 1}},
        {"NaN amount and pan", {kNaN, 100, kNaN}, {0, 100, 0}},
        {"infinite low cut", {-0.5f, kInf, 2}, {-0.5f, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clamp_strip_controls(c.input), c.expected);
    }
}

// The upper limit is 0.44 of the rate: 21120 Hz at 48 kHz, but 3520 Hz at 8 kHz, so a 9500 Hz
// request has to come down there. NaN ends at the lower limit of 20 Hz.
TEST(TrackStrip, FrequencyClampFollowsTheRate) {
    EXPECT_EQ(clamp_strip_frequency(10.0f, 48000.0f), 20.0f);
    EXPECT_EQ(clamp_strip_frequency(30000.0f, 48000.0f), 0.44f * 48000.0f);
    EXPECT_EQ(clamp_strip_frequency(kNaN, 48000.0f), 20.0f);
    EXPECT_EQ(clamp_strip_frequency(9500.0f, 8000.0f), 0.44f * 8000.0f);
}

TEST(TrackStrip, RetuningDesignsBandsHighPassReverbAndCompressor) {
    TrackStripSettings s;
    s.low_shelf_gain_db = 3;
    s.middle_gain_db = -2;
    s.high_shelf_gain_db = 9;  // limited to 6
    s.highpass_hz = 100;
    s.reverb_decay = 0.7f;
    s.reverb_damping = 0.2f;
    s.compressor_threshold_db = -20;
    s.compressor_ratio = 3;
    s.compressor_makeup_db = 2;
    // Built with default settings first, so that the values checked below must come from the
    // update and not from construction.
    TrackStrip strip = new_track_strip(48000.0f, {});
    update_track_effect_params(strip, s);

    // The expected values come from the same design functions, called in double and then narrowed
    // to float; designing in float could differ in the last bits and break the exact match.
    EXPECT_EQ(strip.low_shelf, to_float_coefficients(design_low_shelf(85, 3, 0.707, 48000)));
    EXPECT_EQ(strip.middle, to_float_coefficients(design_peak(320, -2, 0.95, 48000)));
    EXPECT_EQ(strip.high_shelf, to_float_coefficients(design_high_shelf(9500, 6, 0.707, 48000)));
    EXPECT_EQ(strip.high_pass, highpass_coefficients(100, 48000, 0.707f));
    EXPECT_EQ(strip.reverb.decay, 0.7f);
    EXPECT_EQ(strip.reverb.damping, 0.2f);
    // Threshold, ratio and makeup are those set above; 14, 110 and 5 appear nowhere in `s`, so the
    // strip supplies them itself.
    EXPECT_EQ(strip.compressor.settings, (CompressorSettings{-20, 3, 14, 110, 5, 2}));
    EXPECT_EQ(strip.settings, normalize_strip_settings(s));

    // Switching the high-pass off keeps its old coefficients for the renderer to skip.
    s.highpass_hz = 0;
    update_track_effect_params(strip, s);
    EXPECT_EQ(strip.high_pass, highpass_coefficients(100, 48000, 0.707f));
    EXPECT_EQ(strip.settings.highpass_hz, 0.0f);
}

// With b0 = 1, b1 = a1 and b2 = a2 the numerator equals the denominator, so the transfer function
// is exactly 1 and the band passes its input through.
TEST(TrackStrip, ZeroGainsRetuneTheBandsToTransparentFilters) {
    const TrackStrip strip = new_track_strip(44100.0f, {});
    for (const BiquadCoefficients32* c : {&strip.low_shelf, &strip.middle, &strip.high_shelf}) {
        EXPECT_EQ(c->b0, 1.0f);
        EXPECT_EQ(c->b1, c->a1);
        EXPECT_EQ(c->b2, c->a2);
    }
}

TEST(TrackStrip, ResetClearsSignalStateAndKeepsTheTuning) {
    TrackStripSettings s;
    // A gain other than the default makes it visible if the reset also fell back to default
    // tuning.
    s.middle_gain_db = 3;
    TrackStrip strip = new_track_strip(48000.0f, s);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    // Drives the middle band, the compressor and the reverb so that each has state to clear. The
    // checks below do not depend on the particular random values, only on the reset.
    for (int n = 0; n < 2000; ++n) {
        const float l = biquad_step(strip.middle, strip.filter_states[1][0], dist(rng));
        const float gain = compressor_step(strip.compressor, l, l);
        process_reverb_sample(strip.reverb, l * gain, l * gain);
    }
    // The loop calls the parts directly and does not touch these running values, so they are moved
    // off their initial state by hand.
    strip.running_gain = 0.3f;
    strip.running_values = {0.5f, 0.25f};
    reset_track_effects(strip);

    // A new strip with the same settings is the reference for what must survive the reset and for
    // the initial running values.
    const TrackStrip fresh = new_track_strip(48000.0f, s);
    EXPECT_EQ(strip.filter_states[1][0].y1, 0.0f);
    EXPECT_EQ(strip.compressor.envelope_db, 0.0f);
    EXPECT_EQ(strip.running_gain, 1.0f);
    EXPECT_EQ(strip.running_values, fresh.running_values);
    EXPECT_EQ(strip.middle, fresh.middle);
    EXPECT_EQ(strip.settings, fresh.settings);
    EXPECT_FALSE(strip.reverb.started);
    EXPECT_EQ(strip.reverb.pre_delay.nonzero, 0u);
}

// The strip's compressor and reverb on a fixed signal: bursts of tone and
// noise at changing levels, a retune half way and a silent tail in which the
// reverb decays towards nothing. The hash of every output bit was taken
// from the processors as first written; later work on them must keep it.
TEST(TrackStrip, CompressorAndReverbReproduceTheirGoldenOutput) {
    TrackStripSettings s;
    s.compressor_on = true;
    s.effects_on = true;
    TrackStrip strip = new_track_strip(48000.0f, s);
    std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a over the output bits
    // Hashing the bit pattern tells apart values that compare equal, such as 0.0 and -0.0. Each
    // step depends on the hash so far, so the order of the mix_in calls is part of the result.
    auto mix_in = [&](float value) {
        hash ^= std::bit_cast<std::uint32_t>(value);
        hash *= 0x100000001b3u;
    };
    std::uint32_t seed = 12345;
    // The shift leaves 24 bits, which a float holds exactly; dividing by 2^23 and subtracting 1
    // maps them to -1 up to just below 1. The seed wraps modulo 2^32, as unsigned arithmetic
    // guarantees.
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    };
    constexpr int kFrames = 3 * 48000;
    for (int n = 0; n < kFrames; ++n) {
        // One second in, the middle of the two seconds that carry sound. The update falls between
        // samples without a reset, so envelope and reverb tail run on into the new tuning.
        if (n == 48000) {
            s.reverb_decay = 0.9f;
            s.reverb_damping = 0.2f;
            s.compressor_threshold_db = -25.0f;
            update_track_effect_params(strip, s);
        }
        const double t = n / 48000.0;
        // Silent from frame 96000 on; before that the level swings between 0 and 0.8.
        const float level = n < 2 * 48000 ? static_cast<float>(0.8 * std::fabs(std::sin(3.0 * t))) : 0.0f;
        const float tone = static_cast<float>(std::sin(2.0 * 3.141592653589793 * 220.0 * t));
        // Left draws its noise before right, one value each per frame, in the silent part as well.
        // Swapping or skipping a draw changes every later sample and so the hash.
        const float left = level * (0.7f * tone + 0.3f * noise());
        const float right = level * (0.5f * tone - 0.5f * noise());
        // One gain comes from both channels and is applied to both, before the reverb.
        const float gain = compressor_step(strip.compressor, left, right);
        const auto [wet_left, wet_right] = process_reverb_sample(strip.reverb, left * gain, right * gain);
        mix_in(gain);
        mix_in(wet_left);
        mix_in(wet_right);
    }
    EXPECT_EQ(hash, 17258235526213690546u);
}

}  // namespace
}  // namespace fx
