/*
 * Drives the status bar two ways: its text helpers are called directly on a plain StatusBar, and
 * the drawn panel is examined inside a headless scene. BarScene joins the two sides, since a test
 * fills in its bar, runs a pass, then reads rectangles and vertex colours back. The panel and row
 * rectangles are refreshed by that pass, so the colour queries and the pointer positions depend on
 * a frame having run first. Drawn parts are recognised by exact colour, with the expected colours
 * taken from the scene's palette.
 */
#include "kavri/components/status_bar.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

#include "components/notice_scene.hpp"
#include "kavri/color_mix.hpp"

namespace {

using namespace notice_test;
using kavri::Color;
using kavri::Rect;
using kavri::StatusBar;
using kavri::Tone;

// The bar and the width are inputs and must be set before frame(); panel and row are results of
// the latest pass.
struct BarScene {
    NoticeScene scene;
    StatusBar bar;
    float width = 600.0f;
    kavri::KitResponse panel;
    Rect row;

    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        scene.frame(events, [&] {
            ImGui::BeginChild("window", {width, 200.0f});
            panel = kavri::show_status_bar_panel(bar);
            ImGui::EndChild();
        });
        // The row's rectangle is taken from its accessibility node, found by the bar's id extended
        // with "row". If the node is not found, row keeps its earlier value.
        if (const kavri::AccessNode* n = scene.kit().find_access_node(bar.id.with("row"))) {
            row = n->rect;
        }
    }
    // Compares whole colours, so a shade blended by even one step does not count. The search stays
    // within the panel's own rectangle.
    bool drawn(Color c) const {
        const auto vs = scene.headless.drawn().vertices_in(panel.rect);
        return std::any_of(vs.begin(), vs.end(), [&](const auto& v) { return v.color == c; });
    }
    // With no vertex of this colour the result stays at 1e9, so an upper bound on it then fails.
    float leftmost(Color c) const {
        float x = 1e9f;
        for (const auto& v : scene.headless.drawn().vertices_in(panel.rect)) {
            if (v.color == c) {
                x = std::min(x, v.position.x);
            }
        }
        return x;
    }
};

