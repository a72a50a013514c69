/*
 * Tests a select: its trigger, the popup list with an optional filter, keyboard stepping,
 * placement on the screen and its behaviour inside a modal. The scene holds the options, selection
 * and filter text between passes and rebuilds the select's description in each one. Tests send
 * input, let the popup settle over empty passes, then read the result from the published
 * accessibility nodes: a combo box for the trigger, list items for the rows and a label for the
 * message shown when nothing matches. Node lookups reflect what was last drawn, so they are
 * repeated after further input.
 */
#include "kavri/components/select.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "kavri/components/modal.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/theme.hpp"
#include "menu/menu_fixture.hpp"

namespace {

using namespace menu_test;
using kavri::AccessRole;
using kavri::Point;
using kavri::Rect;
using kavri::SelectOption;

// A select at (20, 20) over Alpha, Beta (disabled), Gamma, Delta with a
// description.
struct SelectScene {
    explicit SelectScene(float width = 800.0f, float height = 600.0f) : headless(width, height) {}

    kavri::testing::HeadlessContext headless;
    std::vector<SelectOption> options = {
        {std::nullopt, "Alpha", kavri::kNoIcon, true},
        {std::nullopt, "Beta", kavri::kNoIcon, false},
        {std::nullopt, "Gamma", kavri::kNoIcon, true},
        {"the fourth letter", "Delta", kavri::kNoIcon, true},
    };
    // An option index or nothing. It may lie outside the list: 9 with four options shows the
    // placeholder and steps as if nothing were chosen.
    kavri::SelectSelection selection;
    std::optional<std::string_view> placeholder;
    bool with_filter = false;
    std::optional<std::string_view> empty_text;
    // The select edits this string through a pointer, so it lives in the scene and not in the
    // pass.
    std::string filter;
    float room = 0.0f;  // > 0: the select sits in a region this wide
    float width = 200.0f;
    Point at{20.0f, 20.0f};
    kavri::KitResponse last;
    int changes = 0;

    kavri::KitContext& kit() { return headless.kit(); }
    void frame(const std::vector<InputEvent>& events = {}) {
        headless.frame(events, [&] {
            kavri::install_kit_theme(kavri::theme_for_appearance({true, false, kavri::Appearance::Dark, {}}, kit()),
                                     kit());
            ImGui::SetCursorScreenPos({at.x, at.y});
            if (room > 0.0f) {
                // BeginChild reads the padding, so popping it right after keeps the change away
                // from the select while the region stays exactly `room` wide.
                ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
                ImGui::BeginChild("room", {room, 40.0f});
                ImGui::PopStyleVar();
            }
            kavri::Select select;
            select.id = "letters";
            select.width = width;
            select.placeholder = placeholder;
            if (with_filter) {
                select.filter = kavri::SelectFilter{&filter, "Filter letters", empty_text, std::nullopt};
            }
            last = kavri::show_select_popup(select, selection, options);
            if (room > 0.0f) {
                ImGui::EndChild();
            }
            // Counts passes with a change, so a test can tell one choice from a repeated report.
            changes += last.changed ? 1 : 0;
        });
    }
    // Two empty passes let an opening or closing popup show up in the nodes before a test reads
    // them.
    void settle() {
        frame();
        frame();
    }
    void click(Point p) {
        frame({move_to(p)});
        frame({press_at(p)});
        frame({release_at(p)});
        settle();
    }
    // The first pass supplies the trigger's rectangle. The popup must be closed beforehand, since
    // a click on an open trigger closes it.
    void open() {
        frame();
        click(centre(last.rect));
    }
    // The pass after the key lets its effect reach the nodes.
    void keys(Key k) {
        frame({key_press(k)});
        frame();
    }

