// The screen panel on headless frames: its size, what it paints lit and
// unlit, its grid, when it runs its content, and the trace helpers.
#include "sorvint/views/screens/screen_panel.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "editor/support/view_frames.hpp"

namespace sorvint::testing {
namespace {

using kavri::Color;
using kavri::Rect;

// Panels are drawn with a pure red accent and a pure green second colour, so that each vertex can
// be traced to one of them by its channels alone. The panel tests go through draw_panel, which
// lays the panel into a column of known width and records both the response and what the content
// callback was given. They then compare those records or the frame's vertices with expected sizes
// and colours. The helper tests skip the panel and draw straight into a bare headless frame, where
// any vertex at all is the helper's own.
constexpr Color kRed = Color::rgb(0xFF0000);
constexpr Color kGreen = Color::rgb(0x00FF00);

// A vertex coloured mostly by one channel: the red accent or the green second colour.
bool reddish(Color c) { return c.r > 4 && c.r > 4 * std::max(c.g, c.b); }
// The channel must exceed 4, which leaves out near-black, and be more than four times the others,
// which leaves out greys: the dark body colour 0x090A0E fails because 10 is not above 4 x 14.
bool greenish(Color c) { return c.g > 4 && c.g > 4 * std::max(c.r, c.b); }

// The two optionals stay empty when the panel does not run its content, which is how the tests
// tell a skipped callback from one that ran.
struct PanelFrame {
    kavri::KitResponse response;
    std::optional<Rect> content_rect;
    std::optional<OledScreenColours> inks;
};

// One dark frame with the panel in a column of `column` points at (20, 20).
PanelFrame draw_panel(ViewFrames& f, const kavri_studio::OledScreenSpec& spec, float column = 300.0f) {
    PanelFrame out;
    // The closure refers to this call's locals, so it is good only for the frame run below. A
    // later frame on the same ViewFrames needs a new draw function first.
    f.draw = [&] {
        ImGui::SetCursorScreenPos({20.0f, 20.0f});
        // The child window sets the width the panel can fill. It has no background, so it adds no
        // filled rectangle of its own to the vertices.
        ImGui::BeginChild("column", {column, 200.0f}, false, ImGuiWindowFlags_NoBackground);
        out.response = show_oled_screen(spec, f.kit(),
                                        [&](const kavri::Painter&, const Rect& inner, const OledScreenColours& inks) {
                                            out.content_rect = inner;
                                            out.inks = inks;
                                        });
        // ImGui requires EndChild after every BeginChild, whatever that one returned.
        ImGui::EndChild();
    };
    out = {};
    f.frame();
    return out;
}

// Pure channels are what reddish and greenish depend on; mixed colours here would blur the two
// tests.
kavri_studio::OledScreenSpec red_green_spec() {
    kavri_studio::OledScreenSpec spec = kavri_studio::oled_screen_new(kRed);
    spec.second_color = kGreen;
    return spec;
}

// Checks the width rule and the default padding, and that a lit panel hands on its two colours
// unchanged.
TEST(OledScreen, SizesItselfAndHandsItsContentTheInnerRectangleAndInks) {
    ViewFrames f(400.0f, 300.0f);
    // The 100-point column is narrower than the minimum, so the panel comes out at 120 and runs
    // past it. A set width wins over the column even when there is room for more.
    struct Case {
        const char* name;
        float column;
        std::optional<float> width;
        float expected_width;
    } const cases[] = {
        {"a narrow column gives the minimum", 100.0f, std::nullopt, 120.0f},
        {"a wide column is filled", 300.0f, std::nullopt, 300.0f},
        {"a set width stays", 300.0f, 150.0f, 150.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavri_studio::OledScreenSpec spec = red_green_spec();
        spec.width = c.width;
        const PanelFrame drawn = draw_panel(f, spec, c.column);
        EXPECT_FLOAT_EQ(drawn.response.rect.width(), c.expected_width);
        EXPECT_FLOAT_EQ(drawn.response.rect.height(), 84.0f);
        ASSERT_TRUE(drawn.content_rect.has_value());
        const Rect panel = drawn.response.rect;
        // The padding is 7 points at the sides and 5 above and below, so a panel of 300 by 84
        // leaves 286 by 74 for the content.
        EXPECT_EQ(*drawn.content_rect,
                  (Rect{panel.left + 7.0f, panel.top + 5.0f, panel.right - 7.0f, panel.bottom - 5.0f}));
        ASSERT_TRUE(drawn.inks.has_value());
        EXPECT_EQ(drawn.inks->primary, kRed);
        EXPECT_EQ(drawn.inks->secondary, kGreen);
        EXPECT_TRUE(drawn.inks->lit);
    }
}

TEST(OledScreen, LitAndUnlitPanelsAndPaddingBeyondHalfTheSize) {
    // The last case uses a padding of 43: twice that is 86, more than the height of 84, so no
    // inner rectangle is left and the content must not run, though the width would still have
    // room.
    struct Case {
        const char* name;
        bool dark;
        bool lit;
        float padding;
        bool content_runs;
    } const cases[] = {
        {"lit", true, true, 7.0f, true},
        {"unlit", true, false, 7.0f, true},
        {"unlit on a light palette", false, false, 7.0f, true},
        {"padding beyond half the height", true, true, 43.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new ViewFrames for each case keeps one theme from carrying over to the next.
        ViewFrames f(400.0f, 300.0f);
        f.theme = c.dark ? kDarkTheme : kLightTheme;
        kavri_studio::OledScreenSpec spec = red_green_spec();
        spec.lit = c.lit;
        spec.padding_x = c.padding;
        spec.padding_y = c.padding;
        const PanelFrame drawn = draw_panel(f, spec);
        EXPECT_EQ(drawn.content_rect.has_value(), c.content_runs);
        // Only vertices inside the panel count, so the rest of the window cannot supply a matching
        // colour.
        const auto vertices = f.headless.drawn().vertices_in(drawn.response.rect);
        const bool any_red =
            std::any_of(vertices.begin(), vertices.end(), [](const auto& v) { return reddish(v.color); });
        const bool any_green =
            std::any_of(vertices.begin(), vertices.end(), [](const auto& v) { return greenish(v.color); });
        const Color grey = c.dark ? Color::rgb(0x262934) : Color::rgb(0x383C48);
        const Color body = c.dark ? Color::rgb(0x090A0E) : Color::rgb(0x101219);
        const bool grey_outline =
            std::any_of(vertices.begin(), vertices.end(), [&](const auto& v) { return v.color == grey; });
        // The body is expected in all four cases, including the one whose content is skipped: the
        // panel itself is still drawn.
        EXPECT_TRUE(std::any_of(vertices.begin(), vertices.end(), [&](const auto& v) { return v.color == body; }));
        // Lit: the red outline and lower glow, the green upper glow. Unlit:
        // neither colour, the grey outline, and grey inks for the content.
        EXPECT_EQ(any_red, c.lit);
        EXPECT_EQ(any_green, c.lit);
        EXPECT_EQ(grey_outline, !c.lit);
        // The unlit inks are the same greys on both palettes, unlike the outline and the body.
        if (!c.lit) {
            ASSERT_TRUE(drawn.inks.has_value());
            EXPECT_EQ(drawn.inks->primary, Color::rgb(0x6C7280));
            EXPECT_EQ(drawn.inks->secondary, Color::rgb(0x5A606E));
            EXPECT_FALSE(drawn.inks->lit);
        }
    }
}

TEST(OledScreen, FourRowsAndNoColumnsDrawThreeHorizontalLines) {
    ViewFrames f(400.0f, 300.0f);
    kavri_studio::OledScreenSpec spec = red_green_spec();
    // Bloom and highlight are switched off so that the frame holds little besides the grid to be
    // picked out by colour.
    spec.bloom = false;
    spec.top_highlight = false;
    // Only inner boundaries are drawn, so four rows give three lines, and zero columns give none.
    spec.grid_rows = 4;
    spec.grid_columns = 0;
    const PanelFrame drawn = draw_panel(f, spec);
    ASSERT_TRUE(drawn.content_rect.has_value());
    const Rect inner = *drawn.content_rect;
    // The grid's white at 9/255 is the only such grey of the frame; a line's
    // vertices lie within a few points of it, clusters further apart.
    std::vector<kavri::Point> grid;
    for (const auto& v : f.headless.drawn().vertices_in(inner.expanded(2.0f))) {
        // With alpha multiplied into the channels, white at 9/255 reads as 9 in all four of them.
        // The search area is 2 points wider than the inner rectangle so that vertices on its edge
        // are not lost.
        if (v.color == Color{9, 9, 9, 9}) grid.push_back(v.position);
    }
    // Sorting by height lets the loop below build the lines in a single pass, as each point
    // belongs either to the latest line or to a new one.
    std::sort(grid.begin(), grid.end(), [](kavri::Point a, kavri::Point b) { return a.y < b.y; });
    struct Line {
        float top, bottom, left, right;
    };
    std::vector<Line> lines;
    for (const kavri::Point p : grid) {
        // A step of more than 4 points down starts a new line. The expected spacing is 74 / 4 =
        // 18.5 points, so neighbouring lines cannot merge.
        if (lines.empty() || p.y - lines.back().bottom > 4.0f) lines.push_back({p.y, p.y, p.x, p.x});
        // Taken after the push, because growing the vector could leave an earlier reference
        // dangling.
        Line& l = lines.back();
        l.bottom = p.y;
        l.left = std::min(l.left, p.x);
        l.right = std::max(l.right, p.x);
    }
    ASSERT_EQ(lines.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The centres are expected 18.5, 37 and 55.5 points below the inner top; the mean of a
        // line's highest and lowest vertex removes its thickness.
        EXPECT_NEAR((lines[i].top + lines[i].bottom) / 2.0f, inner.top + inner.height() * (i + 1) / 4.0f, 0.5f);
        EXPECT_GE(lines[i].right - lines[i].left, inner.width() - 1.0f);
    }
}

// Each case asks only whether anything is drawn, which covers the inputs a helper must turn down
// without output.
TEST(OledScreenHelpers, TracesNeedTwoPointsAndTheHighlightLineNeedsRoom) {
    kavri::testing::HeadlessContext headless(200.0f, 100.0f);
    const OledScreenColours inks{kRed, kGreen, true};
    struct Case {
        const char* name;
        std::function<void(const kavri::Painter&)> paint;
        bool draws;
    } const cases[] = {
        {"glow trace of one point",
         [](const kavri::Painter& p) {
             const kavri::Point one[] = {{10.0f, 10.0f}};
             oled_glow_trace(p, one, kRed, kGreen, 2.0f, 1.0f);
         },
         false},
        {"glow trace of two points",
         [](const kavri::Painter& p) {
             const kavri::Point two[] = {{10.0f, 10.0f}, {60.0f, 30.0f}};
             oled_glow_trace(p, two, kRed, kGreen, 2.0f, 1.0f);
         },
         true},
        // 5.7 points: 2 × 0.15 × 5.7 + 4 reaches the width.
        {"highlight line of width 2d + 4",
         [](const kavri::Painter& p) {
             paint_top_highlight_line(p, {10.0f, 10.0f, 15.7f, 40.0f}, kRed, 1.0f);
         },
         false},
        {"highlight line with room",
         [](const kavri::Painter& p) {
             // At 150 points, 2 x 0.15 x 150 + 4 is 49, well below the width.
             paint_top_highlight_line(p, {10.0f, 10.0f, 160.0f, 40.0f}, kRed, 1.0f);
         },
         true},
        {"marker dot",
         [&](const kavri::Painter& p) {
             oled_marker_dot(p, inks, {50.0f, 50.0f}, 3.0f, kGreen);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh frame, so vertices of the case before cannot make an empty one
        // look drawn.
        headless.frame([&] { c.paint(kavri::testing::frame_painter()); });
        EXPECT_EQ(!headless.drawn().vertices.empty(), c.draws);
    }
}

TEST(OledScreenHelpers, TheHighlightColourIsAWhiterInkOrAFixedGrey) {
    // Unlit, the red ink passed in has no effect on the result.
    EXPECT_EQ(oled_highlight_colour({kRed, kGreen, false}, kRed), Color::rgb(0xA6A6A6));
    // Starting from black isolates the white share: 0.24 x 255 is 61.2, and the tolerance of 1
    // allows for either rounding. The mix must keep the alpha full.
    const Color lit = oled_highlight_colour({kRed, kGreen, true}, kavri::Color::rgb(0x000000));
    // Black mixed 24 % toward white.
    EXPECT_NEAR(lit.r, 61, 1);
    EXPECT_EQ(lit.r, lit.g);
    EXPECT_EQ(lit.a, 255);
}

}  // namespace
}  // namespace sorvint::testing
