/*
 * Checks the stage tool strip with its canvas zoom controls, and the guide menu, preset row and
 * plug-in menu texts that go with it. Pure helpers that pick forms, labels or enabled states are
 * compared with small tables. The widgets are drawn in headless ImGui frames and clicked at screen
 * positions worked out from the layout or read from access nodes. A click then either edits view
 * state in place or queues an action in a list, and the tests look at whichever of the two the
 * widget uses.
 */
#include "views/workspace/stage_tools.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "app/actions/action_handler.hpp"
#include "app/state/custom_presets/knob_values.hpp"
#include "views/workspace/testing_workspace_ui.hpp"

namespace app::views {
namespace {

// The three forms switch to text one after another as the row grows: ripple somewhere between 900
// and 1000, the view toggles between 1000 and 1100, and the guide exactly at 1180. The 100-wide
// case shows that a very small width still yields the compact forms.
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

// The cast compares the enum's stored number, not the position in the table. Reordering
// kStageTools keeps this test passing, while giving one of its tools the value 6 breaks it.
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
    // The child starts at (0, 0), so these are row coordinates: 10 of margin, one button step of
    // 26, then 12 into the second button gives x = 48, and y = 18 is half of the 36-pt row.
    ui.click(10 + 26 + 12, 4 + 14, draw);  // the second tool: draw
    EXPECT_EQ(state.canvas_tool, CanvasTool::Draw);
    // The chosen tool is held twice, in the view state and in the canvas viewport, and one click
    // has to change both. The empty action list shows that this is a view change that asks nothing
    // of the application.
    EXPECT_EQ(state.canvas_viewport.tool, CanvasTool::Draw);
    EXPECT_TRUE(actions.empty());
}

// The zoom controls drawn at (0, 0) over a 600-pt row, with a width of their own.
class ZoomControls : public ::testing::Test {
protected:
    // The width argument is just the room the controls are told they have; the child window stays
    // 600 wide. The right edge is therefore at 600 in every case, whichever groups are shown.
    void draw(float width) {
        ImGui::SetCursorScreenPos({0, 0});
        ImGui::BeginChild("zoom", {600, 28});
        show_canvas_zoom_controls(width, ui_.texts(), notes_, selection_, viewport_, kavri::dark_palette_base(), 8.0);
        ImGui::EndChild();
    }
    // Matches the whole label, so "Fit" and "Fit (Z)" are told apart, and returns null when no
    // node of the last frame has it. The pointer leads into the kit's own list, so use it before
    // drawing another frame.
    const kavri::AccessNode* node(std::string_view label) {
        for (const kavri::AccessNode& n : ui_.kit().access_nodes())
            if (n.label == label) return &n;
        return nullptr;
    }
    // Draws one frame first so that the access nodes exist, then clicks the middle of the named
    // control. A label that is not found ends this helper, not the test that called it.
    void click(std::string_view label, float width) {
        ui_.frame([&] { draw(width); });
        const kavri::AccessNode* at = node(label);
        ASSERT_NE(at, nullptr) << label;
        // Copied because the click below draws four more frames, after which the node pointer
        // should no longer be relied on.
        const kavri::Rect r = at->rect;
        ui_.click((r.left + r.right) / 2, (r.top + r.bottom) / 2, [&] { draw(width); });
    }

