/*
 * Drives the application's modal dialogs without a real window, through a scene that redraws them
 * on every pass from one view, one view state and one set of knob values. A test sets an open flag
 * or a choice in the state, lets the scene settle, then clicks or presses Escape and checks two
 * results: what the dialogs wrote back into the state and which actions they queued. Controls are
 * found through the access nodes of the latest pass, so a lookup has to follow the pass that draws
 * the control. Tables of sheet specs, shortcut groups and result codes are checked by direct
 * calls, with no scene.
 */
#include "app/views/shell/dialogs.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/i18n/app_texts.hpp"
#include "app/views/sheets/app_modal_sheets.hpp"
#include "engine/model/project.hpp"
#include "views/shell/shell_scene.hpp"

namespace {

using kavri::AccessRole;
using shell_test::centre;
using shell_test::ShellScene;

// The dialogs of every pass over a project named "Lead Take".
struct DialogScene : ShellScene {
    app::KnobValues knobs{0.7f, 40.0f, 0.2f, 8.0f, 1.1f, 0.3f, 0.4f, -1.5f};

    // The draw callback keeps `this` and reads the view, state and knobs anew on each pass, so a
    // test can change them between passes. For the same reason a scene must stay where it was
    // built: a copy's callback would still draw the first scene.
    DialogScene() {
        auto project = std::make_shared<engine::Project>();
        project->name = "Lead Take";
        view.project = project;
        draw = [this](app::AppActionList& queued) {
            app::views::show_app_dialogs(kit(), view, state, queued, knobs);
        };
    }
    // The format box is the first combo box drawn in the export sheet and the sample rate box the
    // second, so a combo box added above them would shift both lookups.
    std::string format_shown() const { return node_of_role(AccessRole::ComboBox, 0); }
    // Counts from zero in drawing order. `seen` goes up only on a node of the right role, because
    // && stops before it otherwise: index 1 passes over the first combo box and returns the label
    // of the second. With too few nodes the result is an empty string.
    std::string node_of_role(AccessRole role, std::size_t index) const {
        std::size_t seen = 0;
        for (const kavri::AccessNode& n : const_cast<DialogScene*>(this)->kit().access_nodes())
            if (n.role == role && seen++ == index) return n.label;
        return {};
    }
    // Works as a user does: it opens the first combo box, then clicks the row with this label. The
    // row is looked up after the first click because the list is not open before it. A failed
    // ASSERT leaves only this helper, and the calling test goes on to its own checks.
    void choose_format(std::string_view label) {
        const kavri::AccessNode* trigger = nullptr;
        for (const kavri::AccessNode& n : kit().access_nodes())
            if (n.role == AccessRole::ComboBox) {
                trigger = &n;
                break;
            }
        ASSERT_NE(trigger, nullptr);
        click(centre(trigger->rect));
        const kavri::AccessNode* row = node(AccessRole::ListItem, label);
        ASSERT_NE(row, nullptr) << label;
        click(centre(row->rect));
    }
    // Found by its id, so the lookup does not depend on the label. The tests call it again after
    // each change, since `enabled` and the rectangle belong to the pass that was drawn.
    const kavri::AccessNode* dither() const { return node(kavri::KitId::of("export-dither")); }
};

TEST(ModalSheets, EachOpenFlagShowsItsSheetAndItsClosedReportClearsTheFlag) {
    struct Case {
        const char* id;
        // A pointer to member lets one loop set and read a different flag of the state in each
        // case.
        bool app::ViewState::*flag;
    };
    const Case cases[] = {{"melvane-settings-modal", &app::ViewState::settings_open},
                          {"melvane-export-modal", &app::ViewState::export_open},
                          {"melvane-save-preset-modal", &app::ViewState::save_preset_open}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        DialogScene scene;
        scene.settle();
        EXPECT_FALSE(scene.shown(c.id));
        scene.state.*c.flag = true;
        scene.settle();
        EXPECT_TRUE(scene.shown(c.id));
        // The ids are compared as pointers, which is enough here: both come from the same table,
        // so only the case itself has an equal pointer.
        for (const Case& other : cases)
            if (other.id != c.id) {
                EXPECT_FALSE(scene.shown(other.id)) << other.id;
            }
        scene.press(kavri::Key::Escape);
        EXPECT_FALSE(scene.state.*c.flag);
        EXPECT_FALSE(scene.shown(c.id));
        // Closing one of these sheets only clears its flag. The unsaved changes dialog differs:
        // there Escape also queues an action.
        EXPECT_TRUE(scene.actions.empty());
    }
}

TEST(ModalSheets, TheSheetsCarryTheirTitlesWidthsAndCloseLabel) {
    const kavri::TextCatalog catalog = app::app_text_catalog(kavri::UiLanguage::English);
    struct Case {
        app::views::AppSheet sheet;
        const char* title;
        float width;
    };
    const Case cases[] = {{app::views::AppSheet::Settings, "Melvane Settings", 440.0f},
                          {app::views::AppSheet::Export, "Export Vocal Audio", 400.0f},
                          {app::views::AppSheet::SavePreset, "Save Custom Preset", 380.0f}};
    // The spec is read straight from the sheet and the catalogue, so no pass is drawn and the
    // English texts are compared exactly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const kavri::ModalSpec spec = app::views::app_sheet_spec(c.sheet, catalog);
        EXPECT_EQ(spec.title, c.title);
        EXPECT_EQ(spec.width, c.width);
        EXPECT_EQ(spec.close_label, "Close");
        EXPECT_TRUE(spec.dismiss_on_backdrop);
        EXPECT_TRUE(spec.close_on_escape);
    }
}

