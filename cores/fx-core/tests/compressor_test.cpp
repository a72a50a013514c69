/*
 * Checks the compressor from its settings up to the gain it applies, along with the texts of the
 * settings error. Settings take two routes: validation rejects a bad value and names it, while
 * building or retuning a compressor limits or replaces the value. The signal tests build a
 * Compressor for 48000 Hz, feed it constant levels frame by frame, then read the returned linear
 * factor or the envelope in dB. That state moves with each step, so comparisons start from new or
 * copied objects.
 */
#include "fx/compressor.hpp"
#include "fx/track_effects_error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace fx {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(TrackEffectsError, EverySettingHasItsText) {
    struct Case {
        TrackEffectsSetting setting;
        const char* text;
    };
    const Case cases[] = {
        {TrackEffectsSetting::CompressorThreshold, "invalid track effects setting: compressor threshold"},
        {TrackEffectsSetting::CompressorRatio, "invalid track effects setting: compressor ratio"},
        {TrackEffectsSetting::CompressorAttack, "invalid track effects setting: compressor attack"},
        {TrackEffectsSetting::CompressorRelease, "invalid track effects setting: compressor release"},
        {TrackEffectsSetting::CompressorKnee, "invalid track effects setting: compressor knee"},
        {TrackEffectsSetting::CompressorMakeupGain, "invalid track effects setting: compressor makeup gain"},
        {TrackEffectsSetting::LowShelfGain, "invalid track effects setting: low shelf gain"},
        {TrackEffectsSetting::MiddleGain, "invalid track effects setting: middle gain"},
        {TrackEffectsSetting::HighShelfGain, "invalid track effects setting: high shelf gain"},
        {TrackEffectsSetting::SchemaVersion, "invalid track effects setting: schema version"},
        {TrackEffectsSetting::SampleRate, "invalid track effects setting: sample rate"},
    };
    for (const Case& c : cases) EXPECT_EQ(TrackEffectsError{c.setting}.message(), c.text);
}

TEST(Compressor, ValidationNamesTheFirstSettingOutOfRange) {
    struct Case {
        const char* name;
        CompressorSettings settings;
        std::optional<TrackEffectsSetting> failure;
    };
    // The values stand in the order threshold, ratio, attack, release, knee, makeup. The "edges"
    // row shows that the limits belong to the range: an attack of 0.1 ms passes, while 0.05 ms
    // fails. The last row breaks both threshold and makeup, and the one earlier in that order is
    // reported.
    const Case cases[] = {
        {"defaults", {}, std::nullopt},
        {"edges", {0, 20, 0.1f, 2000, 0, -12}, std::nullopt},
        {"threshold below -60", {-60.1f, 4, 10, 120, 6, 0}, TrackEffectsSetting::CompressorThreshold},
        {"NaN ratio", {-20, kNaN, 10, 120, 6, 0}, TrackEffectsSetting::CompressorRatio},
        {"attack", {-20, 4, 0.05f, 120, 6, 0}, TrackEffectsSetting::CompressorAttack},
        {"infinite release", {-20, 4, 10, std::numeric_limits<float>::infinity(), 6, 0},
         TrackEffectsSetting::CompressorRelease},
        {"knee", {-20, 4, 10, 120, 25, 0}, TrackEffectsSetting::CompressorKnee},
        {"makeup 12.5", {-20, 4, 10, 120, 6, 12.5f}, TrackEffectsSetting::CompressorMakeupGain},
        {"first failure wins", {-70, 30, 10, 120, 6, 20}, TrackEffectsSetting::CompressorThreshold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = validate_compressor_settings(c.settings);
        // The result holds either the settings or an error, so a fatal ASSERT has to come before
        // the matching side is read.
        if (c.failure) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().setting, *c.failure);
        } else {
            ASSERT_TRUE(result);
            EXPECT_EQ(*result, c.settings);
        }
    }
}

TEST(Compressor, ClampsSettingsAndRate) {
    // Bad values are replaced here, not rejected: a NaN rate ends at 1000 Hz, a NaN threshold at
    // -20 dB and a ratio of 500 at 100. The limits are wider than those of validation, which
    // refuses an attack of 0.05 ms while 0.01 ms is kept here.
    const Compressor c = compressor_coefficients(kNaN, {kNaN, 500, 0, 0, -1, 60});
    EXPECT_EQ(c.rate_hz, 1000.0f);
    EXPECT_EQ(c.settings, (CompressorSettings{-20, 100, 0.01f, 1, 0, 48}));
    // 0.01 ms at 1000 Hz: 1 - exp(-100).
    EXPECT_FLOAT_EQ(c.attack_coefficient, 1.0f);
    // A release of 0 ms is raised to 1 ms, one frame at 1000 Hz, which gives about 0.632.
    EXPECT_FLOAT_EQ(c.release_coefficient, static_cast<float>(1.0 - std::exp(-1.0)));
    EXPECT_FLOAT_EQ(c.makeup_factor, static_cast<float>(std::pow(10.0, 48.0 / 20.0)));
    EXPECT_EQ(compressor_coefficients(500.0f, {}).rate_hz, 1000.0f);
}

