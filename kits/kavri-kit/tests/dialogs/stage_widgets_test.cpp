/*
 * Tests the tile grid, the notice row and the stage text block by drawing each in a scene and
 * comparing rectangles, painted vertices and results with worked-out numbers. Grid and row write
 * their outcome into a slot owned by the caller, `chosen` or `dismissed`, which the scene structs
 * keep between frames. Clicks need a rectangle reported by an earlier frame, so the tests draw
 * before they aim. The expected positions rely on the scene's content starting at 20.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "components/notice_scene.hpp"
#include "kavri/dialogs/action_tile_grid.hpp"
#include "kavri/dialogs/notice_row.hpp"
#include "kavri/dialogs/stage_text.hpp"

namespace {

using namespace notice_test;
using kavri::KitId;
using kavri::Rect;

// The tile list in a column `width` wide, with the payload last chosen.
struct GridScene {
    NoticeScene scene;
    float width = 420.0f;
    KitId list = KitId::of("stage-test").with("actions");
    std::vector<kavri::ActionTile> tiles;
    std::optional<kavri::ActionPayload> chosen;

    explicit GridScene(std::size_t count) {
        scene.palette.reduced_motion = true;
        for (std::size_t i = 0; i < count; ++i) {
            // Both payload values depend on the index, so a mixed-up tile shows in the comparison:
            // tile 2 carries {102, 14}, tile 1 carries {101, 7}.
            tiles.push_back({{"Tile " + std::to_string(i), std::nullopt, 57, i == 0}, {100 + i, 7 * i}});
        }
    }
    void draw() {
        ImGui::BeginChild("col", {width, 300.0f});
        kavri::show_action_tile_grid(scene.palette, list, tiles, chosen);
        ImGui::EndChild();
    }
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        scene.frame(events, [&] { draw(); });
    }
    // Tile i's rectangle as it reported itself, under the id written out in full.
    std::optional<Rect> tile(std::size_t i) {
        const kavri::AccessNode* n = scene.kit().find_access_node(list.with("action").with(std::uint64_t{i}));
        return n != nullptr ? std::optional(n->rect) : std::nullopt;
    }
};

TEST(StageWidgets, TilesTwoPerRowALoneTileAtFullWidth) {
    struct Case {
        std::size_t count;
        std::vector<std::pair<int, bool>> rows;  // per tile: row, full width
    };
    const Case cases[] = {
        {1, {{0, true}}},
        {2, {{0, false}, {0, false}}},
        {3, {{0, false}, {0, false}, {1, true}}},
        {4, {{0, false}, {0, false}, {1, false}, {1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        GridScene g(c.count);
        g.frame();
        g.frame();
        // Two tiles share the width with a gap of 10: (420 - 10) / 2 = 205, so the right one
        // starts at 20 + 205 + 10 = 235. Rows are 56 high with the same gap, which puts row 1 at
        // 20 + 66 = 86.
        const float half = (g.width - 10.0f) / 2.0f;
        for (std::size_t i = 0; i < c.count; ++i) {
            SCOPED_TRACE(i);
            const std::optional<Rect> r = g.tile(i);
            ASSERT_TRUE(r.has_value());
            const auto [row, full] = c.rows[i];
            EXPECT_FLOAT_EQ(r->top, 20.0f + static_cast<float>(row) * (56.0f + 10.0f));
            EXPECT_FLOAT_EQ(r->height(), 56.0f);
            EXPECT_NEAR(r->width(), full ? g.width : half, 0.01f);
            // An odd index means the right column. A lone last tile has an even index and starts
            // at the left edge, like tile 2 of 3.
            const bool right = !full && i % 2 == 1;
            EXPECT_NEAR(r->left, right ? 20.0f + half + 10.0f : 20.0f, 0.01f);
        }
        // The first index past the list must have no node, so the grid reports no more tiles than
        // it was given.
        EXPECT_FALSE(g.tile(c.count).has_value());
    }
}

TEST(StageWidgets, AClickWritesTheClickedTilesPayload) {
    for (std::size_t clicked = 0; clicked < 3; ++clicked) {
        SCOPED_TRACE(clicked);
        GridScene g(3);
        g.frame();
        g.frame();
        EXPECT_FALSE(g.chosen.has_value());
        const Rect r = *g.tile(clicked);
        g.scene.click(centre(r), [&] { g.draw(); });
        ASSERT_TRUE(g.chosen.has_value());
        EXPECT_EQ(*g.chosen, (kavri::ActionPayload{100 + clicked, 7 * clicked}));
    }
}

TEST(StageWidgets, AnEmptyListDrawsNothing) {
    GridScene empty(0);
    empty.frame();
    // The same column without the grid.
    GridScene bare(0);
    // The child window may paint something of its own, so the empty grid is measured against an
    // identical column rather than against zero vertices.
    bare.scene.frame([&] {
        ImGui::BeginChild("col", {bare.width, 300.0f});
        ImGui::EndChild();
    });
    EXPECT_EQ(empty.scene.headless.drawn().vertices.size(), bare.scene.headless.drawn().vertices.size());
    EXPECT_FALSE(empty.chosen.has_value());
}

// One notice row for a content width of 460.
struct NoticeRowScene {
    NoticeScene scene;
    kavri::Notice notice{kavri::Tone::Warning, kavri::kNoIcon, "Export paused", "The disk is almost full.", true,
                         "Dismiss"};
    bool dismissed = false;
    Rect title;

    // `title` is replaced in each pass and holds the rectangle of the latest one, while
    // `dismissed` is handed to the row to be set and is not reset here.
    void draw() { title = kavri::show_notice_row(scene.palette, 460.0f, notice, dismissed); }
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        scene.frame(events, [&] { draw(); });
    }
    // Left edge of what was painted in `color`.
    std::optional<float> left_of(kavri::Color color) const {
        // Stays empty when nothing in the area has exactly this color, so a caller can tell “not
        // painted” from an edge at 0.
        std::optional<float> lo;
        for (const auto& v : scene.headless.drawn().vertices_in({0.0f, 0.0f, 800.0f, 400.0f})) {
            if (v.color == color && (!lo || v.position.x < *lo)) {
                lo = v.position.x;
            }
        }
        return lo;
    }
};

TEST(StageWidgets, ANoticeWithoutToneStartsItsTitleAtTheRowsEdge) {
    NoticeRowScene toned;
    toned.frame();
    NoticeRowScene plain;
    plain.notice.tone = kavri::Tone::None;
    plain.frame();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    EXPECT_FLOAT_EQ(plain.title.left, 20.0f);
    // Leaving out the tone gives the title 44 points and two spacings more, 60 at a spacing of 8.
    // Its left edge moves by just 42, from 62 to 20.
    EXPECT_NEAR(plain.title.width() - toned.title.width(), 44.0f + 2.0f * spacing, 0.01f);
    EXPECT_FLOAT_EQ(toned.title.left, 20.0f + 34.0f + 8.0f);  // after the chip and its 8 points
    // The title's glyphs begin at the block's left edge (within a glyph's side bearing).
    const std::optional<float> glyphs = plain.left_of(plain.scene.palette.text);
    ASSERT_TRUE(glyphs.has_value());
    EXPECT_NEAR(*glyphs, 20.0f, 2.0f);
}

TEST(StageWidgets, TitleWidthsOfTheNoticeRow) {
    struct Case {
        const char* name;
        float width;
        bool closable;
        bool toned;
        float expected;  // at spacing 8
    };
    // Worked through at spacing 8: 460 - 36 = 424 for the plain row, 38 less for the close button
    // gives 386, and 44 + 2 * 8 = 60 less for the tone gives 326. At a width of 60 the same sum
    // would be negative (-74), so the result is held at 32.
    const Case cases[] = {
        {"plain", 460.0f, false, false, 424.0f},
        {"closable", 460.0f, true, false, 386.0f},
        {"toned and closable", 460.0f, true, true, 326.0f},
        {"too narrow", 60.0f, true, true, 32.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(kavri::notice_title_width(c.width, 8.0f, c.closable, c.toned), c.expected);
    }
}

TEST(StageWidgets, TheCloseButtonSetsTheDismissedSlot) {
    NoticeRowScene r;
    r.frame();
    const kavri::AccessNode* close = node_labelled(r.scene.kit(), "Dismiss");
    ASSERT_NE(close, nullptr);
    // The button ends 36 points before the row's right edge, at 444, which is also where the title
    // of a plain row ends (20 + 424).
    EXPECT_NEAR(close->rect.right, 20.0f + 460.0f - 36.0f, 0.01f);
    r.scene.click(centre(close->rect), [&] { r.draw(); });
    EXPECT_TRUE(r.dismissed);

    NoticeRowScene fixed;
    // The label “Dismiss” is still set in the notice; `closable` alone decides whether the button
    // exists.
    fixed.notice.closable = false;
    fixed.frame();
    EXPECT_EQ(node_labelled(fixed.scene.kit(), "Dismiss"), nullptr);
}

TEST(StageWidgets, StageTextBlockKeepsItsWidthAndPutsTheLineBelow) {
    NoticeScene scene;
    const kavri::Color heading{250, 250, 250, 255};
    const kavri::Color line{150, 160, 170, 255};
    Rect with_line, without;
    scene.frame([&] {
        with_line = kavri::show_stage_text_block(300.0f, "Start a session", "Open a take or record one.", heading, line);
        without = kavri::show_stage_text_block(300.0f, "Start a session", std::nullopt, heading, line);
    });
    EXPECT_FLOAT_EQ(with_line.width(), 300.0f);
    EXPECT_FLOAT_EQ(without.width(), 300.0f);
    // The 12.5-point line (ImGui keeps whole points) and its 5 points of spacing.
    EXPECT_GE(with_line.height() - without.height(), 12.0f + 5.0f);
    float line_top = 1e9f;
    float heading_bottom = -1e9f;
    // The two distinct colors tell the line's glyphs from the heading's. As y grows downwards, the
    // line's smallest y must be greater than the heading's largest.
    for (const auto& v : scene.headless.drawn().vertices_in(with_line)) {
        if (v.color == line) {
            line_top = std::min(line_top, v.position.y);
        } else if (v.color == heading) {
            heading_bottom = std::max(heading_bottom, v.position.y);
        }
    }
    EXPECT_GT(line_top, heading_bottom);
}

}  // namespace
