/*
 * Checks the row functions that work directly on a caller's data: the action row queues a value,
 * the toggle row inverts a bool and a choice row stores its value and queues an action.
 * RowFunctionsMenu owns that data and passes it in again at each draw, while note() records where
 * each row was drawn. open() has to run before click_row(), which takes its target from the rows
 * of the last frame.
 */
#include "kavri/menu/menu_rows.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "menu/menu_fixture.hpp"

namespace {

using namespace menu_test;

// A caller's own action type: the rows queue it without knowing it.
struct Picked {
    std::string what;
};

// One menu "M": an action row, a disabled action row, a toggle row and two
// choice rows over `setting`.
struct RowFunctionsMenu {
    kavri::testing::HeadlessContext headless{800.0f, 600.0f};
    std::vector<Picked> queue;
    bool flag = false;
    int setting = 1;
    std::vector<std::string> chosen;
    // Rebuilt in each frame in drawing order: 0 Act, 1 Off, 2 Flag, 3 Choice 1, 4 Choice 2. The
    // tests pick rows by these indexes.
    std::vector<KitResponse> rows;
    kavri::MenuButtonResult m;

    kavri::KitContext& kit() { return headless.kit(); }

    void frame(const std::vector<InputEvent>& events = {}) {
        headless.frame(events, [&] {
            kavri::install_kit_theme(kavri::theme_for_appearance({true, true, kavri::Appearance::Dark, {}}, kit()),
                                     kit());
            rows.clear();
            kavri::show_menu_bar([&] {
                m = kavri::show_menu_button("M", [&] {
                    note("action", kavri::add_menu_action_item(kit(), "Act", 57, true, Picked{"act"}, queue));
                    note("disabled", kavri::add_menu_action_item(kit(), "Off", 57, false, Picked{"off"}, queue));
                    note("toggle", kavri::add_menu_toggle_item(kit(), "Flag", 102, flag));
                    for (const int value : {1, 2}) {
                        note("choice",
                             kavri::add_menu_choice_item(kit(), "Choice " + std::to_string(value), 98, setting, value,
                                                         Picked{"choice " + std::to_string(value)}, queue));
                    }
                });
            });
        });
    }
    // The row functions return only whether the row was chosen, so its id and rect are taken from
    // the last access node. This relies on note() running right after its row is added; here the
    // row call is its argument and runs first. With no nodes an empty response keeps the indexes
    // in step.
    void note(const char* name, bool was_chosen) {
        rows.push_back(kit().access_nodes().empty() ? KitResponse{}
                                                    : KitResponse{.id = kit().access_nodes().back().id,
                                                                  .rect = kit().access_nodes().back().rect,
                                                                  .pointer = std::nullopt});
        if (was_chosen) chosen.emplace_back(name);
    }
    void open() {
        frame();
        const kavri::Point at = centre(m.response.rect);
        frame({move_to(at), press_at(at)});
        frame({release_at(at)});
        frame();
        ASSERT_TRUE(m.shown);
    }
    void click_row(std::size_t index) {
        // Copied before the first frame, which clears and refills rows. at() throws if the last
        // frame drew no row with this index.
        const kavri::Point at = centre(rows.at(index).rect);
        frame({move_to(at)});
        frame({press_at(at)});
        frame({release_at(at)});
        frame();
    }
    std::vector<kavri::AccessNode> row_nodes() {
        std::vector<kavri::AccessNode> out;
        for (const auto& n : kit().access_nodes()) {
            if (n.role == kavri::AccessRole::MenuItem) out.push_back(n);
        }
        return out;
    }
};

// Picked has no operator==, so queues are compared by their texts.
std::vector<std::string> whats(const std::vector<Picked>& queue) {
    std::vector<std::string> out;
    for (const Picked& p : queue) out.push_back(p.what);
    return out;
}

// Row 4 is Choice 2: a click moves setting from 1 to 2 and queues "choice 2", with flag left
// alone. Flag and setting are checked in each case, so a row that touched another's data would
// fail.
TEST(MenuRowFunctions, AClickedRowActsOnceAndTheMenuCloses) {
    struct Case {
        const char* name;
        std::size_t row;
        std::vector<std::string> chosen;
        std::vector<std::string> queued;
        bool flag;
        int setting;
    };
    const Case cases[] = {
        {"the action row queues its action", 0, {"action"}, {"act"}, false, 1},
        // Any click in the menu closes it (the toolkit's rule); a disabled row does nothing else.
        {"a disabled row queues nothing", 1, {}, {}, false, 1},
        {"the toggle row inverts its flag", 2, {"toggle"}, {}, true, 1},
        {"a choice row stores its value and queues its action", 4, {"choice"}, {"choice 2"}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowFunctionsMenu menu;
        menu.open();
        menu.click_row(c.row);
        EXPECT_EQ(menu.chosen, c.chosen);
        EXPECT_EQ(whats(menu.queue), c.queued);
        EXPECT_EQ(menu.flag, c.flag);
        EXPECT_EQ(menu.setting, c.setting);
        EXPECT_FALSE(menu.m.shown);
    }
}

TEST(MenuRowFunctions, ChecksFollowTheFlagAndTheSetting) {
    RowFunctionsMenu menu;
    menu.flag = true;
    menu.setting = 2;
    menu.open();
    const auto nodes = menu.row_nodes();
    // Stops the test on a wrong count, since with fewer nodes the indexes below would run past the
    // end.
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(nodes[1].enabled, false);
    EXPECT_EQ(nodes[2].selected, true);   // the toggle, on
    EXPECT_EQ(nodes[3].selected, false);  // choice 1
    EXPECT_EQ(nodes[4].selected, true);   // choice 2, the setting
    EXPECT_EQ(nodes[4].label, "Choice 2");
}

TEST(MenuRowFunctions, EnterOnTheFocusedRowChoosesIt) {
    RowFunctionsMenu menu;
    menu.open();
    menu.kit().focus().request(menu.rows.at(0).id);
    // Lets the focus request take effect before Enter arrives.
    menu.frame();
    menu.frame({key_press(Key::Enter)});
    menu.frame();
    EXPECT_EQ(whats(menu.queue), std::vector<std::string>{"act"});
    EXPECT_FALSE(menu.m.shown);
}

}  // namespace
