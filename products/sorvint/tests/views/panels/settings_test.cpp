/*
 * Drives the settings sheet through whole frames and checks what it draws, which accessibility
 * nodes it exposes and which actions it queues. Each test builds a fixture whose draw callback
 * shows the sheet, sets inputs such as the panel, theme or language, and lets the frames settle
 * before it looks up texts and nodes or clicks. Choices made in the sheet are judged by the action
 * list, compared as a whole, so an extra or repeated action fails a test as much as a missing one.
 */
#include "sorvint/views/panels/settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "kavri/color.hpp"
#include "kavri/components/widget_info.hpp"
#include "kavri/i18n/kit_texts.hpp"
#include "kavri/i18n/language_state.hpp"
#include "kavri/kit_context.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

// The sheet open over the editor's window, settled after its entrance.
struct SheetFrames : ViewFrames {
    // The callback runs anew for each frame and reads the fields at that moment, so a test may
    // change them after construction. It captures this, so the fixture has to stay at the address
    // where it was built.
    explicit SheetFrames(float width = 1180.0f) : ViewFrames(width, 760.0f) {
        view.open_panel = EditorPanel::Settings;
        draw = [this] { shown = show_settings_sheet(kit(), view.open_panel, theme, audio, actions); };
    }
    AudioCardInputs audio;
    // Result of the latest frame drawn; empty when the sheet was not shown in it.
    std::optional<kavri::Rect> shown;
};

// Sets the lock flag in the kit's UI state. Call it before the frames that are to show the locked
// form.
void lock_host_language(kavri::KitContext& kit) { kavri::write_ui_state(kit, kavri::host_language_lock_id(), true); }