    // Returns the first node with the role, and with the label unless that is empty; null if there
    // is none. Callers finish with the pointer before they draw again.
    const kavri::AccessNode* node(AccessRole role, std::string_view label = {}) {
        for (const auto& n : kit().access_nodes()) {
            if (n.role == role && (label.empty() || n.label == label)) {
                return &n;
            }
        }
        return nullptr;
    }
    // Needs an earlier pass that drew the select, since the combo box node is used without a null
    // check. The same goes for popup_open().
    std::string trigger_label() { return node(AccessRole::ComboBox)->label; }
    // The trigger's node carries the open state of the popup in its `selected` flag, not whether
    // an option is chosen.
    bool popup_open() { return node(AccessRole::ComboBox)->selected; }
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (const auto& n : kit().access_nodes()) {
            if (n.role == AccessRole::ListItem) {
                out.push_back(n.label);
            }
        }
        return out;
    }
};

TEST(Select, TheTriggerShowsTheChoiceOrThePlaceholderInTheActiveLanguage) {
    struct Case {
        const char* name;
        kavri::SelectSelection selection;
        std::optional<std::string_view> placeholder;
        kavri::UiLanguage language;
        std::string expected;
    };
    // The four options have keys 0 to 3, so 9 and 4 name none of them and the trigger falls back
    // to the placeholder, or without one to the built-in text.
    const Case cases[] = {
        {"a chosen option", 2, std::nullopt, kavri::UiLanguage::English, "Gamma"},
        {"an unknown key with a placeholder", 9, "Pick a letter", kavri::UiLanguage::English, "Pick a letter"},
        {"no placeholder, English", std::nullopt, std::nullopt, kavri::UiLanguage::English, "Select…"},
        {"no placeholder, French", std::nullopt, std::nullopt, kavri::UiLanguage::French, "Sélectionner…"},
        {"an unknown key, unset language", 4, std::nullopt, kavri::UiLanguage::Unset, "Select…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectScene scene;
        // For Unset no language is set at all, which must give the English text.
        if (c.language != kavri::UiLanguage::Unset) {
            kavri::set_active_language(scene.kit(), c.language);
        }
        scene.selection = c.selection;
        scene.placeholder = c.placeholder;
        scene.frame();
        EXPECT_EQ(scene.trigger_label(), c.expected);
    }
}

TEST(Select, TheTriggerKeepsItsMinimumWidthAndThePopupFitsTheScreen) {
    SelectScene narrow;
    // The select asks for 200 points in a region of 60 and gets 72, so the minimum wins over the
    // region.
    narrow.room = 60.0f;
    narrow.frame();
    EXPECT_FLOAT_EQ(narrow.last.rect.width(), 72.0f);

    // On a screen 200 wide the popup takes 176, which leaves 24 points of the screen free and is
    // still wider than the 150-point trigger. Its rows lose 5 on either side and come to 166.
    SelectScene small_screen(200.0f, 600.0f);
    small_screen.width = 150.0f;
    small_screen.open();
    const kavri::AccessNode* row = small_screen.node(AccessRole::ListItem, "Alpha");
    ASSERT_NE(row, nullptr);
    // A 176-wide popup with its 5-point margins.
    EXPECT_FLOAT_EQ(row->rect.width(), 176.0f - 10.0f);
}

TEST(Select, AClickOpensThePopupAndAClickOnARowChoosesAndCloses) {
    SelectScene scene;
    scene.open();
    // A fatal check, because the row lookup below would give null with the popup closed.
    ASSERT_TRUE(scene.popup_open());
    // The disabled option is listed too; it just cannot be chosen.
    EXPECT_EQ(scene.listed(), (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Delta"}));
    scene.click(centre(scene.node(AccessRole::ListItem, "Gamma")->rect));
    EXPECT_EQ(scene.selection, kavri::SelectSelection{2});
    EXPECT_EQ(scene.changes, 1);
    EXPECT_FALSE(scene.popup_open());
    EXPECT_EQ(scene.trigger_label(), "Gamma");
    EXPECT_TRUE(scene.listed().empty());
}

TEST(Select, ClickingTheSelectedRowClosesWithoutAChange) {
    SelectScene scene;
    scene.selection = 0;
    scene.open();
    scene.click(centre(scene.node(AccessRole::ListItem, "Alpha")->rect));
    EXPECT_FALSE(scene.popup_open());
    EXPECT_EQ(scene.changes, 0);
}

TEST(Select, ADisabledRowCannotBeChosen) {
    SelectScene scene;
    scene.open();
    scene.click(centre(scene.node(AccessRole::ListItem, "Beta")->rect));
    EXPECT_EQ(scene.selection, std::nullopt);
    // The click on the disabled row is swallowed: it neither chooses nor counts as a press
    // outside, so the popup stays open.
    EXPECT_TRUE(scene.popup_open());
}

TEST(Select, UpAndDownStepOverTheEnabledOptionsAndWrap) {
    struct Case {
        const char* name;
        kavri::SelectSelection start;
        std::vector<Key> keys;
        kavri::SelectSelection expected;
        bool with_filter = false;  // the focused filter field leaves Up and Down to the list
    };
    // The enabled keys are 0, 2 and 3. From no selection the first Down gives 0 and the second
    // passes over 1 to give 2; Up from 0 wraps to 3. Key 9 starts from nothing as well, so Up
    // gives 3.
    const Case cases[] = {
        {"Down without a selection takes the first", std::nullopt, {Key::Down}, 0},
        {"Up without a selection takes the last", std::nullopt, {Key::Up}, 3},
        {"Down skips the disabled option", 0, {Key::Down}, 2},
        {"Down on the last wraps to the first", 3, {Key::Down}, 0},
        {"Up on the first wraps to the last", 0, {Key::Up}, 3},
        {"a key outside the list counts as none", 9, {Key::Up}, 3},
        {"two steps", std::nullopt, {Key::Down, Key::Down}, 2},
        {"two steps from the filter field", std::nullopt, {Key::Down, Key::Down}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectScene scene;
        scene.selection = c.start;
        scene.with_filter = c.with_filter;
        scene.open();
        for (const Key k : c.keys) {
            scene.keys(k);
        }
        EXPECT_EQ(scene.selection, c.expected);
        // In these cases each step lands on a different option, so there is one change for each
        // key.
        EXPECT_EQ(scene.changes, static_cast<int>(c.keys.size()));
        EXPECT_TRUE(scene.popup_open());  // stepping writes the selection without closing
    }
}

TEST(Select, EnterOnAFocusedRowChoosesIt) {
    SelectScene scene;
    scene.open();
    // Focus is put on the row directly, without stepping there, because Up and Down would already
    // write the selection. The row takes Enter after the next pass.
    scene.kit().focus().request(scene.node(AccessRole::ListItem, "Delta")->id);
    scene.frame();
    scene.keys(Key::Enter);
    EXPECT_EQ(scene.selection, kavri::SelectSelection{3});
    EXPECT_FALSE(scene.popup_open());
}

TEST(Select, ThePopupClosesOnAPressOutsideAndOnEscape) {
    SelectScene outside;
    outside.open();
    // This point is clear of the trigger and of the popup below it.
    outside.click({700.0f, 300.0f});
    EXPECT_FALSE(outside.popup_open());
    EXPECT_EQ(outside.selection, std::nullopt);

    SelectScene escape;
    escape.open();
    escape.keys(Key::Escape);
    EXPECT_FALSE(escape.popup_open());
}

TEST(Select, AClickOnTheOpenTriggerClosesThePopup) {
    SelectScene scene;
    scene.open();
    // The press falls outside the popup but on its trigger. It must close the popup without the
    // same click opening it again.
    scene.click(centre(scene.last.rect));
    EXPECT_FALSE(scene.popup_open());
}

TEST(Select, TheFilterKeepsTheMatchingOptions) {
    struct Case {
        const char* name;
        std::string query;
        std::vector<std::string> expected;
    };
    // A query is split into words, and they may match in different places: for "a fourth", the "a"
    // is in the label Delta and "fourth" in its description. Alpha has the "a" but not the other
    // word, so it drops out.
    const Case cases[] = {
        {"empty", "", {"Alpha", "Beta", "Gamma", "Delta"}},
        {"case folded", "ALP", {"Alpha"}},
        {"inside a word", "mm", {"Gamma"}},
        {"the description counts", "fourth", {"Delta"}},
        {"every word must match", "a fourth", {"Delta"}},
        {"nothing", "zeta", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectScene scene;
        scene.with_filter = true;
        scene.open();
        EXPECT_EQ(scene.filter, "");
        // No click on the field comes first, so the text arrives only if opening the popup has
        // focused the filter.
        scene.frame({kavri::TextEvent{c.query}});
        scene.settle();
        EXPECT_EQ(scene.filter, c.query);
        EXPECT_EQ(scene.listed(), c.expected);
    }
}

TEST(Select, OpeningEmptiesTheFilterAndFocusesItsField) {
    SelectScene scene;
    scene.with_filter = true;
    // Text from an earlier use must not hide options when the popup opens again.
    scene.filter = "left over";
    scene.open();
    EXPECT_EQ(scene.filter, "");
    const kavri::AccessNode* field = scene.node(AccessRole::TextInput);
    ASSERT_NE(field, nullptr);
    // The field's id is the popup's id with "search", as ImGui derives it.
    const kavri::KitId popup = scene.last.id.with("popup");
    // ImHashStr comes from ImGui's internal header. A length of 0 makes it read up to the
    // terminator, and the popup's ImGui id is the seed, so the result depends on both the popup
    // and the name.
    const kavri::KitId expected = kavri::KitId::of("kavri-widget").with(std::uint64_t{ImHashStr("search", 0, popup.imgui_id())});
    EXPECT_EQ(field->id, expected);
    EXPECT_GE(field->rect.width(), 72.0f);
    // The keyboard focus belongs to the editor inside the field, whose id is derived from the
    // field's with "edit".
    EXPECT_TRUE(scene.kit().focus().has(expected.with("edit")));
    // The prompt may be published as the node's hint or as its label; either will do.
    EXPECT_EQ(field->hint.empty() ? field->label : field->hint, "Filter letters");
}

TEST(Select, NoMatchShowsTheEmptyTextInTheActiveLanguage) {
    struct Case {
        const char* name;
        std::optional<std::string_view> empty_text;
        kavri::UiLanguage language;
        std::string expected;
    };
    // The caller's own text wins over the translation, which is why German is active in the last
    // case.
    const Case cases[] = {
        {"English", std::nullopt, kavri::UiLanguage::English, "No matching options"},
        {"Spanish", std::nullopt, kavri::UiLanguage::Spanish, "No hay opciones coincidentes"},
        {"the caller's text", "No such letter", kavri::UiLanguage::German, "No such letter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectScene scene;
        kavri::set_active_language(scene.kit(), c.language);
        scene.with_filter = true;
        scene.empty_text = c.empty_text;
        scene.open();
        scene.frame({kavri::TextEvent{"zeta"}});
        scene.settle();
        EXPECT_TRUE(scene.listed().empty());
        const kavri::AccessNode* message = scene.node(AccessRole::Label);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->label, c.expected);
    }
}

TEST(Select, ThePopupGoesAboveATriggerWithoutRoomBelow) {
    SelectScene scene;
    // The screen is 600 high, so just 40 points remain from the trigger's top to the bottom edge.
    // Delta is the last row; if it ends above the trigger, so does the whole list.
    scene.at = {20.0f, 560.0f};
    scene.open();
    const kavri::AccessNode* row = scene.node(AccessRole::ListItem, "Delta");
    ASSERT_NE(row, nullptr);
    EXPECT_LE(row->rect.bottom, scene.last.rect.top);
}

TEST(Select, SteppingKeepsTheSelectedRowInTheScrolledList) {
    SelectScene scene;
    // Filled completely before the options are made from it, so no growth of the vector moves a
    // string while the options are in use.
    std::vector<std::string> labels;
    for (int i = 0; i < 40; ++i) {
        labels.push_back("Option " + std::to_string(i));
    }
    scene.options.clear();
    for (const std::string& l : labels) {
        scene.options.push_back({std::nullopt, l, kavri::kNoIcon, true});
    }
    scene.open();
    // Copied as a value before the steps, because the list scrolls and later passes publish new
    // rectangles.
    const Rect first = scene.node(AccessRole::ListItem, "Option 0")->rect;
    // Starting from no selection, the first Down takes option 0, so twenty presses end on 19.
    for (int i = 0; i < 20; ++i) {
        scene.keys(Key::Down);
    }
    ASSERT_EQ(scene.selection, kavri::SelectSelection{19});
    const Rect chosen = scene.node(AccessRole::ListItem, "Option 19")->rect;
    // The list is at most 256 high and starts where the first row was.
    EXPECT_GE(chosen.top, first.top - 0.5f);
    EXPECT_LE(chosen.bottom, first.top + 256.0f + 0.5f);
}

TEST(Select, ADisabledRegionClosesThePopupAndTakesNoClick) {
    SelectScene scene;
    scene.open();
    ASSERT_TRUE(scene.popup_open());
    // Draws without frame() so that the select can sit in a disabled block. The id is again
    // "letters", which makes it the same select whose popup is open; that popup has to be gone
    // after this one pass.
    scene.headless.frame({}, [&] {
        ImGui::BeginDisabled();
        kavri::Select select;
        select.id = "letters";
        scene.last = kavri::show_select_popup(select, scene.selection, scene.options);
        ImGui::EndDisabled();
    });
    EXPECT_FALSE(scene.popup_open());
    EXPECT_FALSE(scene.node(AccessRole::ComboBox)->enabled);
}

// A select in a modal's body: its popup lies over the backdrop, and the keys
// and presses meant for it leave the modal open.
TEST(Select, InsideAModalThePopupTakesEscapeAndItsClicks) {
    SelectScene scene;
    const kavri::ModalSpec spec = kavri::new_modal_spec(KitId::of("select-modal"), "Scale");
    bool modal_open = true;
    // Takes the place of the scene's own frame(), which would draw the select without the modal.
    // The scene still holds the selection and the last response.
    const auto frame = [&](const std::vector<InputEvent>& events) {
        scene.headless.frame(events, [&] {
            kavri::install_kit_theme(
                kavri::theme_for_appearance({true, false, kavri::Appearance::Dark, {}}, scene.kit()), scene.kit());
            const auto body = [&] {
                kavri::Select select;
                select.id = "letters";
                scene.last = kavri::show_select_popup(select, scene.selection, scene.options);
            };
            // Once the modal reports that it closed, it is not drawn again, so `modal_open` stays
            // false and a wrongly passed Escape or press cannot go unnoticed.
            if (modal_open && kavri::show_modal(scene.kit(), spec, body).closed) {
                modal_open = false;
            }
        });
    };
    // Leaves time for any opening movement to end before the trigger's rectangle is used as a
    // target.
    for (int i = 0; i < 30; ++i) {
        frame({});
    }
    // Repeats the scene's click with the local frame, so the modal is drawn in all five passes.
    const auto click = [&](Point p) {
        frame({move_to(p)});
        frame({press_at(p)});
        frame({release_at(p)});
        frame({});
        frame({});
    };
    click(centre(scene.last.rect));
    ASSERT_TRUE(scene.popup_open());
    // One Escape closes the innermost layer, the popup; the modal must not see it as well.
    frame({key_press(Key::Escape)});
    frame({});
    EXPECT_FALSE(scene.popup_open());
    EXPECT_TRUE(modal_open);

    click(centre(scene.last.rect));
    ASSERT_TRUE(scene.popup_open());
    const kavri::AccessNode* row = scene.node(AccessRole::ListItem, "Delta");
    ASSERT_NE(row, nullptr);
    // The row belongs to the popup, so this press must choose Delta and not be taken as a press on
    // the backdrop.
    click(centre(row->rect));
    EXPECT_EQ(scene.selection, kavri::SelectSelection{3});
    EXPECT_FALSE(scene.popup_open());
    EXPECT_TRUE(modal_open);
}

}  // namespace
