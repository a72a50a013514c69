/*
 * Checks the eight preset knobs against the correction parameters they drive.
 * apply_knobs_to_correction limits the knobs, copies them over and derives the transition time
 * from them; knobs_from_correction goes the other way and takes the formant separately.
 * knobs_match decides whether two sets count as the same.
 */
#include "app/state/custom_presets/knob_values.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace app {
namespace {

TEST(KnobValues, PresetTransitionsFollowCenterAndRetune) {
    struct Case {
        BuiltinPreset preset;
        float transition_ms;
    };
    const Case cases[] = {{BuiltinPreset::HardTune, 2.0f},  // 0.55 x 2 = 1.1, raised to the floor
                          {BuiltinPreset::Natural, 14.3f},  // 0.55 x 26
                          {BuiltinPreset::Clean, 0.0f},     // center below 0.01
                          {BuiltinPreset::LevelingOnly, 0.0f},
                          {BuiltinPreset::Tight, 3.85f}};
    // The limit has to survive, as no knob sets it. The transition of 9 has to be replaced, since
    // it is worked out anew from center and retune.
    pitch::CorrectionParams current;
    current.limit_cents = 700.0f;
    current.transition_ms = 9.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.preset));
        const KnobValues k = builtin_preset_knobs(c.preset);
        const pitch::CorrectionParams p = apply_knobs_to_correction(k, current);
        // The product 0.55 x retune is not exact in float, hence a tolerance here and equality for
        // the copied values.
        EXPECT_NEAR(p.transition_ms, c.transition_ms, 1e-5f);
        EXPECT_EQ(p.center, k.center);
        EXPECT_EQ(p.retune_ms, k.retune_ms);
        EXPECT_EQ(p.vibrato_preserve, k.vibrato_keep);
        EXPECT_EQ(p.leveling, k.leveling);
        EXPECT_EQ(p.limit_cents, 700.0f);  // not a knob: kept
    }
}

TEST(KnobValues, OutOfRangeKnobsAreLimitedBeforeTheyApply) {
    const KnobValues wild{2.0f, 900.0f, -1.0f, 45.0f, 3.0f, std::nanf(""), 1.5f, 30.0f};
    const pitch::CorrectionParams p = apply_knobs_to_correction(wild, {});
    EXPECT_EQ(p.center, 1.0f);
    EXPECT_EQ(p.retune_ms, 250.0f);
    EXPECT_EQ(p.drift, 0.0f);
    EXPECT_EQ(p.flex_cents, 30.0f);
    EXPECT_EQ(p.vibrato_preserve, 2.0f);
    EXPECT_EQ(p.humanize, 0.0f);
    EXPECT_EQ(p.leveling, 1.0f);
    // Retune is first limited to 250, and 0.55 x 250 = 137.5 is then cut to the ceiling of 24.
    EXPECT_EQ(p.transition_ms, 24.0f);
}

TEST(KnobValues, ReadFromTheCorrectionLimitedAndWithTheFormant) {
    pitch::CorrectionParams c;
    c.center = 0.4f;
    c.retune_ms = 300.0f;
    c.vibrato_preserve = 1.2f;
    c.flex_cents = -3.0f;
    // Retune 300 comes back as 250 and flex -3 as 0, so a correction outside the knobs' ranges
    // still gives valid knobs.
    EXPECT_EQ(knobs_from_correction(c, -2.5f), (KnobValues{0.4f, 250.0f, 0.0f, 0.0f, 1.2f, 0.0f, 0.0f, -2.5f}));
    EXPECT_EQ(knobs_from_correction(c, std::nanf("")).formant_semitones, 0.0f);
    EXPECT_EQ(knobs_from_correction(c, 40.0f).formant_semitones, 12.0f);
}

TEST(KnobValues, MatchWithinEachKnobsTolerance) {
    const KnobValues clean = builtin_preset_knobs(BuiltinPreset::Clean);
    EXPECT_TRUE(knobs_match(clean, clean));
    for (std::size_t i = 0; i < kKnobFields.size(); ++i) {
        SCOPED_TRACE(i);
        KnobValues inside = clean;
        // The member pointer lets one loop shift a single knob at a time. The factors 0.9 and 1.1
        // stay clear of the exact limit, where float rounding could decide the result.
        inside.*kKnobFields[i].member += kKnobMatchTolerances[i] * 0.9f;
        EXPECT_TRUE(knobs_match(clean, inside));
        KnobValues outside = clean;
        outside.*kKnobFields[i].member -= kKnobMatchTolerances[i] * 1.1f;
        EXPECT_FALSE(knobs_match(clean, outside));
        // Swapped arguments have to give the same answer, so the difference must be taken without
        // its sign.
        EXPECT_FALSE(knobs_match(outside, clean));
        KnobValues not_a_number = clean;
        not_a_number.*kKnobFields[i].member = std::nanf("");
        // Comparisons with NaN are false, so a test written as "differs by more than the
        // tolerance" would let NaN match.
        EXPECT_FALSE(knobs_match(clean, not_a_number));
    }
    // Retune: 2 ms off is a change, 1 ms is not.
    KnobValues moved = clean;
    moved.retune_ms = 2.0f;
    EXPECT_FALSE(knobs_match(clean, moved));
    moved.retune_ms = 1.0f;
    EXPECT_TRUE(knobs_match(clean, moved));
}

}  // namespace
}  // namespace app
