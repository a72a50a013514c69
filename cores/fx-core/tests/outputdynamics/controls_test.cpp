/*
 * Checks how the peak guard's controls are converted, limited, printed and parsed, and how the
 * resulting settings reach a running guard. The first tests work on plain values: normalised
 * positions, settings fields and text. The later ones build a guard at a known sample rate, apply
 * settings to it and then feed it audio, an order that matters because coefficients and hold
 * length are derived from the rate. Values outside a control's range are clamped and non-finite
 * ones replaced by the default, except in the text parser, which returns the typed number as it
 * is.
 */
#include "fx/outputdynamics/controls.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace fx {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr auto kCeiling = PeakGuardControl::Ceiling;
constexpr auto kRelease = PeakGuardControl::Release;
constexpr auto kHold = PeakGuardControl::Hold;
constexpr auto kAuto = PeakGuardControl::AutoRelease;

// Release is mapped logarithmically over 5 to 1000 ms: ln(60/5) / ln(1000/5) = 0.469. The ceiling
// is linear over -18 to 0 dB, so the default -0.445528 lies at 17.554472 / 18 = 0.97525. Hold is
// linear too, with 0.5 giving 50 ms. Comparisons are exact, so the default must survive the trip
// in both directions without rounding away.
TEST(PeakGuardControls, NormalisedValues) {
    const struct Case {
        const char* name;
        PeakGuardControl kind;
        bool to_normalized;
        float in;
        float out;
    } cases[] = {
        {"release 60 to normalised", kRelease, true, 60.0f, 0.4689992f},
        {"release normalised default back", kRelease, false, 0.4689992f, 60.0f},
        {"release 0", kRelease, false, 0.0f, 5.0f},
        {"release 1", kRelease, false, 1.0f, 1000.0f},
        {"release NaN", kRelease, false, kNaN, 60.0f},
        {"release beyond 1 clamps", kRelease, false, 7.0f, 1000.0f},
        {"ceiling 1", kCeiling, false, 1.0f, 0.0f},
        {"ceiling 0", kCeiling, false, 0.0f, -18.0f},
        {"ceiling NaN", kCeiling, false, kNaN, kDefaultCeilingDb},
        {"ceiling normalised default back", kCeiling, false, 0.97524846f, kDefaultCeilingDb},
        {"ceiling default to normalised", kCeiling, true, kDefaultCeilingDb, 0.97524846f},
        {"ceiling NaN to normalised", kCeiling, true, kNaN, 0.97524846f},
        {"ceiling above range", kCeiling, true, 6.0f, 1.0f},
        {"hold half", kHold, false, 0.5f, 50.0f},
        {"hold 250 to normalised", kHold, true, 250.0f, 1.0f},
        {"auto release 35 to normalised", kAuto, true, 35.0f, 0.35f},
        {"another kind acts on the ceiling", static_cast<PeakGuardControl>(9), false, 0.0f, -18.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float out = c.to_normalized ? peak_guard_control_to_normalized(c.kind, c.in)
                                          : peak_guard_control_from_normalized(c.kind, c.in);
        EXPECT_EQ(out, c.out);
    }
}

TEST(PeakGuardControls, SanitizeAndSetKeepEachFieldInItsRange) {
    // One bad value per field: NaN gives the default ceiling, 2000 ms is clamped to 1000 and -3 ms
    // to 0. The infinite auto release goes to its default 0 and not to the upper limit 100,
    // because non-finite input is replaced before any clamping. The mode is left alone.
    PeakGuardSettings s{kNaN, 2000.0f, -3.0f, std::numeric_limits<float>::infinity(), GuardMode::TruePeak};
    sanitize_peak_guard_settings(s);
    EXPECT_EQ(s, (PeakGuardSettings{kDefaultCeilingDb, 1000.0f, 0.0f, 0.0f, GuardMode::TruePeak}));

    // The setter applies the same limits at once: 140 ms becomes 100, NaN becomes the 60 ms
    // default, and the unknown kind 4 writes the ceiling, where -30 dB is raised to -18.
    set_peak_guard_control(s, kHold, 140.0f);
    set_peak_guard_control(s, kRelease, kNaN);
    set_peak_guard_control(s, static_cast<PeakGuardControl>(4), -30.0f);
    EXPECT_EQ(s, (PeakGuardSettings{-18.0f, 60.0f, 100.0f, 0.0f, GuardMode::TruePeak}));
    // Each control reads back its own field; an unknown one reads the ceiling.
    set_peak_guard_control(s, kAuto, 35.0f);
    EXPECT_EQ(peak_guard_control_value(s, kCeiling), -18.0f);
    EXPECT_EQ(peak_guard_control_value(s, kRelease), 60.0f);
    EXPECT_EQ(peak_guard_control_value(s, kHold), 100.0f);
    EXPECT_EQ(peak_guard_control_value(s, kAuto), 35.0f);
    EXPECT_EQ(peak_guard_control_value(s, static_cast<PeakGuardControl>(4)), -18.0f);
}

// Values are limited before printing, so -40 dB reads as -18.00 and 150 as 100%, and a NaN shows
// the default. The ceiling has two decimals and the others none, which turns 12.4 ms into "12 ms".
// The true-peak flag changes the ceiling's unit and has no effect on the percent and millisecond
// texts.
TEST(PeakGuardControls, DisplayText) {
    const struct Case {
        PeakGuardControl kind;
        float value;
        bool true_peak;
        const char* text;
    } cases[] = {
        {kCeiling, kDefaultCeilingDb, false, "-0.45 dBFS"},
        {kCeiling, kDefaultCeilingDb, true, "-0.45 dBTP"},
        {kCeiling, -40.0f, false, "-18.00 dBFS"},
        {kAuto, 150.0f, false, "100%"},
        {kAuto, 35.0f, true, "35%"},
        {kRelease, kNaN, false, "60 ms"},
        {kHold, 12.4f, true, "12 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_peak_guard_control(c.kind, c.value, c.true_peak), c.text);
    }
}

// The unit is optional, ignores case and may follow without a space, but it must belong to the
// control: "-1 ms" is no ceiling. The whole text has to be one decimal number, so a comma, a
// doubled sign, an unfinished exponent, hex and "nan" are refused, as is 1e99, which does not fit
// a float. Range is not checked here: 2000 ms and +2.5 dB come back unclamped.
TEST(PeakGuardControls, TypedText) {
    const struct Case {
        PeakGuardControl kind;
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {kCeiling, "-1 dB", -1.0f},      {kCeiling, "-1dbtp", -1.0f},      {kCeiling, "-1 DBFS", -1.0f},
        {kCeiling, "  -1  ", -1.0f},     {kCeiling, "-1", -1.0f},          {kCeiling, "-1 ms", std::nullopt},
        {kCeiling, "+2.5 dB", 2.5f},     {kCeiling, "--1", std::nullopt},  {kCeiling, "-1,5 dB", std::nullopt},
        {kAuto, "45 %", 45.0f},          {kAuto, "45 ms", std::nullopt},   {kRelease, "2000ms", 2000.0f},
        {kRelease, "ms", std::nullopt},  {kRelease, "", std::nullopt},     {kRelease, "   ", std::nullopt},
        {kRelease, "5e", std::nullopt},  {kRelease, "1e2", 100.0f},        {kRelease, "1e99", std::nullopt},
        {kRelease, "nan", std::nullopt}, {kRelease, "0x10", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_peak_guard_control_text(peak_guard_control_spec(c.kind), c.text), c.value);
    }
}

// Prepares a guard by hand so that the tests can call the settings function directly. The sample
// rate must be set first, since release and hold are converted to frames with it. The adaptive
// coefficient stands for a 120 ms time constant, 5760 frames at 48 kHz.
PeakGuard guard_at(float rate) {
    PeakGuard g;
    g.sample_rate = rate;
    g.ceiling = 1.0f;
    g.adaptive_coefficient = 1.0f - std::exp(-1.0f / (0.12f * rate));
    return g;
}

TEST(PeakGuardSettingsApplied, CoefficientsCeilingAndHold) {
    PeakGuard g = guard_at(48000.0f);
    // At 48 kHz, 100 ms are 4800 frames and 10 ms of hold are 480. The slow release is expected at
    // 28800 frames, six times the normal one, and 50 percent becomes the fraction 0.5.
    apply_peak_guard_settings(g, {-6.0f, 100.0f, 10.0f, 50.0f, GuardMode::Live});
    EXPECT_FLOAT_EQ(g.ceiling, std::pow(10.0f, -6.0f / 20.0f));
    EXPECT_FLOAT_EQ(g.release_coefficient, 1.0f - std::exp(-1.0f / 4800.0f));
    EXPECT_FLOAT_EQ(g.slow_release_coefficient, 1.0f - std::exp(-1.0f / 28800.0f));
    EXPECT_EQ(g.hold_samples, 480u);
    EXPECT_FLOAT_EQ(g.adaptive_amount, 0.5f);

    apply_peak_guard_settings(g, PeakGuardSettings{});
    EXPECT_EQ(g.ceiling, 0.95f);  // the default is exact, not 10^(-0.445528/20)
}

TEST(PeakGuardSettingsApplied, FullScaleSineStaysWithinTheCeiling) {
    PeakGuard g = guard_at(48000.0f);
    apply_peak_guard_settings(g, {-3.0f, 5.0f, 0.0f, 0.0f, GuardMode::Live});
    float peak = 0.0f;
    for (int n = 0; n < 48000; ++n) {
        // 997 shares no factor with 48000, so the samples keep shifting against the sine's crests
        // instead of repeating a few positions.
        const float x = std::sin(2.0f * std::numbers::pi_v<float> * 997.0f * n / 48000.0f);
        const OutputFrame out = apply_peak_guard(g, x, -x);
        peak = std::max({peak, std::fabs(out.left), std::fabs(out.right)});
    }
    // The upper bound is strict, without tolerance. The lower bound catches a guard that would
    // stay under the ceiling merely by turning the signal down too far.
    EXPECT_LE(peak, g.ceiling);
    EXPECT_GT(peak, 0.9f * g.ceiling);
}

TEST(PeakGuardSettingsApplied, ShorterHoldEndsARunningHold) {
    PeakGuard g = guard_at(48000.0f);
    PeakGuardSettings s{-6.0f, 5.0f, 100.0f, 0.0f, GuardMode::Live};
    apply_peak_guard_settings(g, s);
    (void)apply_peak_guard(g, 1.0f, 1.0f);
    // Silence asks for no reduction, so only the hold keeps the gain near 0.5. The 100 ms hold is
    // 4800 frames, and these 100 frames use up part of it.
    for (int n = 0; n < 100; ++n) (void)apply_peak_guard(g, 0.0f, 0.0f);
    const float held = g.gain;
    EXPECT_LT(held, 0.6f);
    EXPECT_EQ(g.hold_counter, 4800u - 100u);

    // Applying a shorter hold must cut the running counter as well. Otherwise the remaining 4700
    // frames of the old hold would still pass before the new setting took effect.
    s.hold_ms = 0.0f;
    apply_peak_guard_settings(g, s);
    EXPECT_EQ(g.hold_counter, 0u);
    (void)apply_peak_guard(g, 0.0f, 0.0f);
    EXPECT_GT(g.gain, held);
}

}  // namespace
}  // namespace fx
