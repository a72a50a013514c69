/*
 * Checks the surface painting functions by the triangles they leave behind. Every check draws
 * through painted(), which runs a headless ImGui frame with anti-aliasing off and returns the
 * resulting mesh; bounds_of() and rows_of() then reduce that mesh to its extent or to the rows of
 * a gradient. The tests compare positions and vertex colours with values worked out from the input
 * rect, or with the mesh of a simpler call. Inputs that should paint nothing are recognised by an
 * empty vertex list.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "kavri/color_mix.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme_palette.hpp"

namespace {

using kavri::Color;
using kavri::CornerRadius;
using kavri::Rect;
using kavri::testing::DrawnMesh;

// Runs `paint` in a headless frame without anti-aliasing and returns what it drew.
template <class Paint>
DrawnMesh painted(Paint&& paint) {
    // Being static in a template, the context exists once per type of `paint`. Every lambda
    // expression has its own type and so its own context, while a lambda inside a loop reuses one
    // across the cases.
    static kavri::testing::HeadlessContext headless;
    headless.frame([&] {
        // Anti-aliasing would add a fringe of transparent vertices around each shape, which would
        // widen the bounds and break the checks that look at every vertex colour. The flags belong
        // to the frame's draw list, so they are cleared inside the frame and before painting.
        ImGui::GetWindowDrawList()->Flags &= ~(ImDrawListFlags_AntiAliasedLines |
                                               ImDrawListFlags_AntiAliasedLinesUseTex |
                                               ImDrawListFlags_AntiAliasedFill);
        paint(kavri::testing::frame_painter());
    });
    return headless.drawn();
}

// Starts inside out so that the first vertex sets all four sides. For an empty mesh it stays that
// way, with left greater than right.
struct Bounds {
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
};
Bounds bounds_of(const DrawnMesh& mesh) {
    Bounds b;
    for (const auto& v : mesh.vertices) {
        b.left = std::min(b.left, v.position.x);
        b.right = std::max(b.right, v.position.x);
        b.top = std::min(b.top, v.position.y);
        b.bottom = std::max(b.bottom, v.position.y);
    }
    return b;
}

// The line keeps clear of the corners: radius 8 insets each end by 8, giving 108 to 192, and
// radius 0 still insets by 2, giving 102 to 198. It needs more than 2 points of length, so a width
// of 6 leaves 6 - 4 = 2 and draws nothing, while 7 leaves 3 and draws.
TEST(InnerHighlight, LineBetweenTheTopCorners) {
    struct Case {
        const char* name;
        Rect rect;
        std::uint8_t radius;
        bool drawn;
        float left, right;  // expected line ends
    };
    const Case cases[] = {
        {"radius 8", {100, 50, 200, 80}, 8, true, 108, 192},
        {"radius 0", {100, 50, 200, 80}, 0, true, 102, 198},
        {"6 wide leaves 2 points", {100, 50, 106, 80}, 0, false, 0, 0},
        {"7 wide draws 3 points", {100, 50, 107, 80}, 0, true, 102, 105},
        {"4 wide", {100, 50, 104, 80}, 0, false, 0, 0},
        {"3 high", {100, 50, 200, 53}, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawnMesh mesh = painted([&](const kavri::Painter& p) {
            kavri::paint_inner_highlight(p, c.rect, CornerRadius::same(c.radius), Color::rgb(0xFFFFFF));
        });
        // Bounds mean something only for a mesh with vertices, so a mismatch has to stop the test
        // here.
        ASSERT_EQ(!mesh.vertices.empty(), c.drawn);
        if (!c.drawn) {
            continue;
        }
        // ImGui draws a 1-point line between pixel centres: ends and row moved by half a point.
        const Bounds b = bounds_of(mesh);
        EXPECT_NEAR(b.left, c.left + 0.5f, 0.01f);
        EXPECT_NEAR(b.right, c.right + 0.5f, 0.01f);
        // The middle of the bounds is the line's axis: one point below the top edge, plus the
        // half-point shift.
        EXPECT_NEAR((b.top + b.bottom) / 2, c.rect.top + 1.5f, 0.01f);
        for (const auto& v : mesh.vertices) {
            // Opaque white went in and 140 comes out in all four channels: the highlight draws the
            // colour at about 55 % (140 / 255), premultiplied.
            EXPECT_EQ(v.color, (Color{140, 140, 140, 140}));
        }
    }
    const DrawnMesh transparent = painted([](const kavri::Painter& p) {
        kavri::paint_inner_highlight(p, {0, 0, 100, 30}, {}, Color{});
    });
    EXPECT_TRUE(transparent.vertices.empty());
}

TEST(FocusRing, HaloOutsideAndRingInside) {
    const Rect rect{100, 100, 200, 140};
    const DrawnMesh mesh = painted([&](const kavri::Painter& p) {
        kavri::paint_focus_ring(p, rect, CornerRadius::same(6), Color::rgb(0x4F5DF0));
    });
    const Bounds b = bounds_of(mesh);
    // The halo: the rect grown by 1.5, then a 3-point stroke outside that edge.
    EXPECT_NEAR(b.left, rect.left - 4.5f, 0.05f);
    EXPECT_NEAR(b.bottom, rect.bottom + 4.5f, 0.05f);
    // Ring and halo share one mesh and are told apart by vertex colour: the ring has the full
    // opaque colour, the halo an alpha of 44. The flags make sure both were found, since the
    // position check in the loop would pass without any ring vertex.
    bool ring = false, halo = false;
    for (const auto& v : mesh.vertices) {
        ring = ring || v.color == Color::rgb(0x4F5DF0);
        halo = halo || v.color.a == 44;
        if (v.color == Color::rgb(0x4F5DF0)) {
            EXPECT_GE(v.position.x, rect.left - 0.01f);
            EXPECT_LE(v.position.x, rect.right + 0.01f);
        }
    }
    EXPECT_TRUE(ring);
    EXPECT_TRUE(halo);
}

TEST(Shadow, LayersSpreadOverTheBlurAndStayOffset) {
    const Rect rect{100, 100, 300, 200};
    const kavri::Shadow shadow = kavri::elevation_shadow(true, 2);
    const DrawnMesh mesh = painted([&](const kavri::Painter& p) {
        kavri::paint_shadow(p, rect, CornerRadius::same(10), shadow);
    });
    ASSERT_FALSE(mesh.vertices.empty());
    const Bounds b = bounds_of(mesh);
    // The shadow covers the rect moved down by the offset and grown by half the blur. The 2-point
    // tolerance leaves room for the outermost layer to end a little off that edge.
    EXPECT_NEAR(b.top, rect.top + shadow.offset_y - shadow.blur / 2.0f, 2.0f);
    EXPECT_NEAR(b.bottom, rect.bottom + shadow.offset_y + shadow.blur / 2.0f, 2.0f);
    for (const auto& v : mesh.vertices) {
        // No single vertex reaches the shadow's own alpha; the strength is spread over the layers.
        EXPECT_LT(v.color.a, shadow.color.a);
        EXPECT_EQ(v.color.r, 0);
    }
    // A rect only 1 point wide casts no shadow, and neither does a default Shadow on a rect of
    // full size.
    EXPECT_TRUE(painted([&](const kavri::Painter& p) {
                    kavri::paint_shadow(p, {0, 0, 1, 50}, {}, shadow);
                }).vertices.empty());
    EXPECT_TRUE(painted([&](const kavri::Painter& p) {
                    kavri::paint_shadow(p, rect, {}, kavri::Shadow{});
                }).vertices.empty());
}

// One horizontal line of a gradient mesh: its height, its two ends and the colour at its left end.
struct GradientRow {
    float y;
    float left, right;
    Color color;
};

std::vector<GradientRow> rows_of(const DrawnMesh& mesh) {
    std::vector<GradientRow> rows;
    // Relies on the gradient emitting its vertices as left and right pairs from top to bottom.
    // Writing the bound as i + 1 < size keeps an empty mesh from underflowing and leaves out a
    // last vertex without a partner.
    for (std::size_t i = 0; i + 1 < mesh.vertices.size(); i += 2) {
        const auto& l = mesh.vertices[i];
        const auto& r = mesh.vertices[i + 1];
        rows.push_back({l.position.y, l.position.x, r.position.x, l.color});
    }
    return rows;
}

// ImGui stores straight alpha: a translucent premultiplied colour comes back within one level.
bool near(Color a, Color b) {
    const auto close = [](int x, int y) { return std::abs(x - y) <= 1; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a);
}

// Whatever the corners, the gradient must be a stack of rows that go strictly downwards, start and
// end on the exact colours and stay within the rounded outline. The 64-high case has 33 rows, 2
// points apart if evenly spaced; at that spacing the 100-high card would need 51, more than the
// limit of 49.
TEST(GradientRect, MeshRowsFollowTheOutline) {
    struct Case {
        const char* name;
        Rect rect;
        CornerRadius radius;
        std::size_t rows;  // 0: not checked
    };
    const Case cases[] = {
        {"rounded card", {50, 50, 250, 150}, CornerRadius::same(12), 49},
        {"square radius 255 becomes a disc", {50, 50, 150, 150}, CornerRadius::same(255), 0},
        {"mixed corners", {50, 50, 250, 130}, {16, 0, 4, 30}, 0},
        {"square corners", {10, 10, 110, 74}, {}, 33},
        {"1 high, radius 0", {10, 10, 60, 11}, {}, 2},
    };
    // Red falls from 79 to 14 and blue from 240 to 20, so both channels can serve to check the
    // direction of the gradient.
    const Color top = Color::rgb(0x4F5DF0);
    const Color bottom = Color::rgb(0x0E0F14);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawnMesh mesh = painted([&](const kavri::Painter& p) {
            kavri::paint_gradient_rect(p, c.rect, c.radius, top, bottom);
        });
        const auto rows = rows_of(mesh);
        ASSERT_GE(rows.size(), 2u);
        EXPECT_LE(rows.size(), 49u);
        if (c.rows != 0) {
            EXPECT_EQ(rows.size(), c.rows);
        }
        // Neighbouring rows are joined by two triangles, six indices: 49 rows make 48 strips and
        // 288 indices.
        EXPECT_EQ(mesh.indices.size(), (rows.size() - 1) * 6);
        EXPECT_EQ(rows.front().color, top);
        EXPECT_EQ(rows.back().color, bottom);
        // A radius cannot exceed half the shorter side. For the 100-point square this turns 255
        // into 50, which makes the disc.
        const float half = std::min(c.rect.width(), c.rect.height()) / 2;
        const auto radius = [half](std::uint8_t r) { return std::min<float>(r, half); };
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const GradientRow& row = rows[k];
            // Strictly greater: two rows at the same height would form a strip without area.
            // Colours may repeat, as close rows can round to the same level.
            if (k > 0) {
                EXPECT_GT(row.y, rows[k - 1].y);
                EXPECT_LE(row.color.r, rows[k - 1].color.r) << "red falls from top to bottom";
                EXPECT_LE(row.color.b, rows[k - 1].color.b);
            }
            EXPECT_LE(row.left, row.right);
            // Each end lies inside the rounded outline (within a hundredth of a point).
            const auto inside = [&](float x, float cx, float cy, float r) {
                // Corners this sharp have no arc worth measuring; the checks against the rect's
                // sides below still cover them.
                return r <= 0.2f || std::hypot(x - cx, row.y - cy) <= r + 0.01f;
            };
            const float nw = radius(c.radius.nw), ne = radius(c.radius.ne);
            const float sw = radius(c.radius.sw), se = radius(c.radius.se);
            // An end is measured against the arc only within that corner's own square, since
            // elsewhere the outline is straight. For the card with radius 12 the centre is (62,
            // 62), so on the top row, y 50, the left end must be at 61.51 or further right to stay
            // within 12.01.
            if (row.y < c.rect.top + nw && row.left < c.rect.left + nw) {
                EXPECT_TRUE(inside(row.left, c.rect.left + nw, c.rect.top + nw, nw)) << "y " << row.y;
            }
            if (row.y < c.rect.top + ne && row.right > c.rect.right - ne) {
                EXPECT_TRUE(inside(row.right, c.rect.right - ne, c.rect.top + ne, ne)) << "y " << row.y;
            }
            // The bottom corners mirror this, with the arc's centre one radius above the bottom
            // edge.
            if (row.y > c.rect.bottom - sw && row.left < c.rect.left + sw) {
                EXPECT_TRUE(inside(row.left, c.rect.left + sw, c.rect.bottom - sw, sw)) << "y " << row.y;
            }
            if (row.y > c.rect.bottom - se && row.right > c.rect.right - se) {
                EXPECT_TRUE(inside(row.right, c.rect.right - se, c.rect.bottom - se, se)) << "y " << row.y;
            }
            EXPECT_GE(row.left, c.rect.left);
            EXPECT_LE(row.right, c.rect.right);
        }
    }
}

TEST(GradientRect, EdgeCases) {
    const Color top = Color::rgb(0xC8642A);
    // Nothing for slivers.
    for (const Rect r : {Rect{0, 0, 0.5f, 40}, Rect{0, 0, 40, 0.5f}}) {
        // Half a point in either direction is too thin, whereas the 1-point-high rect in the test
        // above still gets its two rows.
        EXPECT_TRUE(painted([&](const kavri::Painter& p) {
                        kavri::paint_gradient_rect(p, r, {}, top, kavri::kTransparent);
                    }).vertices.empty());
    }
    // Equal colours: exactly the plain rounded rectangle.
    const Rect card{20, 20, 120, 60};
    const DrawnMesh same = painted([&](const kavri::Painter& p) {
        kavri::paint_gradient_rect(p, card, CornerRadius::same(8), top, top);
    });
    const DrawnMesh plain = painted([&](const kavri::Painter& p) { p.fill_rect(card, CornerRadius::same(8), top); });
    ASSERT_FALSE(plain.vertices.empty());
    // Vertex count and index list are compared, which is enough to tell the plain fill from a mesh
    // built of rows.
    EXPECT_EQ(same.vertices.size(), plain.vertices.size());
    EXPECT_EQ(same.indices, plain.indices);
    // A transparent bottom fades with the smoothstep: at a quarter of the height 84.375 % of the top.
    const DrawnMesh fade = painted([&](const kavri::Painter& p) {
        kavri::paint_gradient_rect(p, {0, 0, 64, 64}, {}, top, kavri::kTransparent);
    });
    const auto rows = rows_of(fade);
    // Exact comparison works because the rows of a 64-high rect fall on whole points, 16 among
    // them. There t = 0.25 and the smoothstep gives 3 * 0.0625 - 2 * 0.015625 = 0.15625, leaving
    // 0.84375 of the top colour.
    const auto quarter = std::find_if(rows.begin(), rows.end(), [](const GradientRow& r) { return r.y == 16.0f; });
    ASSERT_NE(quarter, rows.end());
    // Colours are premultiplied, so alpha shrinks by the same factor as the channels: 200, 100, 42
    // and 255 become 169, 84, 35 and 215.
    const auto scaled = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::round(v * 0.84375f)); };
    EXPECT_TRUE(near(quarter->color, Color{scaled(top.r), scaled(top.g), scaled(top.b), scaled(255)}))
        << int(quarter->color.r) << " " << int(quarter->color.a);
    EXPECT_EQ(rows.back().color, kavri::kTransparent);
}

// A fill has no half-point shift, unlike the highlight line, so its edges can be compared with the
// rect directly.
TEST(WindowBackground, OpaqueSquareFillPerMode) {
    const Rect rect{0, 0, 640, 400};
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        const DrawnMesh mesh = painted([&](const kavri::Painter& p) { kavri::fill_window_background(p, rect, dark); });
        ASSERT_EQ(mesh.vertices.size(), 4u);  // square corners: one quad
        for (const auto& v : mesh.vertices) {
            EXPECT_EQ(v.color, dark ? (Color{13, 14, 18, 255}) : (Color{241, 243, 247, 255}));
        }
        const Bounds b = bounds_of(mesh);
        EXPECT_FLOAT_EQ(b.left, rect.left);
        EXPECT_FLOAT_EQ(b.bottom, rect.bottom);
    }
}

TEST(TopHighlight, TheInnerHighlightInWhitePerMode) {
    const Rect card{100, 100, 380, 260};
    // White at alpha 24 for dark mode and 150 for light mode, passed to the inner highlight as the
    // reference. Both meshes go through the same scaling, so the final alpha need not be spelled
    // out here.
    for (const auto& [dark, alpha] : {std::pair{true, 24}, std::pair{false, 150}}) {
        SCOPED_TRACE(dark);
        const DrawnMesh top = painted([&](const kavri::Painter& p) {
            kavri::paint_top_highlight(p, card, CornerRadius::same(10), dark);
        });
        const DrawnMesh inner = painted([&](const kavri::Painter& p) {
            kavri::paint_inner_highlight(p, card, CornerRadius::same(10),
                                         kavri::color_from_unmultiplied(255, 255, 255, static_cast<std::uint8_t>(alpha)));
        });
        ASSERT_FALSE(top.vertices.empty());
        // Must hold before the loop, which indexes both meshes with one counter.
        ASSERT_EQ(top.vertices.size(), inner.vertices.size());
        for (std::size_t i = 0; i < top.vertices.size(); ++i) {
            EXPECT_EQ(top.vertices[i].color, inner.vertices[i].color);
            EXPECT_EQ(top.vertices[i].position.x, inner.vertices[i].position.x);
        }
        EXPECT_EQ(top.vertices[0].color.r, top.vertices[0].color.a);  // white, premultiplied
    }
    // Too narrow at 3 points or too low at 2, so nothing is drawn even with a visible colour.
    for (const Rect small : {Rect{0, 0, 3, 10}, Rect{0, 0, 10, 2}}) {
        EXPECT_TRUE(painted([&](const kavri::Painter& p) {
                        kavri::paint_top_highlight(p, small, CornerRadius::same(10), true);
                    }).vertices.empty());
    }
}

// The "both" case expects the same fill as "active", which settles the precedence. An empty `fill`
// means the row must leave no vertices at all.
TEST(RowFrame, ActiveWinsOverHoverAndNeitherPaintsNothing) {
    const kavri::ThemePalette palette = kavri::dark_palette_base();
    const Rect row{20, 20, 420, 64};
    struct Case {
        const char* name;
        bool hovered, active;
        std::optional<Color> fill;
    };
    const Case cases[] = {
        {"neither", false, false, std::nullopt},
        {"hovered", true, false, kavri::mix_color(palette.raised, palette.control, 0.48f)},
        {"active", false, true, kavri::mix_color(palette.raised, palette.accent, 0.3f)},
        {"both", true, true, kavri::mix_color(palette.raised, palette.accent, 0.3f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawnMesh mesh = painted([&](const kavri::Painter& p) {
            kavri::paint_row_frame(p, palette, row, c.hovered, c.active);
        });
        // Stops the test on a mismatch, so the loop below dereferences `fill` only when there is
        // one: without a fill the mesh is empty and the loop does not run.
        ASSERT_EQ(mesh.vertices.empty(), !c.fill.has_value());
        for (const auto& v : mesh.vertices) EXPECT_EQ(v.color, *c.fill);
        if (c.fill) {
            // Rounded by 8: no vertex at the exact corner.
            for (const auto& v : mesh.vertices) {
                // Both distances must be tiny for a vertex to count as the corner; vertices on the
                // top or left edge alone are expected.
                EXPECT_FALSE(std::abs(v.position.x - row.left) < 0.01f && std::abs(v.position.y - row.top) < 0.01f);
            }
        }
    }
}

}  // namespace