TEST(SettingsSheet, ShownOnlyWhileThePanelIsOpenAndNoWiderThanTheWindowAllows) {
    struct Case {
        const char* name;
        float window_width;
        EditorPanel panel;
        std::optional<float> width;  // none: not shown
    };
    // At 1180 points the window would leave 1180 - 24 = 1156, far more than 560, so there the
    // sheet's own width decides; at 500 the window does.
    const Case cases[] = {
        {"closed", 1180.0f, EditorPanel::None, std::nullopt},
        {"open on a wide window", 1180.0f, EditorPanel::Settings, 560.0f},
        {"open on a 500-point window: the screen area less 12 a side", 500.0f, EditorPanel::Settings, 476.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetFrames f(c.window_width);
        // The fixture opens the settings panel by itself, so the closed case has to replace that
        // before its first frame.
        f.view.open_panel = c.panel;
        f.settle();
        // Stops the test on a mismatch, which keeps the dereference of the rectangle below valid.
        ASSERT_EQ(f.shown.has_value(), c.width.has_value());
        EXPECT_EQ(f.node(AccessRole::Window, "Settings") != nullptr, c.width.has_value());
        if (c.width) {
            EXPECT_FLOAT_EQ(f.shown->width(), *c.width);
        }
        EXPECT_TRUE(f.actions.empty());
    }
}

TEST(SettingsSheet, EachWayOfClosingQueuesOneClose) {
    struct Case {
        const char* name;
        std::function<void(SheetFrames&)> close;
    };
    const Case cases[] = {
        {"the close button", [](SheetFrames& f) { ASSERT_TRUE(f.click_node(AccessRole::Button, "Close")); }},
        {"Escape", [](SheetFrames& f) { f.frame({key_press(kavri::Key::Escape)}); }},
        {"a press on the backdrop",
         [](SheetFrames& f) {
             // Close to the lower left corner of the 1180 by 760 window; the case relies on the
             // 560-wide sheet not reaching there.
             f.click({40.0f, 720.0f});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetFrames f;
        f.settle();
        c.close(f);
        // Further frames give a close request that repeats itself the chance to show up as a
        // second action, which the comparison would reject.
        f.settle(3);
        EXPECT_EQ(f.actions, (EditorActionList{action::ShowPanel{EditorPanel::None}}));
    }
}

TEST(SettingsSheet, TheAudioCardHoldsOnlyTheHostManagedEngineRow) {
    SheetFrames f;
    f.settle();
    const auto engine = f.text_origin("Audio engine", 13.0f);
    const auto managed = f.text_origin("Host-managed", 12.0f);
    const auto appearance = f.text_origin("Appearance", 15.5f, kavri::FontFamily::Emphasis);
    // The positions are dereferenced below, so all three texts must have been found.
    ASSERT_TRUE(engine && managed && appearance);
    EXPECT_LT(engine->y, appearance->y);
    EXPECT_GT(managed->x, engine->x + 200.0f);  // the control column at the right
    // No device, rate or buffer control: the only control above the appearance card is the sheet's close button.
    for (const kavri::AccessNode& n : f.kit().access_nodes()) {
        // The sheet's own window node also starts above the appearance card and is no control, so
        // its role is passed over.
        if (n.role != AccessRole::Window && n.rect.top < appearance->y) {
            EXPECT_EQ(n.label, "Close");
        }
    }
    EXPECT_FALSE(f.text_origin("Output", 13.0f));
    EXPECT_FALSE(f.text_origin("Sample rate", 13.0f));
}

// The separator lines drawn between `top` and `bottom`, each by the top of
// its vertices (a line's vertices lie within 4 points of each other).
std::vector<float> separator_lines(SheetFrames& f, float top, float bottom) {
    const kavri::Color line = kavri::scale_linear(f.palette().edge, 0.55f);
    // The comparison with the vertices is exact, so the expected colour goes to ImGui's form and
    // back first and carries whatever rounding that brings.
    const kavri::Color drawn_line = kavri::from_imgui_color(kavri::to_imgui_color(line));
    std::vector<float> ys;
    for (const auto& v : f.headless.drawn().vertices) {
        if (v.color == drawn_line && v.position.y > top && v.position.y < bottom) ys.push_back(v.position.y);
    }
    std::sort(ys.begin(), ys.end());
    std::vector<float> lines;
    for (const float y : ys) {
        if (lines.empty() || y > lines.back() + 4.0f) lines.push_back(y);
    }
    return lines;
}

TEST(SettingsSheet, TheAppearanceCardStacksThemeAccentAndLanguageWithASeparatorBetweenEach) {
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "host-locked language" : "language picker");
        SheetFrames f;
        if (locked) lock_host_language(f.kit());
        f.settle();
        const kavri::AccessNode* theme = f.node(AccessRole::RadioButton, "System");
        const kavri::AccessNode* accent = f.node(AccessRole::RadioButton, "Teal");
        const auto language = f.text_origin("Language", 13.0f);
        ASSERT_TRUE(theme && accent && language);
        // The range runs from the top of the theme buttons to the language label, so it spans
        // exactly the two gaps where a separator is expected.
        const std::vector<float> lines = separator_lines(f, theme->rect.top, language->y);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_GT(lines[0], theme->rect.bottom);
        EXPECT_LT(lines[0], accent->rect.top);
        EXPECT_GT(lines[1], accent->rect.bottom);
        const auto theme_label = f.text_origin("Theme", 13.0f);
        const auto accent_label = f.text_origin("Accent", 13.0f);
        ASSERT_TRUE(theme_label && accent_label);
        EXPECT_LT(theme_label->y, lines[0]);
        EXPECT_GT(accent_label->y, lines[0]);
        EXPECT_LT(accent_label->y, lines[1]);
    }
}

TEST(SettingsSheet, TheHostLockShowsTheNoteInPlaceOfThePicker) {
    SheetFrames locked;
    lock_host_language(locked.kit());
    locked.settle();
    EXPECT_EQ(locked.node(AccessRole::ComboBox), nullptr);
    EXPECT_TRUE(locked.text_origin("Follows host app", 12.0f));
    EXPECT_TRUE(locked.text_origin("Synchronized with the host software.", 11.0f));

    SheetFrames free;
    free.settle();
    EXPECT_FALSE(free.text_origin("Follows host app", 12.0f));
    ASSERT_TRUE(free.click_node(AccessRole::ComboBox, "English"));
    // The list items are looked up a few frames after the click that opens the picker.
    free.settle(3);
    std::vector<std::string> languages;
    for (const kavri::AccessNode& n : free.nodes(AccessRole::ListItem)) languages.push_back(n.label);
    // Compares the order as well as the names.
    EXPECT_EQ(languages, (std::vector<std::string>{"English", "简体中文", "繁體中文", "日本語", "한국어", "Deutsch",
                                                   "Français", "Español", "Português", "Русский"}));
}

TEST(SettingsSheet, AThemeOrAccentChoiceQueuesSetThemeWithTheOtherBytesKept) {
    // Large controls, reduced motion, dark, graphite: the first two bytes must survive.
    constexpr ThemeChoice applied{0x03020101};
    struct Case {
        const char* segment;
        std::optional<std::uint32_t> queued;  // none: nothing queued
    };
    // The appearance is the third byte from the low end and the accent the fourth. From
    // 0x03020101, Blue turns the 03 into 00 and gives 0x00020101, while Light turns the 02 into 01
    // and gives 0x03010101; the low 0101 stays in both.
    const Case cases[] = {
        {"Blue", 0x00020101},        // the second accent option is byte 0
        {"Teal", 0x01020101},        // the first is byte 1
        {"Amber", 0x02020101},       //
        {"Light", 0x03010101},       //
        {"System", 0x03000101},      //
        {"Graphite", std::nullopt},  // the applied accent chosen again
        {"Dark", std::nullopt},      // the applied appearance chosen again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        SheetFrames f;
        f.theme = applied;
        f.settle();
        ASSERT_TRUE(f.click_node(AccessRole::RadioButton, c.segment));
        f.settle(3);
        EditorActionList expected;
        // Without a value the expected list stays empty, so choosing what is already applied must
        // queue nothing at all.
        if (c.queued) expected.push_back(action::SetTheme{ThemeChoice{*c.queued}});
        EXPECT_EQ(f.actions, expected);
    }
}

TEST(SettingsSheet, TheAboutRowReadsTheVersionInTheActiveLanguage) {
    struct Case {
        kavri::UiLanguage language;
        const char* title;
    };
    const Case cases[] = {
        {kavri::UiLanguage::English, "Version 0.1.1"},
        {kavri::UiLanguage::German, "Version 0.1.1"},
        {kavri::UiLanguage::Spanish, "Versión 0.1.1"},
        {kavri::UiLanguage::Portuguese, "Versão 0.1.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SheetFrames f;
        kavri::store_active_language(f.kit(), c.language);
        f.settle();
        EXPECT_TRUE(f.text_origin(c.title, 13.0f));
        // The English title may appear just where it is also the expected one: German shares it,
        // while in Spanish and Portuguese its presence would mean an untranslated row.
        EXPECT_EQ(f.text_origin("Version 0.1.1", 13.0f).has_value(), std::string_view(c.title) == "Version 0.1.1");
    }
}

TEST(SettingsSheet, AboutThisBuildClosesTheSheetThenOpensAbout) {
    SheetFrames f;
    f.settle();
    ASSERT_TRUE(f.click_node(AccessRole::Button, "About this build"));
    // The order counts: the sheet's close request has to come ahead of the request to open About.
    EXPECT_EQ(f.actions, (EditorActionList{action::ShowPanel{EditorPanel::None}, action::SetAboutOpen{true}}));
}

}  // namespace
}  // namespace sorvint::testing
