/*
 * Tests the startup stage, which is drawn directly and returns its decision from each pass. The
 * scene keeps the latest decision in `last` and those other than None in `decided`, so tests can
 * look at a single pass or at the whole run. Tiles and recent rows are found by id, buttons by
 * label, and clicks follow once the stage has settled. The recent list is also drawn on its own
 * for the empty case.
 */
#include "kavri/dialogs/startup_stage.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "components/notice_scene.hpp"
#include "kavri/testing/app_dialog_fixtures.hpp"
#include "kavri/dialogs/action_tile_grid.hpp"
#include "kavri/theme.hpp"

namespace {

using namespace notice_test;
using Kind = kavri::StartupDecision::Kind;
using kavri::StartupDecision;

struct StageScene {
    kavri::testing::HeadlessContext headless{900.0f, 800.0f};
    kavri::StartupStageSpec spec = dialog_fixtures::app_startup_spec();
    // Overwritten in each pass, with None when nothing was decided; read it before the next frame
    // is drawn.
    StartupDecision last;
    std::vector<StartupDecision> decided;  // every pass that decided something

    kavri::KitContext& kit() { return headless.kit(); }
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        headless.frame(events, [&] {
            kavri::install_kit_theme(kavri::dark_palette_base(), kit());
            last = kavri::show_startup_stage(kit(), spec);
            if (last.kind != Kind::None) decided.push_back(last);
        });
    }
    void settle() {
        for (int i = 0; i < 40; ++i) frame();
    }
    kavri::Rect rect_of(kavri::KitId id) {
        const kavri::AccessNode* n = kit().find_access_node(id);
        return n != nullptr ? n->rect : kavri::Rect{};
    }
    kavri::Rect tile(std::size_t k) { return rect_of(kavri::action_tile_id(spec.id, k)); }
    kavri::Rect recent(std::uint64_t i) { return rect_of(spec.id.with("recent").with(i)); }
    kavri::Rect labelled(std::string_view label) {
        const kavri::AccessNode* n = node_labelled(kit(), label);
        return n != nullptr ? n->rect : kavri::Rect{};
    }
    void click(kavri::Point p) {
        frame({move_to(p)});
        frame({press_at(p)});
        frame({release_at(p)});
    }
};

TEST(StartupStage, ThreeActionsMakeAPairAndAFullWidthTile) {
    StageScene s;
    s.settle();
    const kavri::Rect a = s.tile(0), b = s.tile(1), c = s.tile(2);
    // Missing tiles come back as empty rectangles, whose edges would agree with each other, so the
    // first one must have a real width before positions are compared.
    ASSERT_GT(a.width(), 0.0f);
    EXPECT_FLOAT_EQ(a.top, b.top);
    EXPECT_NEAR(b.left - a.right, 10.0f, 0.5f);
    EXPECT_NEAR(c.top - a.bottom, 10.0f, 0.5f);
    // The third tile starts a new row and spans both columns, from the left edge of the first tile
    // to the right edge of the second.
    EXPECT_FLOAT_EQ(c.left, a.left);
    EXPECT_NEAR(c.right, b.right, 0.5f);
}

