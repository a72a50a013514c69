/*
 * Checks the way between knob values and correction parameters in both directions, the tolerance
 * used to compare two sets of knobs, and the specs and drawing of the knobs themselves. Applying
 * limits each knob to its range first and then derives the transition time from center and retune,
 * leaving parameters without a knob as they were. Reading limits the values again, so a correction
 * with values out of range still gives knobs that can be shown.
 */
#include "views/workspace/knob_values.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "app/actions/action_handler.hpp"
#include "views/workspace/knobs.hpp"
#include "views/workspace/testing_workspace_ui.hpp"

namespace app::views {
namespace {

// The transition is 0.55 times the retune time, at least 2 ms, and 0 when center is below 0.01.
// Tight gives 3.85 ms from a retune of 7 ms.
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
    pitch::CorrectionParams current;
    current.limit_cents = 700.0f;
    // Differs from every expected transition, so a value carried over instead of derived would
    // fail.
    current.transition_ms = 9.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.preset));
        const KnobValues k = builtin_preset_knobs(c.preset);
        const pitch::CorrectionParams p = apply_knobs_to_correction(k, current);
        EXPECT_NEAR(p.transition_ms, c.transition_ms, 1e-5f);
        EXPECT_EQ(p.center, k.center);
        EXPECT_EQ(p.retune_ms, k.retune_ms);
        EXPECT_EQ(p.vibrato_preserve, k.vibrato_keep);
        EXPECT_EQ(p.leveling, k.leveling);
        EXPECT_EQ(p.limit_cents, 700.0f);  // not a knob: kept
    }
}

TEST(KnobValues, OutOfRangeKnobsAreLimitedBeforeTheyApply) {
    // In field order: center, retune, drift, flex, vibrato, humanize, leveling, formant. A value
    // that is not a number becomes 0, the others go to the nearer end of their range.
    const KnobValues wild{2.0f, 900.0f, -1.0f, 45.0f, 3.0f, std::nanf(""), 1.5f, 30.0f};
    const pitch::CorrectionParams p = apply_knobs_to_correction(wild, {});
    EXPECT_EQ(p.center, 1.0f);
    EXPECT_EQ(p.retune_ms, 250.0f);
    EXPECT_EQ(p.drift, 0.0f);
    EXPECT_EQ(p.flex_cents, 30.0f);
    EXPECT_EQ(p.vibrato_preserve, 2.0f);
    EXPECT_EQ(p.humanize, 0.0f);
    EXPECT_EQ(p.leveling, 1.0f);
    // Derived from the limited retune: 0.55 x 250 = 137.5, cut to the ceiling of 24 ms.
    EXPECT_EQ(p.transition_ms, 24.0f);
}

TEST(KnobValues, ReadFromTheCorrectionLimitedAndWithTheFormant) {
    pitch::CorrectionParams c;
    c.center = 0.4f;
    c.retune_ms = 300.0f;
    c.vibrato_preserve = 1.2f;
    c.flex_cents = -3.0f;
    // Retune comes down from 300 to 250 and flex up from -3 to 0. Drift, humanize and leveling are
    // not set above, so their zeros rest on the defaults of CorrectionParams.
    EXPECT_EQ(knobs_from_correction(c, -2.5f), (KnobValues{0.4f, 250.0f, 0.0f, 0.0f, 1.2f, 0.0f, 0.0f, -2.5f}));
    EXPECT_EQ(knobs_from_correction(c, std::nanf("")).formant_semitones, 0.0f);
    EXPECT_EQ(knobs_from_correction(c, 40.0f).formant_semitones, 12.0f);
}

TEST(KnobValues, MatchWithinEachKnobsTolerance) {
    const KnobValues clean = builtin_preset_knobs(BuiltinPreset::Clean);
    EXPECT_TRUE(knobs_match(clean, clean));
    // kKnobFields and kKnobMatchTolerances run in parallel, so a new knob needs an entry at the
    // same index in both.
    for (std::size_t i = 0; i < kKnobFields.size(); ++i) {
        SCOPED_TRACE(i);
        KnobValues inside = clean;
        // 0.9 and 1.1 of the tolerance keep clear of its exact edge, where float rounding could
        // decide. The inside value goes up and the outside one down, so both directions are
        // covered.
        inside.*kKnobFields[i].member += kKnobMatchTolerances[i] * 0.9f;
        EXPECT_TRUE(knobs_match(clean, inside));
        KnobValues outside = clean;
        outside.*kKnobFields[i].member -= kKnobMatchTolerances[i] * 1.1f;
        EXPECT_FALSE(knobs_match(clean, outside));
        EXPECT_FALSE(knobs_match(outside, clean));
        KnobValues not_a_number = clean;
        not_a_number.*kKnobFields[i].member = std::nanf("");
        // Comparisons with NaN are false, so a match has to be asked as "within the tolerance";
        // asking "beyond it" would let NaN pass.
        EXPECT_FALSE(knobs_match(clean, not_a_number));
    }
    // Retune: 2 ms off is a change, 1 ms is not.
    KnobValues moved = clean;
    moved.retune_ms = 2.0f;
    EXPECT_FALSE(knobs_match(clean, moved));
    moved.retune_ms = 1.0f;
    EXPECT_TRUE(knobs_match(clean, moved));
}

