/*
 * Drives the startup dialog through synthetic pointer and key events and collects the decisions it
 * returns. The scene draws one dialog per frame and keeps each decision other than None, so a test
 * can check both what was reported and how often. Targets are found through access nodes after a
 * run of settling frames. One test also has the pass with the mouse release discarded, to see that
 * the choice survives.
 */
#include "kavri/dialogs/startup_dialog.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <vector>

#include "components/notice_scene.hpp"
#include "kavri/dialogs/action_tile_grid.hpp"
#include "kavri/theme.hpp"

namespace {

using namespace notice_test;
using Kind = kavri::StartupDecision::Kind;
using kavri::StartupDecision;

kavri::StartupDialog sample_dialog() {
    kavri::StartupDialog dialog;
    dialog.id = kavri::KitId::of("test-startup");
    dialog.title = "Melvane";
    dialog.version = "2.4.1";
    dialog.actions = {{std::nullopt, "open", "Open Audio", 53, 1}, {std::nullopt, "record", "Record", kavri::kNoIcon, 0}};
    dialog.recent = {"/home/ana/takes/lead.melvane", "/home/ana/takes/harmony one.melvane"};
    dialog.can_clear = true;
    dialog.demo_label = "Try the Demo";
    return kavri::startup_with_close_label(kavri::startup_with_hint(std::move(dialog), "Drop a file here"),
                                           "Close");
}

struct StartupScene {
    kavri::testing::HeadlessContext headless{900.0f, 800.0f};
    kavri::StartupDialog dialog = sample_dialog();
    std::vector<StartupDecision> reported;

    kavri::KitContext& kit() { return headless.kit(); }
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        headless.frame(events, [&] {
            // The theme is installed inside the frame and ahead of the dialog, so the dialog is
            // drawn with it from the first pass on.
            kavri::install_kit_theme(kavri::dark_palette_base(), kit());
            StartupDecision d = kavri::show_startup_dialog(dialog, kit());
            if (d.kind != Kind::None) reported.push_back(std::move(d));
        });
    }
    void settle() {
        for (int i = 0; i < 40; ++i) frame();
    }
    // An id without a node gives a default rectangle instead of a failure.
    kavri::Rect rect_of(kavri::KitId id) {
        const kavri::AccessNode* n = kit().find_access_node(id);
        return n != nullptr ? n->rect : kavri::Rect{};
    }
    kavri::Rect labelled(std::string_view label) {
        const kavri::AccessNode* n = node_labelled(kit(), label);
        return n != nullptr ? n->rect : kavri::Rect{};
    }
};

TEST(StartupDialog, EachOutcomeIsReportedOnce) {
    struct Case {
        const char* name;
        std::function<kavri::Rect(StartupScene&)> target;  // empty rect: Escape
        StartupDecision expected;
    };
    const Case cases[] = {
        {"a start action with its id", [](StartupScene& s) { return s.rect_of(kavri::action_tile_id(s.dialog.id, 1)); },
         {Kind::Action, "record"}},
        {"a recent file with its path",
         [](StartupScene& s) { return s.rect_of(s.dialog.id.with("recent").with(std::uint64_t{1})); },
         {Kind::Recent, "/home/ana/takes/harmony one.melvane"}},
        {"clear recent", [](StartupScene& s) { return s.labelled("Clear"); }, {Kind::ClearRecent, ""}},
        {"the demo", [](StartupScene& s) { return s.labelled("Try the Demo"); }, {Kind::Secondary, ""}},
        {"the close label", [](StartupScene& s) { return s.labelled("Close"); }, {Kind::Primary, ""}},
        {"Escape closes", [](StartupScene&) { return kavri::Rect{}; }, {Kind::Primary, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupScene s;
        s.settle();
        ASSERT_TRUE(s.reported.empty());
        // Looked up after settling, because the rectangles come from the frames already drawn.
        const kavri::Rect r = c.target(s);
        if (r.width() > 0.0f) {
            const kavri::Point p = centre(r);
            // Move, press and release each get a frame of their own, so the button sees the
            // pointer over it before the press and is still there for the release.
            s.frame({move_to(p)});
            s.frame({press_at(p)});
            s.frame({release_at(p)});
        } else {
            s.frame({kavri::KeyEvent{kavri::Key::Escape, true, false, kavri::Modifiers::None}});
        }
        // The dialog goes on being drawn for 40 more frames, so a decision repeated in a later
        // pass would raise the count above 1.
        s.settle();
        ASSERT_EQ(s.reported.size(), 1u);
        EXPECT_EQ(s.reported[0], c.expected);
    }
}

TEST(StartupDialog, ARecentChoiceOfADiscardedPassKeepsItsPath) {
    StartupScene s;
    s.settle();
    const kavri::Point p = centre(s.rect_of(s.dialog.id.with("recent").with(std::uint64_t{0})));
    s.frame({move_to(p)});
    s.frame({press_at(p)});
    // Marks the coming pass, the one that receives the release, so this has to stand directly
    // before that frame. Nothing is reported from the discarded pass; the next one gets no input
    // at all and must still deliver the choice together with its path.
    s.headless.discard_passes({s.kit().pass() + 1});
    s.frame({release_at(p)});
    EXPECT_TRUE(s.reported.empty());
    s.frame();
    ASSERT_EQ(s.reported.size(), 1u);
    EXPECT_EQ(s.reported[0], (StartupDecision{Kind::Recent, "/home/ana/takes/lead.melvane"}));
}

}  // namespace