TEST(ModalSheets, TheExportRowsCloseAndStartClearTheExportFlag) {
    {
        DialogScene scene;
        scene.state.export_open = true;
        scene.settle();
        scene.click_button("Close");  // the action row's, below the header's
        EXPECT_FALSE(scene.state.export_open);
        EXPECT_TRUE(scene.actions.empty());
    }
    {
        DialogScene scene;
        scene.state.export_open = true;
        // The scope goes in as 2 and is 1 once the export has been queued, so starting an export
        // also changes the stored scope; the last check of this block holds that.
        scene.state.export_scope = 2;
        scene.settle();
        scene.click_button("Export Audio…");
        EXPECT_FALSE(scene.state.export_open);
        ASSERT_EQ(scene.actions.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<app::action::Export>(scene.actions[0]));
        EXPECT_EQ(scene.state.export_scope, 1);
    }
}

TEST(Dialogs, AboutResultCodesCloseItOrHandOverToTheShortcutSheet) {
    struct Case {
        std::uint8_t code;
        bool about_open;
        bool shortcuts_open;
    };
    // Codes 0, 2 and 4 leave the sheet open and code 1 just closes it. The others here, up to 200,
    // close it and open the shortcut sheet, so a code with no case of its own must end there too.
    const Case cases[] = {{0, true, false}, {1, false, false}, {2, true, false}, {3, false, true}, {4, true, false},
                          {5, false, true}, {6, false, true},  {200, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        app::ViewState state = app::init_view_state();
        state.about_open = true;
        app::views::apply_about_result(state, c.code);
        EXPECT_EQ(state.about_open, c.about_open);
        EXPECT_EQ(state.shortcuts_open, c.shortcuts_open);
    }
}

TEST(Dialogs, TheAboutSheetsShortcutsButtonOpensTheShortcutSheetInItsPlace) {
    DialogScene scene;
    scene.state.about_open = true;
    scene.settle();
    EXPECT_TRUE(scene.shown("melvane-about-modal"));
    // With the view this scene builds, the sheet offers no such button.
    EXPECT_EQ(scene.node(AccessRole::Button, "Notices"), nullptr);
    scene.click_button("Shortcuts");
    EXPECT_FALSE(scene.state.about_open);
    EXPECT_TRUE(scene.state.shortcuts_open);
    EXPECT_TRUE(scene.shown("melvane-shortcuts-modal"));
    EXPECT_FALSE(scene.shown("melvane-about-modal"));
    // Escape closes the shortcut sheet without bringing the about sheet back, since its flag was
    // cleared at the handover.
    scene.press(kavri::Key::Escape);
    EXPECT_FALSE(scene.state.shortcuts_open);
}

TEST(Dialogs, TheShortcutSheetHasItsGroupsInOrder) {
    const auto groups = app::views::app_shortcut_groups(app::app_text_catalog(kavri::UiLanguage::English));
    struct Group {
        const char* title;
        kavri::IconId icon;
        std::size_t rows;
    };
    // Order, icon and row count are all fixed here, so adding a shortcut to a group means raising
    // its count: a third row under "File" would turn its 2 into 3.
    const Group expected[] = {{"Vocal Sculpt Tools", 100, 9}, {"File", 65, 2}, {"Playback", 104, 6},
                              {"Edit", 115, 9},              {"View", 102, 4}};
    // Must stop the test on a mismatch, because the loop indexes both lists with the same counter
    // and the checks after it use fixed positions.
    ASSERT_EQ(groups.size(), std::size(expected));
    for (std::size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(groups[i].title, expected[i].title);
        EXPECT_EQ(groups[i].icon, expected[i].icon);
        EXPECT_EQ(groups[i].rows.size(), expected[i].rows);
    }
    EXPECT_EQ(groups[1].rows.front().label, "Save");
    EXPECT_EQ(groups[1].rows.front().keys, "Ctrl + S");
    EXPECT_EQ(groups[2].rows.front().label, "Play");
    EXPECT_EQ(groups[2].rows[4].keys, "Ctrl + Drag");
    EXPECT_EQ(groups[3].rows[1].keys, "Ctrl + Shift + Z / Ctrl + Y");
    EXPECT_EQ(groups[3].rows.back().keys, "Ctrl + Backspace / Ctrl + Del");
    EXPECT_EQ(groups[3].rows.back().label, "Reset Selected Notes");
}

TEST(Dialogs, UnsavedChangesResultsBecomeResolveOrKeepEditing) {
    struct Case {
        std::uint8_t code;
        std::optional<std::size_t> action;  // variant index
        std::optional<bool> save_first;
    };
    // The indices are taken from real action values, so reordering the alternatives of the action
    // variant does not break the table. Codes 1 and 2 give the same action and differ only in
    // save_first; code 0 means no choice yet.
    const Case cases[] = {{0, std::nullopt, std::nullopt},
                          {1, app::AppAction(app::action::ResolvePending{}).index(), true},
                          {2, app::AppAction(app::action::ResolvePending{}).index(), false},
                          {3, app::AppAction(app::action::KeepEditing{}).index(), std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        app::ViewState state = app::init_view_state();
        state.close_confirm_open = true;
        app::AppActionList actions;
        app::views::apply_close_confirm_result(c.code, state, actions);
        // The dialog stays open exactly when the code gives no action: code 0 leaves the flag set,
        // and 1, 2 and 3 clear it.
        EXPECT_EQ(state.close_confirm_open, !c.action.has_value());
        ASSERT_EQ(actions.size(), c.action ? 1u : 0u);
        // Without an action the list is empty, so there is no first element to read below.
        if (!c.action) continue;
        EXPECT_EQ(actions[0].index(), *c.action);
        if (c.save_first) {
            EXPECT_EQ(std::get<app::action::ResolvePending>(actions[0]).save_first, *c.save_first);
        }
    }
}

TEST(Dialogs, TheUnsavedChangesDialogShowsAndEscapeKeepsEditing) {
    DialogScene scene;
    scene.state.close_confirm_open = true;
    scene.settle();
    EXPECT_TRUE(scene.shown("melvane-close-confirm"));
    // Escape has the same outcome as result code 3 in the table above: the flag is cleared and
    // KeepEditing is queued, so the pending step is not resolved.
    scene.press(kavri::Key::Escape);
    EXPECT_FALSE(scene.state.close_confirm_open);
    ASSERT_EQ(scene.actions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<app::action::KeepEditing>(scene.actions[0]));
}

TEST(Dialogs, AnUnknownEncodingShowsTheFirstFormat) {
    DialogScene scene;
    scene.state.export_open = true;
    // Neither value matches an entry of its box, so both boxes fall back to showing their first
    // one. That is the 24-bit format, although encoding 0 is the 16-bit one, as the next test
    // shows: list order and stored code differ.
    scene.state.export_encoding = 9;
    scene.state.export_sample_rate = 22050;
    scene.settle();
    EXPECT_EQ(scene.format_shown(), "WAV 24-bit PCM");
    EXPECT_EQ(scene.node_of_role(AccessRole::ComboBox, 1), "44.1 kHz");
    EXPECT_EQ(scene.state.export_encoding, 9);  // until the user chooses
}

TEST(Dialogs, FloatTurnsDitherOffAndGreysItAnIntegerFormatEnablesItAgain) {
    DialogScene scene;
    scene.state.export_open = true;
    scene.state.export_encoding = 1;
    scene.state.export_dither = true;
    scene.settle();
    ASSERT_NE(scene.dither(), nullptr);
    EXPECT_TRUE(scene.dither()->enabled);
    scene.choose_format("WAV 32-bit Float");
    EXPECT_EQ(scene.state.export_encoding, 2);
    // Choosing the float format clears the stored setting itself as well as greying the control.
    EXPECT_FALSE(scene.state.export_dither);
    ASSERT_NE(scene.dither(), nullptr);
    EXPECT_FALSE(scene.dither()->enabled);
    scene.click(centre(scene.dither()->rect));
    EXPECT_FALSE(scene.state.export_dither);  // greyed: the click does nothing

    // Going back to an integer format only makes the control usable again. The earlier true is not
    // restored, so dither stays off until the click below turns it on.
    scene.choose_format("WAV 16-bit PCM");
    EXPECT_EQ(scene.state.export_encoding, 0);
    EXPECT_FALSE(scene.state.export_dither);
    EXPECT_TRUE(scene.dither()->enabled);
    scene.click(centre(scene.dither()->rect));
    EXPECT_TRUE(scene.state.export_dither);
}

TEST(Dialogs, ExportWhileARenderRunsAndSavingABlankNameAreDisabled) {
    struct Case {
        const char* name;
        bool app::ViewState::*flag;
        const char* button;
    };
    const Case cases[] = {{"Export Audio… while rendering", &app::ViewState::export_open, "Export Audio…"},
                          {"Save with a blank name", &app::ViewState::save_preset_open, "Save"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogScene scene;
        // Both conditions are set in both cases, but each button depends on its own: the export on
        // the running render, the save on the name, which counts as blank when it holds only
        // spaces and tabs.
        scene.view.status = app::AppStatus::Rendering;
        scene.state.preset_name = " \t  ";
        scene.state.*c.flag = true;
        scene.settle();
        const kavri::AccessNode* button = scene.node(AccessRole::Button, c.button);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->enabled);
        // A click on the disabled button must neither close the sheet nor queue anything, hence
        // the flag still set and the empty action list.
        scene.click(centre(button->rect));
        EXPECT_TRUE(scene.state.*c.flag);
        EXPECT_TRUE(scene.actions.empty());
    }
}

TEST(Dialogs, APresetNameIsSavedTrimmed) {
    DialogScene scene;
    scene.state.save_preset_open = true;
    scene.state.preset_name = "  Lead  ";
    scene.settle();
    scene.click_button("Save");
    EXPECT_FALSE(scene.state.save_preset_open);
    ASSERT_EQ(scene.actions.size(), 1u);
    // std::get throws when the action is of another kind, which fails the test, so no separate
    // check of the kind is needed. The knobs must arrive unchanged, as the scene holds them.
    const auto& saved = std::get<app::action::SaveCustomPreset>(scene.actions[0]);
    EXPECT_EQ(saved.name, "Lead");
    EXPECT_EQ(saved.knobs, scene.knobs);
}

TEST(Dialogs, SettingsChoicesAreStoredAndQueued) {
    DialogScene scene;
    scene.state.settings_open = true;
    scene.settle();
    scene.click_button("Light");
    scene.click_button("Teal");
    scene.click_button("Classic (Crisp)");
    EXPECT_EQ(scene.state.appearance, 1);
    EXPECT_EQ(scene.state.accent, 1);
    // Three clicks give three actions in click order, and the sheet stays open throughout: a
    // choice takes effect at once, with no confirming step.
    ASSERT_EQ(scene.actions.size(), 3u);
    EXPECT_EQ(std::get<app::action::SetAppearance>(scene.actions[0]).appearance, 1);
    EXPECT_EQ(std::get<app::action::SetAccent>(scene.actions[1]).accent, 1);
    EXPECT_EQ(std::get<app::action::SetRenderEngine>(scene.actions[2]).renderer, 1);
    EXPECT_TRUE(scene.state.settings_open);

    // The box is labelled with the current language, so it is found as "English" here and as
    // "Deutsch" after the choice.
    const kavri::AccessNode* language = scene.node(AccessRole::ComboBox, "English");
    ASSERT_NE(language, nullptr);
    scene.click(centre(language->rect));
    const kavri::AccessNode* german = scene.node(AccessRole::ListItem, "Deutsch");
    ASSERT_NE(german, nullptr);
    scene.click(centre(german->rect));
    EXPECT_EQ(scene.state.ui_language, kavri::UiLanguage::German);
    ASSERT_EQ(scene.actions.size(), 4u);
    EXPECT_EQ(std::get<app::action::SetLanguage>(scene.actions[3]).language, kavri::UiLanguage::German);
    EXPECT_NE(scene.node(AccessRole::ComboBox, "Deutsch"), nullptr);
    EXPECT_NE(scene.node(AccessRole::Button, "Hell"), nullptr) << "the body in German in the next pass";
}

}  // namespace