    // GoogleTest builds a new fixture for every test, so the notes and the selection start empty
    // and the viewport at its defaults. Within one test the viewport carries over from click to
    // click.
    testing::WorkspaceUi ui_;
    std::vector<kavri_pitch::NoteBlob> notes_;
    kavri_pitch::NoteSelection selection_;
    kavri_pitch::CanvasViewport viewport_ = kavri_pitch::new_canvas_viewport();
};

TEST_F(ZoomControls, TheWidthDecidesWhichGroupsShow) {
    struct Case {
        float width;
        bool pitch, pan, level;
    };
    // The cases sit on both sides of each limit: the level button appears at 165, the pitch group
    // at 235 and the pan thumb at 440. Fit, zoom in and zoom out are expected at all of these
    // widths.
    const Case cases[] = {{164, false, false, false}, {165, false, false, true}, {234, false, false, true},
                          {235, true, false, true},   {439, true, false, true},  {440, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ui_.frame([&] { draw(c.width); });
        const kavri::AccessNode* fit = node("Fit (Z)");
        const kavri::AccessNode* zoom_out = node("Zoom Out (-)");
        ASSERT_NE(fit, nullptr);
        ASSERT_NE(zoom_out, nullptr);
        EXPECT_NE(node("Zoom In (+)"), nullptr);
        EXPECT_EQ(node("Zoom Pitch Axis In (Shift +)") != nullptr, c.pitch);
        EXPECT_EQ(node("Zoom Pitch Axis Out (Shift -)") != nullptr, c.pitch);
        // At the default zoom the level button is labelled "Fit", which is why that text stands
        // for it here.
        EXPECT_EQ(node("Fit") != nullptr, c.level);
        // Right to left: the first control ends at the row's right edge, zoom out comes last.
        const kavri::AccessNode* first = c.pitch ? node("Zoom Pitch Axis In (Shift +)") : fit;
        EXPECT_NEAR(first->rect.right, 600.0f, 0.5f);
        EXPECT_LT(zoom_out->rect.right, fit->rect.left);
        if (c.pitch) {
            // The pan thumb (52 wide) between fit and the pitch group.
            const float gap = node("Zoom Pitch Axis Out (Shift -)")->rect.left - fit->rect.right;
            // The thumb is recognised by the space it takes: a gap wider than its 52 points means
            // that it was laid out between the two groups.
            EXPECT_EQ(gap > 52.0f, c.pan);
        }
    }
}

// Row heights round to the nearest whole number, so 22.4 gives 22 and 22.5 gives 23. NaN and
// values beyond the int range need handling before the conversion, which C++ leaves undefined for
// them; the expected results are 0 and the largest int. A time zoom close to 1 gives the text
// passed in, 2.74 keeps one decimal and 14.2 keeps none.
TEST(ZoomLabels, RowHeightAndZoomLevel) {
    EXPECT_EQ(pitch_row_height_label(22.4f), "22px");
    EXPECT_EQ(pitch_row_height_label(22.5f), "23px");
    EXPECT_EQ(pitch_row_height_label(std::nanf("")), "0px");
    EXPECT_EQ(pitch_row_height_label(1e12f), "2147483647px");
    EXPECT_EQ(time_zoom_label(1.02, "Fit"), "Fit");
    EXPECT_EQ(time_zoom_label(2.74, "Fit"), "2.7\xC3\x97");
    EXPECT_EQ(time_zoom_label(14.2, "Fit"), "14\xC3\x97");
}

// A width of 600 is above the 440 limit, so all groups are there to click. One pitch step
// multiplies the row height by 1.16, from 22 to 25.52, and the step out brings it back to 22.
TEST_F(ZoomControls, EachButtonZoomsAndTheLevelButtonResetsTheView) {
    click("Zoom Pitch Axis In (Shift +)", 600);
    EXPECT_NEAR(viewport_.row_height, 22.0f * 1.16f, 1e-3f);
    click("Zoom Pitch Axis Out (Shift -)", 600);
    EXPECT_NEAR(viewport_.row_height, 22.0f, 1e-3f);
    click("Zoom In (+)", 600);
    EXPECT_NEAR(viewport_.time_zoom, 1.4, 1e-9);
    // Two steps in and one out: 1.4 * 1.4 = 1.96, then back to 1.4. A step out undoes exactly one
    // step in, within the rounding that the tolerance allows.
    click("Zoom In (+)", 600);
    click("Zoom Out (-)", 600);
    EXPECT_NEAR(viewport_.time_zoom, 1.4, 1e-9);
    // The level shows the zoom and a click returns every view field to its default.
    viewport_.scroll_start = 2.0;
    viewport_.pending_offset = 40.0f;
    viewport_.initial_scrolled = true;
    viewport_.row_height = 30.0f;
    // The button has to be looked up by its present text, since its label follows the zoom and no
    // longer reads "Fit".
    click("1.4\xC3\x97", 600);
    EXPECT_EQ(viewport_.time_zoom, 1.0);
    EXPECT_EQ(viewport_.scroll_start, 0.0);
    EXPECT_EQ(viewport_.row_height, 22.0f);
    // A reset pending offset holds no value at all, which differs from an offset of 0.
    EXPECT_FALSE(viewport_.pending_offset.has_value());
    EXPECT_FALSE(viewport_.initial_scrolled);
    // Fit frames the selected note only.
    notes_ = {{.id = 1, .start = 0.5, .end = 1.0, .pitch = 60.0f, .envelope = {}},
              {.id = 2, .start = 6.0, .end = 7.0, .pitch = 72.0f, .envelope = {}}};
    // Note 2 runs from 6.0 to 7.0 in a length of 8.0. With 0.25 on both sides the view spans 1.5,
    // so the zoom is 8.0 / 1.5 and the scroll starts at 6.0 - 0.25 = 5.75. The pitch to centre on
    // is the note's own 72. Note 1 starts at 0.5 and would pull the view far to the left if it
    // were counted.
    selection_ = {2};
    click("Fit (Z)", 600);
    EXPECT_NEAR(viewport_.time_zoom, 8.0 / 1.5, 1e-9);
    EXPECT_NEAR(viewport_.scroll_start, 5.75, 1e-9);
    EXPECT_EQ(viewport_.pending_centre, 72.0f);
}

TEST(StageTools, TheZoomControlsEndTheRow) {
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
    // One frame is enough to fill the access nodes that the search below goes through.
    ui.frame(draw);
    const auto& nodes = ui.kit().access_nodes();
    const auto pitch_in =
        std::ranges::find_if(nodes, [](const kavri::AccessNode& n) { return n.label == "Zoom Pitch Axis In (Shift +)"; });
    ASSERT_NE(pitch_in, nodes.end());
    // Inside the strip the controls stop 10 points before the row's right edge, at 1090, unlike
    // the bare controls above, which reach the edge itself.
    EXPECT_NEAR(pitch_in->rect.right, 1100.0f - 10.0f, 0.5f);
    // The coordinates are computed from the iterator before click draws anything, so the node list
    // may change afterwards. The larger row height shows that the strip works on the viewport
    // inside the view state.
    ui.click((pitch_in->rect.left + pitch_in->rect.right) / 2, (pitch_in->rect.top + pitch_in->rect.bottom) / 2, draw);
    EXPECT_GT(state.canvas_viewport.row_height, 22.0f);
}

TEST(GuideMenu, AlignAndClearNeedAGuideTheOpenEntriesAlwaysWork) {
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded);
        // The entries are addressed by index, so their order is part of what is checked: opening
        // first, aligning third, clearing fifth. The second argument is true in both rounds, and
        // the fourth entry comes out checked.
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
    // The size is asserted first because indexing an empty list would be undefined. The std::get
    // below throws if the queued action is of another type.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(std::get<action::ChooseFile>(actions[0]).kind, FileDialogKind::MidiGuide);
}

// The knobs are compared with a tolerance: a retune_ms of 1.0 still counts as Clean, while the
// knobs of Natural under the Clean preset enable the reset.
TEST(Presets, ResetIsDisabledWhileTheKnobsMatchCleanAndDeleteOnlyForCustom) {
    KnobValues clean = builtin_preset_knobs(BuiltinPreset::Clean);
    EXPECT_FALSE(preset_row_buttons(BuiltinPreset::Clean, clean).reset_enabled);
    clean.retune_ms = 1.0f;  // within 1.5 ms
    EXPECT_FALSE(preset_row_buttons(BuiltinPreset::Clean, clean).reset_enabled);
    EXPECT_TRUE(preset_row_buttons(BuiltinPreset::Clean, builtin_preset_knobs(BuiltinPreset::Natural)).reset_enabled);
    // Walks the preset numbers 0 to 5 by cast. The int in the message matters, because a
    // std::uint8_t would be printed as a character.
    for (std::uint8_t b = 0; b < 6; ++b)
        EXPECT_FALSE(preset_row_buttons(static_cast<BuiltinPreset>(b), clean).delete_shown) << int(b);
    // A custom preset is identified by its name as a string instead of by an enum value, and that
    // alone makes the delete button appear.
    EXPECT_TRUE(preset_row_buttons(std::string("Mine"), clean).delete_shown);
}

// draw reads the members at the time of the call, so a test changes the knobs between two clicks
// and the next frame shows the row for the new values.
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
    // The button's width is not known beforehand, so its middle is measured. This works because
    // ImGui reports the item submitted last, which means the reset button has to stay the last
    // item of the row.
    ui.frame([&] {
        draw();
        x = ImGui::GetItemRectMin().x + ImGui::GetItemRectSize().x / 2;
    });
    ui.click(x, 34, [&] { draw(); });
    EXPECT_TRUE(actions.empty());
    // Moves the knobs well past the tolerance, so the same click that did nothing before now
    // queues the preset.
    knobs.retune_ms = 30.0f;
    ui.click(x, 34, [&] { draw(); });
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(std::get<action::ApplyBuiltinPreset>(actions[0]).preset, BuiltinPreset::Clean);
}

// Two clicks are needed, one to open the menu and one to choose. The fifth row has index 4, so its
// middle is at 48 + 4 + 10 + 4 * 29 + 14 = 192; another preset placed before it would shift that
// position.
TEST_F(PresetRow, TheMenuAppliesTheChosenBuiltinPreset) {
    const auto draw_row = [&] { draw(); };
    ui.click(120, 34, draw_row);  // the box: 20..220 x 20..48
    // Opening the menu must not queue anything, or the count after the choice would be off.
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
    EXPECT_EQ(zh[FxText::Bypassed], "已旁通");
    // A language that is not set falls back to the English table.
    EXPECT_EQ(fx_menu_texts("fx", insert, kavri::UiLanguage::Unset)[FxText::Add], "Add Plugin FX");
    // Covers the language numbers 0 to 9 and every text slot, so a table with a missing entry
    // shows up here even when its language has no checks of its own.
    for (std::uint8_t l = 0; l < 10; ++l)
        for (std::size_t t = 0; t < kFxTextCount; ++t)
            EXPECT_FALSE(fx_menu_texts("fx", insert, static_cast<kavri::UiLanguage>(l)).texts[t].empty());
}

}  // namespace
}  // namespace app::views
