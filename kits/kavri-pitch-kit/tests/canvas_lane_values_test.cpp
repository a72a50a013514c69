/*
 * Checks the lane value helpers without any painting: the table of lane specs, clamping and
 * rounding, the texts shown for values, and snapping a pitch to the allowed classes. The tests
 * share no state and are mostly tables of input and expected result. Special inputs such as NaN
 * and infinity run through them, since the helpers must still return a usable number or text.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>

#include "components/canvas/lanes_values.hpp"

namespace kavri_pitch::canvas {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(CanvasLaneValues, TableRowsInKindOrder) {
    for (std::size_t i = 0; i < kLaneSpecs.size(); ++i) {
        // Each row's position must equal its kind's enum value. Comparing addresses shows that the
        // lookup returns the table's own row and not a copy.
        EXPECT_EQ(static_cast<std::size_t>(kLaneSpecs[i].kind), i);
        EXPECT_EQ(&lane_spec(kLaneSpecs[i].kind), &kLaneSpecs[i]);
        EXPECT_LE(kLaneSpecs[i].min, kLaneSpecs[i].default_value);
        EXPECT_GE(kLaneSpecs[i].max, kLaneSpecs[i].default_value);
    }
    // A kind outside the enum falls back to the Gain row.
    EXPECT_EQ(lane_spec(static_cast<LaneKind>(9)).kind, LaneKind::Gain);
}

TEST(CanvasLaneValues, ClampAndRoundToTheStep) {
    struct Case {
        LaneKind lane;
        float x;
        float want;
    };
    // Finite values are held to the lane's range, and halves round away from zero: 12.5 gives 13
    // and −12.5 gives −13. Infinity doesn't become a limit: like NaN it gives a fixed value, 0 for
    // Drift and Formant, 1 for Vibrato.
    const Case cases[] = {
        {LaneKind::Gain, 13.0f, 12.0f},   {LaneKind::Gain, -30.0f, -24.0f}, {LaneKind::Gain, 3.46f, 3.5f},
        {LaneKind::Gain, -0.05f, -0.1f},  {LaneKind::Formant, 1.25f, 1.3f}, {LaneKind::Vibrato, 0.123f, 0.12f},
        {LaneKind::Vibrato, kNaN, 1.0f},  {LaneKind::Vibrato, 2.5f, 2.0f},  {LaneKind::Drift, kInf, 0.0f},
        {LaneKind::Drift, -0.2f, 0.0f},   {LaneKind::Fine, 12.5f, 13.0f},   {LaneKind::Fine, -12.5f, -13.0f},
        {LaneKind::Fine, 140.0f, 100.0f}, {LaneKind::Formant, -kInf, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.lane) << " " << c.x);
        // Rounding happens on floats: the step's multiples are exact only to a float's precision.
        EXPECT_NEAR(clamp_lane_value(c.lane, c.x), c.want, 1e-6f);
    }
}

TEST(CanvasLaneValues, TextForms) {
    struct Case {
        LaneKind lane;
        float x;
        std::string want;
    };
    // Formatting doesn't round to the lane's step: Fine −7.5 keeps its half, where clamping would
    // make it a whole number. A value that rounds to zero loses its minus, so −0.04 reads +0.0.
    const Case cases[] = {
        {LaneKind::Gain, 3.5f, "+3.5 dB"},
        {LaneKind::Gain, 0.0f, "+0.0 dB"},
        {LaneKind::Gain, -24.0f, "\u221224.0 dB"},
        {LaneKind::Formant, -1.5f, "\u22121.5 st"},
        {LaneKind::Fine, 12.0f, "+12\u00a2"},
        {LaneKind::Fine, -7.5f, "\u22127.5\u00a2"},
        {LaneKind::Vibrato, 1.5f, "150%"},
        {LaneKind::Vibrato, 0.07f, "7%"},
        {LaneKind::Drift, 0.0f, "0%"},
        {LaneKind::Drift, 0.25f, "25%"},
        {LaneKind::Vibrato, kNaN, "100%"},
        {LaneKind::Gain, -0.04f, "+0.0 dB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(format_lane_value(c.lane, c.x), c.want);
    }
}

TEST(CanvasLaneValues, TextIgnoresTheLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The name is copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = previous ? previous : "C";
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale here";
    }
    const std::string gain = format_lane_value(LaneKind::Gain, 3.5f);
    const std::string fine = format_lane_value(LaneKind::Fine, 12.5f);
    // The locale is global to the process, so it is put back before the checks. Both texts are
    // already made by then, under a locale that writes 3,5 for 3.5.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(gain, "+3.5 dB");
    EXPECT_EQ(fine, "+12.5\u00a2");
}

TEST(CanvasLaneValues, SnapToTheScale) {
    SnapMask c_and_e;
    c_and_e.allowed.fill(false);
    c_and_e.allowed[0] = c_and_e.allowed[4] = true;
    SnapMask none;
    none.allowed.fill(false);
    SnapMask only_b;
    only_b.allowed.fill(false);
    only_b.allowed[11] = true;
    struct Case {
        const char* name;
        const SnapMask& mask;
        float pitch;
        float want;
    };
    const SnapMask all;
    // 62 is two semitones from both 60 and 64 and takes the lower; 62.1 is nearer to 64. For 127
    // with only B allowed, 119 is 8 away and 131 only 4, so the result may leave the range the
    // input was clamped to.
    const Case cases[] = {
        {"tie takes the lower", c_and_e, 62.0f, 60.0f},
        {"nearer above", c_and_e, 63.0f, 64.0f},
        {"fraction decides", c_and_e, 62.1f, 64.0f},
        {"no class: rounded", none, 61.4f, 61.0f},
        {"all classes: a half takes the lower", all, 61.5f, 61.0f},
        {"all classes: nearest", all, 61.6f, 62.0f},
        {"not a number", c_and_e, kNaN, 60.0f},
        {"clamped to 0..127 first", c_and_e, -40.0f, 0.0f},
        {"may pass 127", only_b, 127.0f, 131.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(snap_pitch_to_scale(c.mask, c.pitch), c.want);
    }
}

}  // namespace
}  // namespace kavri_pitch::canvas