TEST(StartupStage, ClickScriptsGiveTheDecisionOfThePass) {
    struct Case {
        const char* name;
        std::function<kavri::Point(StageScene&)> target;
        StartupDecision expected;
    };
    const Case cases[] = {
        {"first tile", [](StageScene& s) { return centre(s.tile(0)); }, {Kind::Action, "audio"}},
        {"third tile", [](StageScene& s) { return centre(s.tile(2)); }, {Kind::Action, "mic"}},
        {"second recent row", [](StageScene& s) { return centre(s.recent(1)); },
         {Kind::Recent, "/home/ana/projects/chorus.melvane"}},
        {"clear recent", [](StageScene& s) { return centre(s.labelled("Clear")); }, {Kind::ClearRecent, ""}},
        {"secondary button", [](StageScene& s) { return centre(s.labelled("Explore Vuvizavir Demo")); },
         {Kind::Secondary, ""}},
        {"primary button", [](StageScene& s) { return centre(s.labelled("Close")); }, {Kind::Primary, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageScene s;
        s.settle();
        ASSERT_TRUE(s.decided.empty());
        s.click(c.target(s));
        // Counted straight after the release frame, without further settling: the decision has to
        // be there by that pass.
        ASSERT_EQ(s.decided.size(), 1u);
        EXPECT_EQ(s.decided[0], c.expected);
    }
}

TEST(StartupStage, TheChosenRecentPathWinsOverTheHoveredRow) {
    StageScene s;
    s.settle();
    const kavri::Point first = centre(s.recent(0));
    const kavri::Point second = centre(s.recent(1));
    s.frame({move_to(first)});
    // The press and release happen on row 1, then the pointer goes back to row 0. The checks come
    // after that last move, so they fail if the path is taken from the row under the pointer or if
    // the move adds a second decision.
    s.frame({move_to(second), press_at(second)});
    s.frame({release_at(second)});
    s.frame({move_to(first)});
    ASSERT_EQ(s.decided.size(), 1u);
    EXPECT_EQ(s.decided[0], (StartupDecision{Kind::Recent, s.spec.recent[1]}));
}

TEST(StartupStage, EscapeCountsAsThePrimaryButton) {
    StageScene s;
    s.settle();
    s.frame({key_press(kavri::Key::Escape)});
    // Reads `last`, so no frame may be drawn between the key press and this check.
    EXPECT_EQ(s.last, (StartupDecision{Kind::Primary, ""}));
}

TEST(StartupStage, OptionalPiecesFollowTheSpec) {
    struct Case {
        const char* name;
        std::function<void(kavri::StartupStageSpec&)> change;
        std::vector<std::string> present, absent;
    };
    // For the secondary button, unset and empty differ: unset leaves the button out, while an
    // empty string shows it with the default “Try Demo”. An unset primary label falls back to
    // “Start Blank”, so that button remains.
    const Case cases[] = {
        {"application spec", [](kavri::StartupStageSpec&) {}, {"v0.1.0", "Close", "Explore Vuvizavir Demo"},
         {"Show on launch", "Start Blank"}},
        {"no version", [](kavri::StartupStageSpec& s) { s.version.reset(); }, {}, {"v0.1.0"}},
        {"defaults", [](kavri::StartupStageSpec& s) { s.primary_label.reset(); s.secondary_label.reset(); },
         {"Start Blank"}, {"Try Demo", "Explore Vuvizavir Demo"}},
        {"empty secondary", [](kavri::StartupStageSpec& s) { s.secondary_label = ""; }, {"Try Demo"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageScene s;
        c.change(s.spec);
        s.settle();
        for (const auto& p : c.present) EXPECT_NE(node_labelled(s.kit(), p), nullptr) << p;
        for (const auto& a : c.absent) EXPECT_EQ(node_labelled(s.kit(), a), nullptr) << a;
    }
}

TEST(StartupStage, ShowOnLaunchTogglesTheCallersFlag) {
    StageScene s;
    bool flag = true;
    // The spec holds a pointer to the caller's variable, which must outlive the frames drawn with
    // it. Where the application spec is used unchanged, the checkbox is absent.
    s.spec.show_on_launch = &flag;
    s.settle();
    const kavri::Rect box = s.labelled("Show on launch");
    ASSERT_GT(box.width(), 0.0f);
    // Aims 6 points inside the left edge, at mid-height. Toggling changes the flag but must not
    // count as a decision, so the stage stays open for further input.
    s.click({box.left + 6.0f, (box.top + box.bottom) / 2.0f});
    EXPECT_FALSE(flag);
    EXPECT_TRUE(s.decided.empty());
}

TEST(StartupStage, AnEmptyRecentListDrawsTwoRulesAndNoRow) {
    kavri::testing::HeadlessContext headless{600.0f, 400.0f};
    StartupDecision decision;
    const kavri::KitId dialog = kavri::KitId::of("list");
    float height = 0.0f;
    headless.frame({}, [&] {
        kavri::install_kit_theme(kavri::dark_palette_base(), headless.kit());
        ImGui::SetCursorScreenPos({20.0f, 20.0f});
        kavri::show_recent_list(kavri::dark_palette_base(), dialog, {}, decision);
        // Reads the size of the last ImGui item, so it has to follow the list directly; any item
        // drawn in between would be measured instead. The two rules account for the whole height
        // of 2.
        height = ImGui::GetItemRectSize().y;
    });
    EXPECT_FLOAT_EQ(height, 2.0f);
    EXPECT_EQ(headless.kit().find_access_node(dialog.with("recent").with(std::uint64_t{0})), nullptr);
    EXPECT_EQ(decision.kind, Kind::None);
}

}  // namespace
