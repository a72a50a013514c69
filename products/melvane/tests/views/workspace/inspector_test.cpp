/*
 * Checks the inspector in two ways: the plain functions behind it (preset label, knob colours,
 * knob grid) with tables of cases, and the drawn pane through the fixture. The drawn tests change
 * the state, draw a frame and read the access nodes or the actions of that frame. Without a
 * selection the pane has the eight correction knobs as its only sliders; selecting a note that has
 * a row adds the faders.
 */
#include "app/views/workspace/inspector.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <memory>
#include <set>

#include "actions/handler_fixtures.hpp"
#include "app/actions/action_handler.hpp"
#include "app/views/workspace/note_fader.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "views/workspace/inspector_fixture.hpp"
#include "app/state/custom_presets/knob_values.hpp"

namespace app::views {
namespace {

using kavri::ButtonEvent;
using kavri::PointerButton;
using kavri::PointerMoved;
using testing::Inspector;
using testing::row_of;

const kavri::TextCatalog kEnglish = app_text_catalog(kavri::UiLanguage::English);

TEST(PresetLabel, AStarMarksKnobsAwayFromThePresetOrAPresetThatIsGone) {
    const KnobValues clean = builtin_preset_knobs(BuiltinPreset::Clean);
    KnobValues retuned = clean;
    retuned.retune_ms += 2.0f;
    KnobValues back = clean;
    back.retune_ms += 1.4f;  // within the retune tolerance of 1.5 ms
    // The retuned knobs are saved as "Warm", so the same values that earn a star under Clean match
    // here and show none.
    const std::vector<CustomPreset> custom = {{"Warm", retuned}};
    struct Case {
        const char* name;
        ActivePreset active;
        KnobValues knobs;
        float available;
        std::string text;
        float width;
    };
    // At 344 px a custom preset that exists gets 250 px, 30 less than a built-in one. The deleted
    // one gets the full 280, as it has nothing left to delete. The last case has a star because
    // Clean's knobs are shown under Tight.
    const Case cases[] = {
        {"clean knobs under the clean preset", BuiltinPreset::Clean, clean, 344.0f, "Clean (No Tuning)", 280.0f},
        {"retune moved by 2 ms", BuiltinPreset::Clean, retuned, 344.0f, "Clean (No Tuning) *", 280.0f},
        {"moved back within 1.5 ms", BuiltinPreset::Clean, back, 344.0f, "Clean (No Tuning)", 280.0f},
        {"a custom preset leaves room for its delete button", std::string("Warm"), retuned, 344.0f, "Warm", 250.0f},
        {"a custom preset that was deleted", std::string("Gone"), clean, 344.0f, "Gone *", 280.0f},
        {"a narrow pane keeps 116 px", BuiltinPreset::Tight, clean, 100.0f, "Tight Studio *", 136.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PresetLabel label = preset_label(c.active, c.knobs, custom, c.available, kEnglish);
        EXPECT_EQ(label.text(), c.text);
        EXPECT_EQ(label.width, c.width);
    }
}

TEST(CorrectionKnobPalette, AChangedKnobIsHighlightedAnUnchangedOneDimmed) {
    kavri::testing::HeadlessContext headless;
    for (const kavri::Appearance appearance : {kavri::Appearance::Dark, kavri::Appearance::Light}) {
        const kavri::ThemePalette palette = kavri::theme_for_appearance({true, false, appearance, {}}, headless.kit());
        SCOPED_TRACE(palette.dark ? "dark" : "light");
        const kavri::Color cyan = palette.dark ? kavri::color_from_unmultiplied(56, 189, 248, 255)
                                               : kavri::color_from_unmultiplied(14, 116, 144, 255);
        const kavri::Color dim = kavri::scale_opacity(palette.weak_text, 0.65f);
        struct Case {
            const char* name;
            // The position in the knob order: center 0, retune 1, drift 2, flex 3, vibrato 4,
            // humanize 5, leveling 6, formant 7.
            std::size_t index;
            float shown;
            kavri::Color expected;
        };
        const Case cases[] = {
            {"vibrato 100.9", 4, 100.9f, dim},      {"vibrato 101.5", 4, 101.5f, cyan},
            {"formant -0.06", 7, -0.06f, cyan},     {"formant 0.04", 7, 0.04f, dim},
            {"flex 0.3", 3, 0.3f, palette.accent},  {"center 0.3", 0, 0.3f, dim},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const kavri::ThemePalette knob = correction_knob_palette(c.index, c.shown, palette);
            EXPECT_EQ(knob.accent, c.expected);
            EXPECT_EQ(knob.accent_text, c.expected);
            EXPECT_EQ(knob.text, palette.text) << "only the accents change";
        }
    }
}

TEST(KnobGrid, EightColumnsFrom540AndADiameterWithin36To48) {
    struct Case {
        float available;
        int columns;
        float cell;
        float diameter;
    };
    // The gaps are 4 px, three of them between four columns and seven between eight. At 760 the
    // cell is floor(732 / 8) = 91 and 0.54 x 91 = 49.14 is cut to 48. At 100 the cell would be
    // (220 - 12) / 4 = 52, so the minimum of 58 applies, and 0.54 x 58 = 31.32 is raised to 36.
    const Case cases[] = {
        {539.0f, 4, 131.0f, 48.0f},  // floor((539 - 12) / 4)
        {540.0f, 8, 64.0f, 36.0f},   // floor((540 - 28) / 8) = 64; 0.54 x 64 = 34.56
        {760.0f, 8, 91.0f, 48.0f},
        {100.0f, 4, 58.0f, 36.0f},   // the width reads as 220 and the cell as at least 58
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available);
        const KnobGrid grid = knob_grid(c.available);
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_EQ(grid.cell_width, c.cell);
        EXPECT_FLOAT_EQ(grid.diameter, c.diameter);
        EXPECT_FLOAT_EQ(grid.row_height, c.diameter + 36.0f);
    }
}

TEST_F(Inspector, ThePresetRowGetsTheLabelAndTheKnobs) {
    state_.active_preset = std::string("Gone");
    std::string label;
    float width = 0.0f;
    bool modified = false;
    KnobValues knobs;
    // A value the correction's knobs cannot have, since retune is limited to 0 and up: the
    // comparison at the end fails if the callback never ran.
    knobs.retune_ms = -1.0f;
    preset_row_ = [&](float w, std::string_view l, bool m, const KnobValues& k) {
        width = w;
        label = std::string(l);
        modified = m;
        knobs = k;
    };
    frame();
    EXPECT_EQ(label, "Gone *");
    EXPECT_TRUE(modified);
    EXPECT_GE(width, 116.0f);
    EXPECT_EQ(knobs, knobs_from_correction(view_.project->correction, 0.0f));
}

TEST_F(Inspector, BelowFiveHundredFortyTheKnobsMakeTwoRowsOfFour) {
    frame();
    // No note is selected, so there are no faders among the sliders and the count is that of the
    // knobs.
    std::vector<kavri::AccessNode> knobs = nodes(kavri::AccessRole::Slider);
    ASSERT_EQ(knobs.size(), 8u);
    std::set<float> tops;
    for (const auto& k : knobs) tops.insert(k.rect.top);
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_EQ(std::count_if(knobs.begin(), knobs.end(), [&](const auto& k) { return k.rect.top == *tops.begin(); }),
              4);
    // Past the 540 px at which the grid changes to eight columns, so a single top edge is left.
    width_ = 620.0f;
    frame();
    tops.clear();
    for (const auto& k : nodes(kavri::AccessRole::Slider)) tops.insert(k.rect.top);
    EXPECT_EQ(tops.size(), 1u);
}

TEST_F(Inspector, AKnobDragIsContinuingEveryFrameAndEndsWithOneGestureEnd) {
    frame();
    const std::optional<kavri::Rect> knob = slider("Formant");
    ASSERT_TRUE(knob);
    const float x = (knob->left + knob->right) * 0.5f;
    const float y = (knob->top + knob->bottom) * 0.5f;
    frame({PointerMoved{x, y}});
    frame({ButtonEvent{PointerButton::Primary, true, x, y}});
    for (int i = 1; i <= 3; ++i) {
        // Up is a smaller y, and moving up raises the value: 12, 24 and 36 px above the press.
        frame({PointerMoved{x, y - 12.0f * static_cast<float>(i)}});
        ASSERT_EQ(actions_.size(), 1u) << i;
        const auto& formant = std::get<action::SetGlobalFormant>(actions_[0]);
        EXPECT_TRUE(formant.continuing);
        EXPECT_GT(formant.semitones, 0.0f);
    }
    // The release is at the point of the last move, so the gesture end comes alone, without
    // another formant change.
    frame({ButtonEvent{PointerButton::Primary, false, x, y - 36.0f}});
    ASSERT_EQ(actions_.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<action::EndGesture>(actions_[0]));
}

TEST_F(Inspector, TheVibratoLineNeedsMoreThanTwoCents) {
    NoteRow row = row_of(3);
    row.vibrato_rate_hz = 5.5f;
    // Exactly 2 cents is still too little; the line needs more. The fader for keeping vibrato does
    // not depend on it.
    row.vibrato_depth_cents = 2.0f;
    set_rows({row});
    state_.note_selection = {3};
    frame();
    // The literal is split before the digit because a hex escape takes in every hex digit that
    // follows it.
    EXPECT_FALSE(shows_text("Vibrato 5.5 Hz \xC2\xB7 \xC2\xB1" "2\xC2\xA2"));
    EXPECT_TRUE(slider("Vibrato Keep"));
    row.vibrato_depth_cents = 35.0f;
    set_rows({row});
    frame();
    EXPECT_TRUE(shows_text("Vibrato 5.5 Hz \xC2\xB7 \xC2\xB1" "35\xC2\xA2"));
}

TEST_F(Inspector, AZeroOffsetReadsWithAPlusSign) {
    NoteRow row = row_of(3);
    // Both parts are at or just below zero, so plain rounding to two decimals would print "-0.00".
    row.manual_cents = -0.0f;
    row.base_cents = -0.3f;  // -0.003 st: rounds to zero
    set_rows({row});
    state_.note_selection = {3};
    frame();
    // A missing fader gives "(none)", so the comparison fails with a readable text.
    const auto value_of = [&](std::string_view label) {
        for (const kavri::AccessNode& n : nodes(kavri::AccessRole::Slider))
            if (n.label == label) return n.value;
        return std::string("(none)");
    };
    EXPECT_EQ(value_of("Pitch Offset"), "+0.00 st");
}

TEST_F(Inspector, WithoutASelectionTheHintShows) {
    // A row is present but not selected: the hint depends on the selection, not on an empty clip.
    set_rows({row_of(3)});
    frame();
    EXPECT_TRUE(shows_text(kavri::translate_text(kEnglish, "note.none")));
    EXPECT_FALSE(slider("Note Gain"));
}

}  // namespace
}  // namespace app::views
