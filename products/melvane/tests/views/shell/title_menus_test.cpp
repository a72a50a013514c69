/*
 * Drives the title bar's menus in a headless window and checks where a click ends up and how the
 * headings are identified. TitleFixture supplies the content callback that show_title_menu_driver
 * expects: it reports whether the mark was clicked and calls the menu bar. Clicks are then aimed
 * at rectangles recorded by an earlier frame, and their outcome is read from the view state, the
 * action list and the recorded window requests.
 */
#include "app/views/shell/title_menus.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

#include "kavri/testing/recording_editor.hpp"
#include "kavri/window_hooks.hpp"
#include "views/shell/shell_fixture.hpp"

namespace app::views {
namespace {

using namespace app::views::testing;
using Request = kavri::testing::RecordingWindowHooks::Request;

// The driver around a content that draws a 20-point "mark" button and the menu bar.
struct TitleFixture : ShellFixture {
    std::shared_ptr<kavri::testing::RecordingWindowHooks> hooks =
        std::make_shared<kavri::testing::RecordingWindowHooks>();
    int menu_bar_calls = 0;
    kavri::Rect mark;

    TitleFixture() { kavri::install_window_hooks(kit(), hooks); }

    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        ShellFixture::frame(events, [&] {
            show_title_menu_driver(kit(), view, state, actions,
                                   [&](const std::function<void()>& menu_bar, bool& mark_clicked) {
                                       mark_clicked = ImGui::Button("mark", {20, 20});
                                       // The rectangle is that of the last item submitted, so it
                                       // has to be read before menu_bar() adds its own.
                                       const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
                                       mark = {a.x, a.y, b.x, b.y};
                                       ImGui::SameLine();
                                       ++menu_bar_calls;
                                       menu_bar();
                                   });
        });
    }
    void click(kavri::Point p) {
        // Move, press and release take a frame apiece, because an ImGui button reports its click
        // on release over the item that was pressed.
        frame({move_to(p)});
        frame({press_at(p)});
        frame({release_at(p)});
    }
};

TEST(TitleMenuDriver, TheMarkOpensAboutAndTheCloseControlQueuesQuit) {
    TitleFixture f;
    f.frame();
    EXPECT_EQ(f.menu_bar_calls, 1);
    ASSERT_NE(f.node(kavri::AccessRole::Menu, "File"), nullptr);
    const kavri::AccessNode* close = f.node(kavri::AccessRole::Button, "Close");
    ASSERT_NE(close, nullptr);

    // The centre is taken before the click runs three more frames, so the node is not needed after
    // them.
    f.click(centre(close->rect));
    ASSERT_EQ(f.actions.size(), 1u);
    EXPECT_TRUE(same_action(f.actions[0], action::RunFileCommand{Quit{}}));
    // The window is not asked to close: the Quit command answers for it.
    EXPECT_TRUE(f.hooks->requests.empty());
    EXPECT_FALSE(f.state.about_open);

    f.frame();
    f.click(centre(f.mark));
    EXPECT_TRUE(f.state.about_open);
    // Actions add up over the frames, so a count still at 1 shows that the mark set the state
    // directly and queued nothing.
    EXPECT_EQ(f.actions.size(), 1u);
}

// The headings' ids are their keys': the open menu and the kit's memory
// under it survive a change of language.
TEST(TitleMenuDriver, EveryHeadingKeepsItsIdAcrossLanguages) {
    const auto heading_ids = [](kavri::UiLanguage language) {
        TitleFixture f;
        f.state.ui_language = language;
        f.frame();
        std::vector<std::pair<kavri::KitId, std::string>> ids;
        for (const kavri::AccessNode& n : f.nodes(kavri::AccessRole::Menu)) ids.emplace_back(n.id, n.label);
        return ids;
    };
    const auto english = heading_ids(kavri::UiLanguage::English);
    const auto german = heading_ids(kavri::UiLanguage::German);
    // Guards the loop below: with no headings it would pass without comparing anything.
    ASSERT_GE(english.size(), 6u);
    ASSERT_EQ(english.size(), german.size());
    bool some_label_differs = false;
    for (std::size_t i = 0; i < english.size(); ++i) {
        SCOPED_TRACE(english[i].second);
        EXPECT_EQ(english[i].first, german[i].first) << german[i].second;
        // ImGui starts the hidden id part of a label with "##"; none of it may reach the
        // accessible name.
        EXPECT_EQ(english[i].second.find('#'), std::string::npos);
        // One difference is enough, since a heading may be spelt alike in both languages.
        some_label_differs |= english[i].second != german[i].second;
    }
    EXPECT_TRUE(some_label_differs) << "the headings are translated";
}

}  // namespace
}  // namespace app::views