TEST(Knobs, EachKindBuildsItsRowOfTheTable) {
    struct Case {
        KnobKind kind;
        const char* label;
        const char* unit;
        float min, max;
        unsigned decimals;
        std::optional<float> reset;  // what a double click returns the knob to
    };
    const Case cases[] = {
        {KnobKind::Center, "Center", "%", 0, 100, 0, 0.0f},
        {KnobKind::Retune, "Retune", "ms", 0, 250, 0, std::nullopt},
        {KnobKind::Drift, "Drift Fix", "%", 0, 100, 0, 0.0f},
        {KnobKind::Flex, "Natural Flex", "\xC2\xA2", 0, 30, 0, 0.0f},
        {KnobKind::Vibrato, "Vibrato", "%", 0, 200, 0, 100.0f},
        {KnobKind::Humanize, "Humanize", "%", 0, 100, 0, std::nullopt},
        {KnobKind::Leveling, "Leveling", "%", 0, 100, 0, 0.0f},
        {KnobKind::Formant, "Formant", "st", -12, 12, 1, 0.0f},
    };
    const kavri::TextCatalog texts = app_text_catalog(kavri::UiLanguage::English);
    float value = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Without a diameter the spec takes 46 px. The spec holds a reference to value, which
        // therefore has to outlive it.
        const kavri::KnobSpec spec = knob_spec(c.kind, value, texts, std::nullopt);
        EXPECT_EQ(spec.label, c.label);
        EXPECT_EQ(spec.unit, c.unit);
        EXPECT_EQ(spec.min, c.min);
        EXPECT_EQ(spec.max, c.max);
        EXPECT_EQ(spec.decimals, c.decimals);
        EXPECT_EQ(spec.default_value, c.reset);
        EXPECT_EQ(spec.diameter, 46.0f);
        EXPECT_EQ(&spec.value.get(), &value);
    }
    EXPECT_EQ(knob_spec(KnobKind::Formant, value, texts, 0.0f).default_value, 0.0f);
    // A given diameter is kept between 30 and 96 px.
    EXPECT_EQ(knob_spec(KnobKind::Center, value, texts, 20.0f).diameter, 30.0f);
    EXPECT_EQ(knob_spec(KnobKind::Center, value, texts, 120.0f).diameter, 96.0f);
    EXPECT_EQ(knob_spec(KnobKind::Center, value, texts, 40.0f).diameter, 40.0f);
}

TEST(Knobs, AKnobShownInAFrameEditsTheCallersValue) {
    testing::WorkspaceUi ui;
    // Not 0, so that the reset by double click can be seen.
    float formant = 3.0f;
    kavri::KitResponse shown;
    const auto draw = [&] {
        ImGui::SetCursorScreenPos({100, 100});
        shown = show_formant_knob(formant, ui.texts(), 40.0f);
    };
    // The first frame has no input; it only yields the rectangle that the clicks aim at.
    ui.frame(draw);
    ASSERT_GT(shown.rect.width(), 40.0f);
    // A double click returns the formant knob to 0.
    const float x = (shown.rect.left + shown.rect.right) / 2, y = (shown.rect.top + shown.rect.bottom) / 2;
    ui.frame({kavri::PointerMoved{x, y}}, draw);
    ui.frame({kavri::ButtonEvent{kavri::PointerButton::Primary, true, x, y}}, draw);
    ui.frame({kavri::ButtonEvent{kavri::PointerButton::Primary, false, x, y}}, draw);
    // The trailing 2 marks this as the second press of a double click; the pointer stays where it
    // was.
    ui.frame({kavri::ButtonEvent{kavri::PointerButton::Primary, true, x, y, kavri::Modifiers::None, 2}}, draw);
    ui.frame({kavri::ButtonEvent{kavri::PointerButton::Primary, false, x, y}}, draw);
    EXPECT_EQ(formant, 0.0f);
}

}  // namespace
}  // namespace app::views