// A steady level settles the envelope at the gain computer's static gain.
TEST(Compressor, SettlesAtTheStaticGain) {
    struct Case {
        const char* name;
        CompressorSettings settings;
        float level_db;
        double expected_db;  // includes makeup
    };
    // With a hard knee the reduction is overshoot * (1 - 1 / ratio): 10 * 0.75 = 7.5 dB, and 3 dB
    // of makeup leaves -4.5. At the threshold, a knee 6 dB wide gives 0.75 * 3^2 / (2 * 6) =
    // 0.5625 dB.
    const Case cases[] = {
        {"10 dB over at ratio 4", {-20, 4, 10, 120, 0, 0}, -10, -7.5},
        {"with 3 dB makeup", {-20, 4, 10, 120, 0, 3}, -10, -4.5},
        {"6 dB over at ratio 2", {-30, 2, 5, 50, 0, 0}, -24, -3},
        {"at the threshold inside a 6 dB knee", {-20, 4, 10, 120, 6, 0}, -20, -0.5625},
        {"below the knee", {-20, 4, 10, 120, 6, 0}, -30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compressor comp = compressor_coefficients(48000.0f, c.settings);
        const float amplitude = std::pow(10.0f, c.level_db / 20.0f);
        float factor = 0.0f;
        // The right channel has half the magnitude and the opposite sign, so the expected gain
        // appears only if the louder channel's absolute value sets the level. One second of frames
        // is 100 attack times of 10 ms, enough to settle.
        for (int n = 0; n < 48000; ++n) factor = compressor_step(comp, amplitude, -0.5f * amplitude);
        // The level passes through float log10; 0.01 dB covers its rounding.
        EXPECT_NEAR(20.0 * std::log10(factor), c.expected_db, 0.01);
    }
}

TEST(Compressor, RetuningKeepsTheEnvelope) {
    Compressor comp = compressor_coefficients(48000.0f, {-20, 4, 10, 120, 0, 0});
    for (int n = 0; n < 4800; ++n) compressor_step(comp, 1.0f, 1.0f);
    const float envelope = comp.envelope_db;
    ASSERT_LT(envelope, -1.0f);
    // Retuning may change settings and coefficients but not the envelope, since a reset envelope
    // would make the gain jump. The NaN makeup must not reach the settings.
    set_compressor_settings(comp, {-10, 2, 1, 300, 0, kNaN});
    EXPECT_EQ(comp.envelope_db, envelope);
    EXPECT_EQ(comp.settings.makeup_db, 0.0f);
    EXPECT_EQ(comp.attack_coefficient, compressor_coefficients(48000.0f, comp.settings).attack_coefficient);
}

TEST(Compressor, HoldFreezesTheEnvelopeBeforeRelease) {
    Compressor comp = compressor_coefficients(48000.0f, {-20, 4, 1, 50, 0, 0});
    comp.hold_frames = 100;
    for (int n = 0; n < 4800; ++n) compressor_step(comp, 1.0f, 0.0f);
    const float reduced = comp.envelope_db;
    // These 100 frames use up the hold exactly, so the envelope must not change by a single bit.
    // The step after them is the first to release towards 0 dB.
    for (int n = 0; n < 100; ++n) compressor_step(comp, 0.0f, 0.0f);
    EXPECT_EQ(comp.envelope_db, reduced);
    compressor_step(comp, 0.0f, 0.0f);
    EXPECT_GT(comp.envelope_db, reduced);
}

TEST(Compressor, RangeLimitsTheReduction) {
    Compressor comp = compressor_coefficients(48000.0f, {-40, 20, 1, 50, 0, 0});
    comp.range_db = 6.0f;
    float factor = 0.0f;
    // Without the range limit, 0 dB against a -40 dB threshold at ratio 20 would be reduced by 40
    // * 0.95 = 38 dB.
    for (int n = 0; n < 48000; ++n) factor = compressor_step(comp, 1.0f, 1.0f);
    EXPECT_NEAR(20.0 * std::log10(factor), -6.0, 0.01);
}

TEST(Compressor, LevelsThatAreNotFiniteCountAsMinus120Db) {
    // Threshold -120 with a wide knee: -120 dB itself is inside the knee and
    // reduces, so the replacement level shows in the result.
    const CompressorSettings settings{-120, 4, 1, 50, 20, 0};
    Compressor reference = compressor_coefficients(48000.0f, settings);
    const float expected = compressor_gain_step(reference, -120.0f);
    ASSERT_LT(expected, 0.0f);
    for (const float level : {kNaN, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(level);
        // A gain step moves the envelope, so each level needs a new compressor in the reference's
        // start state.
        Compressor comp = compressor_coefficients(48000.0f, settings);
        EXPECT_EQ(compressor_gain_step(comp, level), expected);
    }
    EXPECT_EQ(compressor_level_db(kNaN), -120.0f);
    EXPECT_EQ(compressor_level_db(std::numeric_limits<float>::infinity()), -120.0f);
    EXPECT_EQ(compressor_level_db(0.0f), -120.0f);
    EXPECT_FLOAT_EQ(compressor_level_db(0.5f), -6.0206f);

    // A NaN sample on the left yields the right channel's level.
    Compressor a = compressor_coefficients(48000.0f, {-20, 4, 1, 50, 0, 0});
    Compressor b = a;
    EXPECT_EQ(compressor_step(a, kNaN, 0.9f), compressor_step(b, 0.0f, 0.9f));
}

}  // namespace
}  // namespace fx
