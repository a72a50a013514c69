/*
 * Checks the body of the start sheet: a grid of action tiles and, below it, the section of recent
 * files. `BodyScene` draws the body in a child window of 540 by 360 points and keeps the result of
 * the latest pass in `last`. The list of recent files is replaced by a callback that counts its
 * calls and returns a prepared answer, so the section is tested without real rows. Since each pass
 * overwrites `last`, results of a click are picked up inside the draw callback.
 */
#include "kavri/dialogs/sheet_body.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "components/notice_scene.hpp"

namespace {

using namespace notice_test;
using kavri::KitId;
using kavri::RecentSectionResult;

struct BodyScene {
    NoticeScene scene;
    kavri::StartSheetHeader header{"Start a session", std::string("Open a take or a project"), {}, {}, {}};
    kavri::StartRecord start;
    kavri::SheetBodyResult last;
    int list_calls = 0;
    std::optional<std::string> list_answer;

    // Three actions are the smallest number that fills a row of two and starts another. There are
    // no recent files at first, so the section is absent until a test adds some.
    BodyScene() {
        start.list_id = KitId::of("test-start");
        start.hint = "Everything runs locally.";
        for (const char* v : {"audio", "project", "mic"}) {
            start.actions.push_back({v, {std::string("Action ") + v, std::nullopt, 57, false}});
        }
    }
    void draw() {
        ImGui::BeginChild("body", {540.0f, 360.0f});
        last = kavri::show_sheet_body(8.0f, header, start, kavri::hosted_chrome_strings(kavri::UiLanguage::English),
                                      [&](const kavri::ThemePalette&, const kavri::StartRecord&) {
                                          ++list_calls;
                                          // Takes up the space of one row, so that the layout
                                          // around the list is real.
                                          ImGui::Dummy({100.0f, 34.0f});
                                          return list_answer;
                                      });
        ImGui::EndChild();
    }
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        scene.frame(events, [&] { draw(); });
    }
    // The id is built from the list's id, "action" and the index, and must follow the same steps
    // as the body's own, or no node is found. A missing tile gives an empty rectangle, on which
    // the size checks fail.
    kavri::Rect tile(std::size_t i) {
        const kavri::AccessNode* n = scene.kit().find_access_node(start.list_id.with("action").with(std::uint64_t{i}));
        return n != nullptr ? n->rect : kavri::Rect{};
    }
};

TEST(SheetBody, ActionTilesInTwoColumnsAndTheChosenValue) {
    BodyScene b;
    b.frame();
    // Two columns share the width less one gap: (540 - 10) / 2 = 265.
    const float column = std::round((540.0f - 10.0f) / 2.0f);
    EXPECT_FLOAT_EQ(b.tile(0).width(), column);
    EXPECT_FLOAT_EQ(b.tile(1).left - b.tile(0).right, 10.0f);
    EXPECT_FLOAT_EQ(b.tile(2).top - b.tile(0).bottom, 10.0f);
    // The third tile wraps to the first column of the next row.
    EXPECT_FLOAT_EQ(b.tile(2).left, b.tile(0).left);
    const kavri::Rect third = b.tile(2);
    std::optional<std::string> chosen;
    b.scene.click(centre(third), [&] {
        b.draw();
        // A click takes several passes and the action is reported in only one of them, so it is
        // saved before the next pass replaces it.
        if (b.last.action) chosen = b.last.action;
    });
    EXPECT_EQ(chosen, "mic");
    EXPECT_EQ(b.list_calls, 0);  // no recent files: no section
    EXPECT_EQ(b.last.recent, RecentSectionResult{});

    // A single action gets the full width instead of half a row.
    BodyScene one;
    one.start.actions.resize(1);
    one.frame();
    EXPECT_FLOAT_EQ(one.tile(0).width(), 540.0f);
}

TEST(SheetBody, TheRecentSectionOpensOrClears) {
    BodyScene b;
    b.start.recent = {"/home/ana/a.wav", "/home/ana/b.wav"};
    b.start.can_clear = true;
    b.frame();
    EXPECT_EQ(b.list_calls, 1);
    const kavri::AccessNode* clear = node_labelled(b.scene.kit(), "Clear");
    ASSERT_NE(clear, nullptr);
    // The third tile is the lowest one; the section starts at least 16 points beneath it, with
    // half a point of tolerance.
    EXPECT_GT(clear->rect.top, b.tile(2).bottom + 16.0f - 0.5f);
    RecentSectionResult seen;
    b.scene.click(centre(clear->rect), [&] {
        b.draw();
        // Saved as it appears, for the same reason as the chosen action: later passes report
        // `None` again.
        if (b.last.recent.kind != RecentSectionResult::Kind::None) seen = b.last.recent;
    });
    EXPECT_EQ(seen.kind, RecentSectionResult::Kind::Clear);

    // No click is needed here: the path the list callback returns becomes an `Open` result
    // carrying that path.
    b.list_answer = "/home/ana/b.wav";
    b.frame();
    EXPECT_EQ(b.last.recent, (RecentSectionResult{RecentSectionResult::Kind::Open, "/home/ana/b.wav"}));

    // The recent files are still there, so a missing button can only be due to `can_clear`.
    b.start.can_clear = false;
    b.list_answer.reset();
    b.frame();
    EXPECT_EQ(node_labelled(b.scene.kit(), "Clear"), nullptr);
}

}  // namespace