TEST(StatusBar, ReadoutAndHoverTextRules) {
    StatusBar bar;
    bar.message = "Analysis finished";
    bar.items = {"48 kHz", "Stereo", "12 notes"};
    EXPECT_EQ(kavri::status_bar_readout(bar), "48 kHz \u00B7 Stereo \u00B7 12 notes");
    // A readout set explicitly wins over the items, which are still filled here.
    bar.readout = "44.1 kHz";
    EXPECT_EQ(kavri::status_bar_readout(bar), "44.1 kHz");
    // With neither items nor a readout the result is an empty string, without a stray separator.
    bar.items.clear();
    bar.readout.reset();
    EXPECT_EQ(kavri::status_bar_readout(bar), "");

    struct Case {
        const char* name;
        std::optional<std::string> detail;
        float width, room;
        std::optional<std::string> hover;
    };
    // With 100 points of room, an overrun of 0.5 gives no hover text and an overrun of 1 does, so
    // the limit lies between the two. A detail gives hover text even when the message fits easily,
    // joined on after a line break.
    const Case cases[] = {
        {"fits exactly", {}, 100.0f, 100.0f, {}},
        {"half a point over", {}, 100.5f, 100.0f, {}},
        {"one point too long", {}, 101.0f, 100.0f, "Analysis finished"},
        {"with detail", "YIN fallback", 10.0f, 100.0f, "Analysis finished\nYIN fallback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar.detail = c.detail;
        EXPECT_EQ(kavri::status_bar_hover_text(bar, c.width, c.room), c.hover);
    }
}

TEST(StatusBar, ATonedMessageSitsOnItsPillANeutralOneFollowsADot) {
    // A new scene for each tone keeps the vertices and state of one tone out of the next.
    for (const Tone tone : {Tone::Neutral, Tone::Accent, Tone::Success, Tone::Warning, Tone::Danger}) {
        SCOPED_TRACE(static_cast<int>(tone));
        BarScene s;
        s.bar.message = "Saved take.melvane";
        s.bar.tone = tone;
        s.frame();
        EXPECT_FLOAT_EQ(s.panel.rect.height(), 29.0f);
        EXPECT_FLOAT_EQ(s.row.height(), 29.0f);  // min(available, 29) inside the panel
        // The row is inset unevenly, 14 points on the left and 12 on the right.
        EXPECT_FLOAT_EQ(s.row.left - s.panel.rect.left, 14.0f);
        EXPECT_FLOAT_EQ(s.panel.rect.right - s.row.right, 12.0f);
        const kavri::ThemePalette& p = s.scene.palette;
        const Color tone_color = kavri::tone_text_color(p, tone);
        // The pill has no node of its own here, so it is found by its fill: the tone's text colour
        // put through scale_channels at 0.14. The same call must be used, because drawn() matches
        // exactly.
        const bool pill = s.drawn(kavri::scale_channels(tone_color, 0.14f));
        EXPECT_EQ(pill, tone != Tone::Neutral);
        if (tone == Tone::Neutral) {
            EXPECT_LT(s.leftmost(p.weak_text), s.row.left + 1.0f);  // the dot at the row's left
        }
        EXPECT_TRUE(s.drawn(p.edge));  // the line along the top
    }
}

// An icon given with the message is drawn in place of the tone's own, in the
// tone's colour on the tone's pill.
TEST(StatusBar, AGivenIconReplacesTheTonesIcon) {
    // Collects the points of the tone's colour inside the icon's square. Each call builds its own
    // scene, so the meshes can be compared without shared state.
    const auto icon_mesh = [](std::optional<kavri::IconId> icon) {
        BarScene s;
        s.bar.message = "Recording · 00:02.00";
        s.bar.tone = Tone::Accent;
        s.bar.icon = icon;
        s.frame();
        // With the row 29 points high this is 13 by 13: 19.5 - 6.5 across and 29 - 8 - 8 down. It
        // is kept narrow so that the message's glyphs stay out of the count.
        const Rect square{s.row.left + 6.5f, s.row.top + 8.0f, s.row.left + 19.5f, s.row.bottom - 8.0f};
        const Color tone_color = kavri::tone_text_color(s.scene.palette, Tone::Accent);
        std::vector<kavri::Point> points;
        for (const auto& v : s.scene.headless.drawn().vertices_in(square)) {
            if (v.color == tone_color) points.push_back(v.position);
        }
        return points;
    };
    const auto own = icon_mesh(std::nullopt);
    const auto record = icon_mesh(kavri::IconId{119});
    EXPECT_FALSE(own.empty());
    EXPECT_FALSE(record.empty());
    // The number of vertices stands in for the glyph's shape: different counts prove different
    // icons, while equal counts only agree with the same one.
    EXPECT_NE(own.size(), record.size()) << "another glyph in the same place";
    EXPECT_EQ(icon_mesh(kavri::IconId{132}).size(), own.size()) << "the accent tone's own icon is 132";
}

TEST(StatusBar, AReadoutWiderThanHalfTheRowTakesHalf) {
    BarScene s;
    s.width = 400.0f;
    s.bar.message = "Ready";
    s.bar.readout = std::string(80, 'W');
    s.bar.tone = Tone::Accent;  // no weak-text dot at the left
    s.frame();
    const float half = s.row.width() / 2.0f;
    // The readout's text is the weak-text colour being searched for, so its leftmost vertex may
    // not pass the middle of the row, with half a point allowed for the edge.
    EXPECT_GE(s.leftmost(s.scene.palette.weak_text), s.row.right - half - 0.5f);
}

TEST(StatusBar, ACutMessageShowsItsFullTextOnHover) {
    struct Case {
        const char* name;
        std::string message;
        std::optional<std::string> detail;
        bool tooltip, two_lines;
    };
    const Case cases[] = {
        {"fits", "Ready", {}, false, false},
        {"cut", std::string(40, 'x').append(" the end of a very long status message that cannot fit"), {}, true, false},
        {"detail", "Ready", "Analysis by YIN", true, true},
    };
    // Filled by the "cut" case and read by the "detail" case, so the order of the table matters.
    std::optional<ImVec2> one_line;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarScene s;
        s.width = 320.0f;
        s.bar.message = c.message;
        s.bar.detail = c.detail;
        s.bar.tone = Tone::Warning;
        s.frame();
        // The first pass provides the row to aim at, this one moves the pointer there, and the
        // next gives the tooltip a pass in which to show.
        s.frame({move_to(centre(s.row))});
        s.frame();
        const auto tip = shown_tooltip(s.scene.kit());
        EXPECT_EQ(tip.has_value(), c.tooltip);
        if (tip && !c.two_lines) {
            one_line = tip;
        }
        if (tip && c.two_lines && one_line) {
            // The detail's extra line must make the tooltip more than 8 points taller than the one
            // holding only the message.
            EXPECT_GT(tip->y, one_line->y + 8.0f);
        }
    }
}

}  // namespace
