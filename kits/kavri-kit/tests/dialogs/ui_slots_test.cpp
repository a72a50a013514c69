/*
 * Checks that values stored by dialogs, menus, themes and the language setting can be read back
 * through their public readers. A table pairs each writer with its reader and the id the value
 * lies under, and one loop runs every row through the same steps: nothing there, the written
 * value, then a value of a wrong type. Each step that needs an empty store starts a new
 * HeadlessContext, so rows may share ids. The second test drives a real menu with pointer events,
 * where each frame's row rectangles give the next click its position.
 */
#include "kavri/dialogs/ui_slots.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kavri/dialogs/motion_effects.hpp"
#include "kavri/dialogs/state_records.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/i18n/language_state.hpp"
#include "kavri/menu/menu.hpp"
#include "kavri/menu/menu_item.hpp"
#include "kavri/theme.hpp"
#include "menu/menu_fixture.hpp"

namespace {

using namespace menu_test;
using kavri::KitContext;

// Shared by several rows of the table; their entries stay apart through the suffix each one adds
// to it.
const KitId kDialog = KitId::of("slots-dialog");

// One entry: how its owner writes it, the id it lies under (for a value of
// another type there), and whether the reader finds exactly what was written.
struct Case {
    const char* name;
    std::function<void(kavri::testing::HeadlessContext&)> write;
    KitId id;
    std::function<bool(const KitContext&)> found;
    // Asked twice: before the write, and again when a string lies under the id.
    std::function<bool(const KitContext&)> absent;
};

// The lambda keeps its own copy of the entry, so it may outlive the argument. It fits readers that
// go through read_ui_entry; the context theme and the language have readers of their own and bring
// their own lambdas.
template <class Entry>
std::function<bool(const KitContext&)> absent_of(Entry entry) {
    return [entry](const KitContext& c) { return !kavri::read_ui_entry(c, entry).has_value(); };
}

TEST(KitSlots, EachReaderFindsItsEntryAndNothingElse) {
    const KitId popup = KitId::of("slots-popup");
    const KitId bar = KitId::of("slots-bar");
    const KitId scope = KitId::of("slots-scope");
    const KitId input = KitId::of("slots-input");
    const KitId heading = KitId::of("slots-heading");
    const std::vector<kavri::MenuEntry> headings{{KitId::of("File"), true}, {KitId::of("Edit"), false}};
    kavri::MenuNavigation nav;
    // These two fields are the ones the menu navigation row compares after reading the record
    // back.
    nav.measured_width = 240.0f;
    nav.keyboard_active = true;

    // The copy and shake rows write by triggering the effect inside a frame with a set time, so
    // the value read back must be that frame's time: 2.5 and 4.0. Ids are spelled out with their
    // suffixes here, which makes a changed suffix in a writer or reader fail its row.
    const Case cases[] = {
        {"copy time", [](auto& h) { h.frame_at(2.5, [&] { kavri::trigger_copy_feedback(h.kit(), kDialog); }); },
         kDialog.with("dk-copy-t0"),
         [](const KitContext& c) { return kavri::read_ui_entry(c, kavri::CopyTimeEntry{kDialog}) == 2.5; },
         absent_of(kavri::CopyTimeEntry{kDialog})},
        {"shake time", [](auto& h) { h.frame_at(4.0, [&] { kavri::trigger_shake(h.kit(), kDialog); }); },
         kDialog.with("dk-shake"),
         [](const KitContext& c) { return kavri::read_ui_entry(c, kavri::ShakeTimeEntry{kDialog}) == 4.0; },
         absent_of(kavri::ShakeTimeEntry{kDialog})},
        {"shortcut category",
         [](auto& h) {
             kavri::write_ui_state(h.kit(), kavri::shortcut_category_id(kDialog), kavri::ShortcutCategory{2});
         },
         kDialog.with("dk-sc-cat"),
         [](const KitContext& c) {
             // A missing entry gives an empty result, so v is tested before it is dereferenced.
             const auto v = kavri::read_ui_entry(c, kavri::ShortcutCategoryEntry{kDialog});
             return v && *v == std::optional<std::size_t>(2);
         },
         absent_of(kavri::ShortcutCategoryEntry{kDialog})},
        {"shortcut query",
         [](auto& h) {
             kavri::write_ui_state(h.kit(), kavri::shortcut_query_id(kDialog), kavri::ShortcutQuery{"save"});
         },
         kDialog.with("dk-sc-query"),
         [](const KitContext& c) {
             // An empty result compares unequal to a string, so a missing entry fails this without
             // a separate test. The other rows that compare with == rely on the same rule.
             return kavri::read_ui_entry(c, kavri::ShortcutQueryEntry{kDialog}) == std::string("save");
         },
         absent_of(kavri::ShortcutQueryEntry{kDialog})},
        {"menu navigation", [&](auto& h) { kavri::write_ui_state(h.kit(), kavri::menu_navigation_id(popup), nav); },
         popup.with("kavri-menu-navigation"),
         [&](const KitContext& c) {
             const auto v = kavri::read_ui_entry(c, kavri::MenuNavigationEntry{popup});
             return v && v->measured_width == 240.0f && v->keyboard_active;
         },
         absent_of(kavri::MenuNavigationEntry{popup})},
        {"menu root heading",
         [&](auto& h) { kavri::store_menu_root_heading(h.kit(), kavri::menu_navigation_id(popup), heading); },
         popup.with("kavri-menu-navigation").with("root-heading"),
         [&](const KitContext& c) { return kavri::read_ui_entry(c, kavri::MenuRootHeadingEntry{popup}) == heading; },
         absent_of(kavri::MenuRootHeadingEntry{popup})},
        {"menu completion",
         [&](auto& h) {
             // The completion list lies below the bar's navigation id, not below the bar's own id,
             // while its reader is given only the bar.
             kavri::write_ui_state(h.kit(), kavri::menu_bar_navigation_id(bar).with("complete"), headings);
         },
         bar.with("kavri-menu-bar-navigation").with("complete"),
         [&](const KitContext& c) { return kavri::read_ui_entry(c, kavri::MenuCompletionEntry{bar}) == headings; },
         absent_of(kavri::MenuCompletionEntry{bar})},
        {"scoped theme",
         [&](auto& h) {
             // Only the presence of the theme is checked for this row, so a default palette is
             // enough.
             kavri::write_ui_state(h.kit(), scope, kavri::KitTheme{nullptr, kavri::ThemePalette{}});
         },
         scope,
         [&](const KitContext& c) { return kavri::read_ui_entry(c, kavri::ScopedThemeEntry{scope}).has_value(); },
         absent_of(kavri::ScopedThemeEntry{scope})},
        {"search flag", [&](auto& h) { kavri::write_ui_state(h.kit(), input.with("ime-composition"), true); },
         input.with("ime-composition"),
         [&](const KitContext& c) { return kavri::read_ui_entry(c, kavri::SearchFlagEntry{input}) == true; },
         absent_of(kavri::SearchFlagEntry{input})},
        {"scrim armed", [](auto& h) { kavri::write_ui_state(h.kit(), kDialog.with("scrim-armed"), true); },
         kDialog.with("scrim-armed"),
         [](const KitContext& c) { return kavri::read_ui_entry(c, kavri::ScrimArmedEntry{kDialog}) == true; },
         absent_of(kavri::ScrimArmedEntry{kDialog})},
        {"footer height",
         [](auto& h) { kavri::store_surface_measure(h.kit(), kavri::footer_height_id(kDialog), 71.0f); },
         kDialog.with("dk-footer-h"),
         [](const KitContext& c) { return kavri::read_ui_entry(c, kavri::FooterHeightEntry{kDialog}) == 71.0f; },
         absent_of(kavri::FooterHeightEntry{kDialog})},
        {"context theme",
         [](auto& h) {
             // The theme is worked out and installed within a frame, and the reader is asked after
             // that frame has ended.
             h.frame([&] {
                 kavri::install_kit_theme(
                     kavri::theme_for_appearance({true, false, kavri::Appearance::Dark, {}}, h.kit()), h.kit());
             });
         },
         kavri::context_theme_id(),
         [](const KitContext& c) {
             // The dark flag ties the result to the appearance that was installed, so any other
             // stored theme would not pass.
             const auto theme = kavri::read_context_theme(c);
             return theme && theme->palette.dark;
         },
         [](const KitContext& c) { return !kavri::read_context_theme(c).has_value(); }},
        {"active language", [](auto& h) { kavri::store_active_language(h.kit(), kavri::UiLanguage::German); },
         kavri::active_language_id(),
         [](const KitContext& c) { return kavri::read_language_setting(c) == kavri::UiLanguage::German; },
         [](const KitContext& c) { return kavri::read_language_setting(c) == kavri::UiLanguage::Unset; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            kavri::testing::HeadlessContext headless;
            // Run on an untouched context first: a reader that reports a value here would make the
            // later check for the written one meaningless.
            EXPECT_TRUE(c.absent(headless.kit())) << "missing";
            c.write(headless);
            EXPECT_TRUE(c.found(headless.kit())) << "written";
        }
        {
            // A new context is needed because the first one already holds the right value under
            // this id.
            kavri::testing::HeadlessContext headless;
            // A value of another type under the same id.
            kavri::write_ui_state(headless.kit(), c.id, std::string("other"));
            // The reader must report nothing rather than take the string for its own type. For the
            // language that means Unset, since its reader has no empty result.
            EXPECT_TRUE(c.absent(headless.kit())) << "another type";
        }
    }
}

TEST(KitSlots, AMenuItemWithItsFlagClearIsDisabledInAnEnabledMenu) {
    kavri::testing::HeadlessContext headless;
    // Holds the latest response of each row. Frames in which the menu is closed add nothing and
    // remove nothing, so a row's rectangle stays available afterwards.
    std::map<std::string, KitResponse> rows;
    kavri::MenuButtonResult menu;
    std::vector<std::string> chosen;
    // Draws the whole menu bar for one frame with the given events; the results land in the
    // captured variables, which the steps below read between frames.
    const auto frame = [&](const std::vector<InputEvent>& events) {
        headless.frame(events, [&] {
            kavri::install_kit_theme(
                kavri::theme_for_appearance({true, true, kavri::Appearance::Dark, {}}, headless.kit()), headless.kit());
            kavri::show_menu_bar([&] {
                menu = kavri::show_menu_button("Edit", [&] {
                    // One disabled and one enabled row in the same menu, so a difference between
                    // them can come only from the argument.
                    for (const auto& [label, enabled] : {std::pair{"Cut", false}, std::pair{"Copy", true}}) {
                        // The item's own flag is set: only the argument decides.
                        const KitResponse r =
                            kavri::add_menu_item_enabled(headless.kit(), enabled, kavri::new_text_label(label));
                        rows[label] = r;
                        if (r.clicked) {
                            chosen.push_back(label);
                        }
                    }
                });
            });
        });
    };
    // The press and the release go into separate frames, and an empty frame follows so that the
    // effects of the click are drawn before the next step looks at them.
    const auto click = [&](kavri::Point p) {
        frame({move_to(p), press_at(p)});
        frame({release_at(p)});
        frame({});
    };
    // Nothing is known about the button's place until it has been drawn once.
    frame({});
    // Copied, because every later frame overwrites the response.
    const kavri::Rect r = menu.response.rect;
    click(centre(r));
    frame({});
    // The rows below exist in the map only if the menu was drawn, so the test stops here when it
    // did not open.
    ASSERT_TRUE(menu.shown);
    EXPECT_TRUE(menu.response.enabled);
    EXPECT_FALSE(rows.at("Cut").enabled);
    EXPECT_TRUE(rows.at("Copy").enabled);
    click(centre(rows.at("Cut").rect));
    EXPECT_TRUE(chosen.empty());
    // Whether a click on a disabled row closes the menu is left open here; if it did, the menu is
    // opened again so that Copy can be clicked.
    if (!menu.shown) {
        click(centre(r));
        frame({});
    }
    click(centre(rows.at("Copy").rect));
    // Exactly one entry also shows that the clicks on the button and on Cut chose nothing.
    EXPECT_EQ(chosen, std::vector<std::string>{"Copy"});
}

}  // namespace
