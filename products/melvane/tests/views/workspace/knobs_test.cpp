/*
 * Checks the knobs at two levels: the spec built for each kind, and a formant knob drawn in a real
 * frame. A spec joins fixed data of its kind (label, unit, range, decimals, reset value) with the
 * caller's value and an optional diameter. The drawn knob writes to the caller's float directly,
 * so the last test reads its result from the variable and not from an action.
 */
#include "views/workspace/knobs.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "app/i18n/app_texts.hpp"
#include "views/workspace/testing_workspace_ui.hpp"

namespace app::views {
namespace {

TEST(Knobs, EachKindBuildsItsRowOfTheTable) {
    struct Case {
        KnobKind kind;
        const char* label;
        const char* unit;
        float min, max;
        unsigned decimals;
        // Empty for retune and humanize, which have no value to return to.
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
        const kavri::KnobSpec spec = knob_spec(c.kind, value, texts, std::nullopt);
        EXPECT_EQ(spec.label, c.label);
        EXPECT_EQ(spec.unit, c.unit);
        EXPECT_EQ(spec.min, c.min);
        EXPECT_EQ(spec.max, c.max);
        EXPECT_EQ(spec.decimals, c.decimals);
        EXPECT_EQ(spec.default_value, c.reset);
        EXPECT_EQ(spec.diameter, 46.0f);
        // Compares addresses, not contents: a spec that held a copy would have the same 0 but
        // leave the caller's value unedited.
        EXPECT_EQ(&spec.value.get(), &value);
    }
    EXPECT_EQ(knob_spec(KnobKind::Formant, value, texts, 0.0f).default_value, 0.0f);
    // 20 is raised to 30, 120 cut to 96, and 40 is within the limits and kept.
    EXPECT_EQ(knob_spec(KnobKind::Center, value, texts, 20.0f).diameter, 30.0f);
    EXPECT_EQ(knob_spec(KnobKind::Center, value, texts, 120.0f).diameter, 96.0f);
    EXPECT_EQ(knob_spec(KnobKind::Center, value, texts, 40.0f).diameter, 40.0f);
}

TEST(Knobs, AKnobShownInAFrameEditsTheCallersValue) {
    testing::WorkspaceUi ui;
    float formant = 3.0f;
    kavri::KitResponse shown;
    const auto draw = [&] {
        ImGui::SetCursorScreenPos({100, 100});
        shown = show_formant_knob(formant, ui.texts(), 40.0f);
    };
    ui.frame(draw);
    // The response covers more than the 40 px dial, so the centre used below is that of the whole
    // rectangle.
    ASSERT_GT(shown.rect.width(), 40.0f);
    // A double click returns the formant knob to 0.
    const float x = (shown.rect.left + shown.rect.right) / 2, y = (shown.rect.top + shown.rect.bottom) / 2;
    ui.frame({kavri::PointerMoved{x, y}}, draw);
    // Each press and release gets its own frame, since the knob sees input only while it is drawn.
    ui.frame({kavri::ButtonEvent{kavri::PointerButton::Primary, true, x, y}}, draw);
    ui.frame({kavri::ButtonEvent{kavri::PointerButton::Primary, false, x, y}}, draw);
    ui.frame({kavri::ButtonEvent{kavri::PointerButton::Primary, true, x, y, kavri::Modifiers::None, 2}}, draw);
    ui.frame({kavri::ButtonEvent{kavri::PointerButton::Primary, false, x, y}}, draw);
    EXPECT_EQ(formant, 0.0f);
}

}  // namespace
}  // namespace app::views
