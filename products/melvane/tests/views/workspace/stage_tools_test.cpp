#include "views/workspace/stage_tools.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/actions/action_handler.hpp"
#include "views/workspace/testing_workspace_ui.hpp"

namespace app::views {
namespace {

TEST(StageTools, WidthsPickTheIconOrTextForms) {
    struct Case {
        float width;
        bool ripple_icon, toggles_icon, guide_compact;
    };
    const Case cases[] = {{900, true, true, true},    {1000, false, true, true},   {1100, false, false, true},
                          {1179, false, false, true}, {1180, false, false, false}, {100, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const StageToolsForms forms = stage_tools_forms(c.width);
        EXPECT_EQ(forms.ripple_icon, c.ripple_icon);
        EXPECT_EQ(forms.view_toggles_icon, c.toggles_icon);
        EXPECT_EQ(forms.guide_compact, c.guide_compact);
    }
}

TEST(StageTools, EightToolsWithoutByteSix) {
    ASSERT_EQ(std::size(kStageTools), 8u);
    for (const StageTool& t : kStageTools) EXPECT_NE(static_cast<int>(t.tool), 6);
}

TEST(StageTools, AToolButtonSetsTheTool) {
    testing::WorkspaceUi ui;
    ViewContext view;
    ViewState state = init_view_state();
    AppActionList actions;
    const auto draw = [&] {
        ImGui::SetCursorScreenPos({0, 0});
        ImGui::BeginChild("stage", {1100, 36});
        show_stage_tools_strip(view, 8.0, state, actions);
        ImGui::EndChild();
    };
    ui.click(10 + 26 + 12, 4 + 14, draw);  // the second tool: draw
    EXPECT_EQ(state.canvas_tool, CanvasTool::Draw);
    EXPECT_EQ(state.canvas_viewport.tool, CanvasTool::Draw);
    EXPECT_TRUE(actions.empty());
}

TEST(GuideMenu, AlignAndClearNeedAGuideTheOpenEntriesAlwaysWork) {
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded);
        const auto entries = guide_menu_entries(loaded, true);
        EXPECT_EQ(entries[0].key, "fx.open_midi_guide");
        EXPECT_TRUE(entries[0].enabled);
        EXPECT_TRUE(entries[1].enabled);
        EXPECT_EQ(entries[2].key, "fx.align_guide");
        EXPECT_EQ(entries[2].enabled, loaded);
        EXPECT_TRUE(entries[3].checked);
        EXPECT_EQ(entries[4].key, "fx.clear_guide");
        EXPECT_EQ(entries[4].enabled, loaded);
    }
}

TEST(GuideMenu, TheFirstEntryAsksForAMidiGuide) {
    testing::WorkspaceUi ui;
    AppActionList actions;
    bool overlay = false, copy = false;
    const auto draw = [&] {
        ImGui::SetCursorScreenPos({20, 20});
        show_guide_menu_items(ui.texts(), actions, false, overlay, copy);
    };
    ui.click(60, 34, draw);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(std::get<action::ChooseFile>(actions[0]).kind, FileDialogKind::MidiGuide);
}

TEST(Presets, ResetIsDisabledWhileTheKnobsMatchCleanAndDeleteOnlyForCustom) {
    KnobValues clean = builtin_preset_knobs(BuiltinPreset::Clean);
    EXPECT_FALSE(preset_row_buttons(BuiltinPreset::Clean, clean).reset_enabled);
    clean.retune_ms = 1.0f;  // within 1.5 ms
    EXPECT_FALSE(preset_row_buttons(BuiltinPreset::Clean, clean).reset_enabled);
    EXPECT_TRUE(preset_row_buttons(BuiltinPreset::Clean, builtin_preset_knobs(BuiltinPreset::Natural)).reset_enabled);
    for (std::uint8_t b = 0; b < 6; ++b)
        EXPECT_FALSE(preset_row_buttons(static_cast<BuiltinPreset>(b), clean).delete_shown) << int(b);
    EXPECT_TRUE(preset_row_buttons(std::string("Mine"), clean).delete_shown);
}

struct PresetRow : ::testing::Test {
    void draw() {
        ImGui::SetCursorScreenPos({20, 20});
        show_global_preset_row(200, "Clean (No Tuning)", false, active, knobs, {}, ui.texts(), actions);
    }
    testing::WorkspaceUi ui;
    ActivePreset active = BuiltinPreset::Clean;
    KnobValues knobs = builtin_preset_knobs(BuiltinPreset::Clean);
    AppActionList actions;
};

TEST_F(PresetRow, TheResetButtonActsOnlyWhenTheKnobsMoved) {
    // Box 200, gap 4, save button, gap 4, then reset: its middle at 20 + 200 + 4 + w + 4 + w / 2.
    float x = 0;
    ui.frame([&] {
        draw();
        x = ImGui::GetItemRectMin().x + ImGui::GetItemRectSize().x / 2;
    });
    ui.click(x, 34, [&] { draw(); });
    EXPECT_TRUE(actions.empty());
    knobs.retune_ms = 30.0f;
    ui.click(x, 34, [&] { draw(); });
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(std::get<action::ApplyBuiltinPreset>(actions[0]).preset, BuiltinPreset::Clean);
}

TEST_F(PresetRow, TheMenuAppliesTheChosenBuiltinPreset) {
    const auto draw_row = [&] { draw(); };
    ui.click(120, 34, draw_row);  // the box: 20..220 x 20..48
    ASSERT_TRUE(actions.empty());
    // The menu under the box, 10 px inside: rows of 28 px, 1 px apart; "Hard Tune" is the fifth.
    ui.click(120, 48 + 4 + 10 + 4 * 29 + 14, draw_row);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(std::get<action::ApplyBuiltinPreset>(actions[0]).preset, BuiltinPreset::HardTune);
}

TEST(FxMenuTexts, EnglishAndChineseTablesAndTheFallback) {
    const CompanionInsert insert;
    const FxMenuTexts en = fx_menu_texts("fx", insert, kavri::UiLanguage::English);
    EXPECT_EQ(en[FxText::Add], "Add Plugin FX");
    EXPECT_EQ(en[FxText::Scanning], "Scanning\xE2\x80\xA6");
    EXPECT_EQ(en[FxText::PresetTip], "Choose a plugin preset");
    EXPECT_EQ(en.width, 138.0f);
    EXPECT_EQ(en.id, "fx");
    const FxMenuTexts zh = fx_menu_texts("fx", insert, kavri::UiLanguage::SimplifiedChinese);
    EXPECT_EQ(zh[FxText::Add], "加载插件效果");
    EXPECT_EQ(zh[FxText::OpenRack], "打开面板");
    EXPECT_EQ(zh[FxText::CloseRack], "关闭面板");
    EXPECT_EQ(zh[FxText::Bypass], "旁通");
    EXPECT_EQ(fx_menu_texts("fx", insert, kavri::UiLanguage::Unset)[FxText::Add], "Add Plugin FX");
    for (std::uint8_t l = 0; l < 10; ++l)
        for (std::size_t t = 0; t < kFxTextCount; ++t)
            EXPECT_FALSE(fx_menu_texts("fx", insert, static_cast<kavri::UiLanguage>(l)).texts[t].empty());
}

}  // namespace
}  // namespace app::views
