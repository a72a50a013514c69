/*
 * Checks the OLED painters and the acoustic screen by the meshes they draw. A scene runs one
 * frame, the test picks vertices out of the result by colour or index, and compares positions and
 * counts with values worked out by hand. This relies on the parts of a drawing having distinct
 * colours and, for the glow shapes and curve bands, on a fixed vertex order. The acoustic tests
 * also rebuild the label and value columns from measured text widths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kavri/color_mix.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/text_layout.hpp"
#include "kavri_studio/acoustic_screen.hpp"
#include "kavri_studio/oled_screen.hpp"
#include "studio_scene.hpp"

namespace {

using kavri::Color;
using kavri::Point;
using kavri::Rect;
using kavri::testing::frame_painter;
using namespace studio_test;
using namespace kavri_studio;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The three zone colours must differ, since the meter tests tell the zones apart by colour alone.
constexpr Color kLow = Color::rgb(0x22C55E);
constexpr Color kMiddle = Color::rgb(0xFACC15);
constexpr Color kHigh = Color::rgb(0xEF4444);
constexpr Color kCyan = Color::rgb(0x22D3EE);

// Limits seen here: radius 0..18, glow at most 1, size at least 48 by 24, padding not below 0.
// Width is optional, so a rejected size leaves it empty.
TEST(OledScreenBuilders, ClampOrLeaveTheSpec) {
    const OledScreenSpec base = oled_screen_new(kCyan);
    EXPECT_EQ(base.accent, kCyan);
    EXPECT_FLOAT_EQ(oled_screen_with_radius(base, 25).corner_radius, 18);
    EXPECT_FLOAT_EQ(oled_screen_with_radius(base, -3).corner_radius, 0);
    EXPECT_FLOAT_EQ(oled_screen_with_glow(base, kNaN).glow, 0.25f);
    EXPECT_FLOAT_EQ(oled_screen_with_glow(base, 4).glow, 1);
    const OledScreenSpec small = oled_screen_with_size(base, 10, 10);
    EXPECT_EQ(small.width, 48.0f);
    EXPECT_FLOAT_EQ(small.height, 24);
    EXPECT_EQ(oled_screen_with_size(base, 200, kNaN).width, std::nullopt);  // both or nothing
    EXPECT_FLOAT_EQ(oled_screen_with_height(base, 3).height, 24);
    const OledScreenSpec padded = oled_screen_with_padding(base, -2, 9);
    EXPECT_FLOAT_EQ(padded.padding_x, 0);
    EXPECT_FLOAT_EQ(padded.padding_y, 9);
}

// The zones end at 72 % and 90 % of the full length, not of the level. Horizontally, 0.95 of 200
// points is 190: 144 low, 36 middle and the last 10 high, which puts the edges at 244, 280 and
// 290. A zone that the level does not reach must be missing from the mesh altogether.
TEST(OledPainters, MetersFillTheirZonesUpToTheLevel) {
    struct Case {
        const char* name;
        bool vertical;
        float level;
        std::optional<Rect> low;
        std::optional<Rect> middle;
        std::optional<Rect> high;
    };
    const Rect rect{100, 100, 120, 200};  // 100 points high, 20 wide
    const Rect wide{100, 100, 300, 110};  // 200 points wide
    const Case cases[] = {
        {"0.8: 72 low, 8 middle", true, 0.8f, Rect{100, 128, 120, 200}, Rect{100, 120, 120, 128}, std::nullopt},
        {"above 1 fills the top zone", true, 1.7f, Rect{100, 128, 120, 200}, Rect{100, 110, 120, 128},
         Rect{100, 100, 120, 110}},
        {"0.0015 draws nothing", true, 0.0015f, std::nullopt, std::nullopt, std::nullopt},
        {"NaN draws nothing", true, kNaN, std::nullopt, std::nullopt, std::nullopt},
        {"horizontal 0.95", false, 0.95f, Rect{100, 100, 244, 110}, Rect{244, 100, 280, 110},
         Rect{280, 100, 290, 110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        const auto mesh = scene.frame([&] {
            if (c.vertical) {
                paint_oled_vertical_meter(frame_painter(), rect, c.level, kLow, kMiddle, kHigh, 1.0f);
            } else {
                paint_oled_horizontal_meter(frame_painter(), wide, c.level, kLow, kMiddle, kHigh, 1.0f);
            }
        });
        const std::pair<Color, std::optional<Rect>> zones[] = {{kLow, c.low}, {kMiddle, c.middle}, {kHigh, c.high}};
        for (const auto& [color, expected] : zones) {
            const std::optional<Rect> got = filled_rect(mesh, color);
            // Presence is compared first, so the edges are read only when both rectangles exist.
            ASSERT_EQ(got.has_value(), expected.has_value());
            if (got) {
                // A tenth of a point: the rounded corners of radius 1.
                EXPECT_NEAR(got->top, expected->top, 0.1f);
                EXPECT_NEAR(got->bottom, expected->bottom, 0.1f);
                EXPECT_NEAR(got->left, expected->left, 0.1f);
                EXPECT_NEAR(got->right, expected->right, 0.1f);
            }
        }
    }
}

TEST(OledPainters, MeterZonesTakeTheStrengthInLinearLight) {
    Scene scene;
    // A level of 0.5 stays within the low zone, so the mesh has just that one colour to find.
    const auto mesh = scene.frame(
        [] { paint_oled_vertical_meter(frame_painter(), {0, 0, 10, 100}, 0.5f, kLow, kMiddle, kHigh, 0.5f); });
    // The painter's straight alpha loses at most one level on the way back.
    const Color expected = kavri::scale_linear(kLow, 0.5f);
    ASSERT_FALSE(mesh.vertices.empty());
    // Goes through the index list to reach a vertex that the first triangle really uses.
    const Color got = mesh.vertices[mesh.indices[0]].color;
    EXPECT_NEAR(got.r, expected.r, 1);
    EXPECT_NEAR(got.a, expected.a, 1);
}

// Scan lines count up from the bottom, columns from the left, and a line that falls exactly on the
// 2-point margin is left out. For 100..130 that gives 123, 116 and 109, while 102 is top + 2 and
// drops out. For columns in 10..33 it gives 17 and 24, while 31 is right - 2.
TEST(OledPainters, ScanLinesAndColumnsEverySevenPoints) {
    struct Case {
        const char* name;
        bool columns;
        Rect rect;
        std::vector<float> at;  // line positions: y for scan lines, x for columns
    };
    const Case cases[] = {
        {"9 high: no scan line", false, {0, 100, 50, 109}, {}},
        {"10 high: one at bottom - 7", false, {0, 100, 50, 110}, {103}},
        {"30 high: three, none at top + 2", false, {0, 100, 50, 130}, {123, 116, 109}},
        {"columns stop 2 before the right", true, {10, 0, 33, 40}, {17, 24}},
        {"no room for a column", true, {10, 0, 19, 40}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        const auto mesh = scene.frame([&] {
            if (c.columns) {
                paint_oled_columns(frame_painter(), c.rect, kCyan);
            } else {
                paint_oled_scanlines(frame_painter(), c.rect, kCyan);
            }
        });
        // The lines' own colour is cyan scaled to 0.55; selecting by it leaves other parts of the
        // drawing out of the grouping.
        const auto core = of_color(mesh, kavri::scale_channels(kCyan, 0.55f));
        // A textured 1-point line's vertices lie 1.5 points either side of it: one group per line.
        std::vector<std::pair<float, float>> groups;
        for (const auto& v : core) {
            const float at = c.columns ? v.position.x : v.position.y;
            const auto near = std::find_if(groups.begin(), groups.end(),
                                           [&](const auto& g) { return std::abs(g.first - at) < 3.5f; });
            if (near == groups.end()) {
                groups.emplace_back(at, at);
            } else {
                near->first = std::min(near->first, at);
                near->second = std::max(near->second, at);
            }
        }
        // Must come before the loop, which indexes c.at by group number.
        ASSERT_EQ(groups.size(), c.at.size());
        for (std::size_t i = 0; i < groups.size(); ++i) {
            // The middle of the two edges is the line's position plus the painter's line offset.
            // Groups stand in drawing order, so the expected lists must too: scan lines run from
            // the bottom up.
            EXPECT_NEAR((groups[i].first + groups[i].second) * 0.5f, c.at[i] + kLineOffset, 0.01f);
        }
    }
}

// The counts follow from the shapes. A glow dot is a centre and two rings of 28 vertices, 1 + 56 =
// 57, with 28 inner triangles and 56 between the rings, 84 × 3 = 252 indices. A trace has two
// vertices per point and two triangles per segment: 6 and 12. A curve band has four vertices per
// point and three strips per segment: 12 and 2 × 3 × 6 = 36. Input that is too small or too faint,
// or a single point, must give an empty mesh and not a degenerate one.
TEST(OledPainters, MeshesHaveTheirShapeAndSize) {
    struct Case {
        const char* name;
        std::function<void(const kavri::Painter&)> paint;
        std::size_t vertices;
        std::size_t indices;
    };
    // Captured by reference in the cases below, so it has to live until the loop has run them.
    const std::vector<Point> three = {{10, 50}, {60, 20}, {110, 40}};
    const Case cases[] = {
        {"glow dot", [](const kavri::Painter& p) { paint_oled_glow_dot(p, {100, 100}, 20, kCyan, 0.6f); }, 57, 252},
        {"glow dot of radius 1", [](const kavri::Painter& p) { paint_oled_glow_dot(p, {100, 100}, 1, kCyan, 0.6f); }, 0,
         0},
        {"glow dot at level 0.002", [](const kavri::Painter& p) { paint_oled_glow_dot(p, {100, 100}, 9, kCyan, 0.002f); },
         0, 0},
        {"glow line over 40 points", [](const kavri::Painter& p) { paint_oled_glow_line(p, {0, 0, 40, 10}, kCyan, 0.5f); },
         6, 12},
        {"glow line over 20 points", [](const kavri::Painter& p) { paint_oled_glow_line(p, {0, 0, 20, 10}, kCyan, 0.5f); },
         0, 0},
        {"highlight bar", [](const kavri::Painter& p) { paint_oled_highlight_bar(p, {0, 0, 200, 10}, kCyan, 2.0f); }, 6,
         12},
        {"trace of three points", [&](const kavri::Painter& p) { paint_oled_trace(p, three, 80, kCyan, kLow, 0.8f, 0.1f); },
         6, 12},
        {"trace of one point",
         [&](const kavri::Painter& p) { paint_oled_trace(p, std::span(three).first(1), 80, kCyan, kLow, 1, 1); }, 0, 0},
        {"curve band of three points",
         [&](const kavri::Painter& p) { paint_oled_curve_band(p, three, kCyan, kLow, 2, 4, 0.9f); }, 12, 36},
        {"curve band at strength 0.002",
         [&](const kavri::Painter& p) { paint_oled_curve_band(p, three, kCyan, kLow, 2, 4, 0.002f); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        const auto mesh = scene.frame([&] { c.paint(frame_painter()); });
        EXPECT_EQ(mesh.vertices.size(), c.vertices);
        EXPECT_EQ(mesh.indices.size(), c.indices);
    }
}

// Vertex numbers matter here: 0 is the dot's centre, and after it inner ring and rim alternate, so
// 1 and 2 both lie at angle 0. In the bar and the line, 0 belongs to the left end of the solid
// part, and in the bar 4 belongs to the right end.
TEST(OledPainters, GlowShapesKeepTheirLevelsAndTapers) {
    Scene scene;
    const auto at_level = [&](float level) {
        return scene.frame([&] { paint_oled_glow_dot(frame_painter(), {100, 100}, 20, kCyan, level); });
    };
    // A level of 3 must look exactly like 1, vertex by vertex.
    const auto capped = at_level(3.0f);
    const auto full = at_level(1.0f);
    ASSERT_EQ(capped.vertices.size(), 57u);
    for (std::size_t i = 0; i < 57; ++i) {
        EXPECT_EQ(capped.vertices[i].color, full.vertices[i].color) << "vertex " << i;
    }
    EXPECT_EQ(full.vertices[0].position, (Point{100, 100}));
    EXPECT_NEAR(full.vertices[1].position.x, 100 + 0.52f * 20, 1e-4);  // inner ring at angle 0
    EXPECT_NEAR(full.vertices[2].position.x, 120, 1e-4);               // rim
    // The rim is fully transparent, which is what lets the glow fade out without an edge.
    EXPECT_EQ(full.vertices[2].color.a, 0);

    // 15 % of 200 is 30, but the taper stops at 14.
    const auto bar = scene.frame([] { paint_oled_highlight_bar(frame_painter(), {0, 0, 200, 10}, kCyan, 1.0f); });
    ASSERT_EQ(bar.vertices.size(), 6u);
    EXPECT_FLOAT_EQ(bar.vertices[0].position.x, 14);
    EXPECT_FLOAT_EQ(bar.vertices[4].position.x, 186);
    EXPECT_NEAR(bar.vertices[0].position.y, 0.1f, 1e-5);  // 0.9 below the top, 0.8 either side
    const auto line = scene.frame([] { paint_oled_glow_line(frame_painter(), {0, 0, 40, 10}, kCyan, 0.5f); });
    ASSERT_EQ(line.vertices.size(), 6u);
    EXPECT_FLOAT_EQ(line.vertices[0].position.x, 8);  // 8 % of 40 raised to 8
    EXPECT_NEAR(line.vertices[1].position.y, 1.55f, 1e-5);
}

// Reads the normal back from the mesh at the middle point. For the right angle the two unit
// normals are (0, 1) and (-1, 0); their normalized sum times the square root of 2 is (-1, 1). In
// the U-turn they cancel out, so a plain sum would leave no direction to offset along.
TEST(OledPainters, CurveBandCornersUseTheirNormals) {
    struct Case {
        const char* name;
        std::vector<Point> points;
        Point normal;  // the corner's offset direction times its mitre
    };
    const Case cases[] = {
        // Incoming and outgoing opposite: the incoming normal, no mitre.
        {"U-turn", {{0, 50}, {40, 50}, {0, 50}}, {0, 1}},
        {"right angle mitres by the square root of 2", {{0, 0}, {40, 0}, {40, 40}}, {-1, 1}},
        // A corner of a few degrees would mitre 2.2 times: held at 1.65.
        {"sharp corner", {{0, 0}, {40, 0}, {0, 8}}, {}},
    };
    constexpr float kCore = 3.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        const auto mesh =
            scene.frame([&] { paint_oled_curve_band(frame_painter(), c.points, kCyan, kCyan, kCore, 2.0f, 1.0f); });
        ASSERT_EQ(mesh.vertices.size(), 12u);
        const Point corner = c.points[1];
        // Four vertices per point put point 1 at 4 to 7, from the outer feather edge inwards, so 5
        // is the first core edge.
        const Point core = mesh.vertices[5].position;  // point 1 + core × normal
        // Dividing by the core width leaves the normal times its mitre, independent of kCore.
        const Point offset{(core.x - corner.x) / kCore, (core.y - corner.y) / kCore};
        if (c.normal == Point{}) {
            EXPECT_NEAR(std::hypot(offset.x, offset.y), 1.65f, 1e-4);
        } else {
            EXPECT_NEAR(offset.x, c.normal.x, 1e-4);
            EXPECT_NEAR(offset.y, c.normal.y, 1e-4);
        }
        EXPECT_EQ(mesh.vertices[4].color.a, 0);  // the feather's outer edge
    }
}

// Checks the outer bounds of the dots together, not their number or the spacing between them.
TEST(OledPainters, GripDotsSitAroundTheCentre) {
    Scene scene;
    const auto mesh = scene.frame([] { paint_grip_dots(frame_painter(), {100, 100, 120, 140}, kCyan); });
    const std::optional<Rect> all = filled_rect(mesh, kCyan);
    ASSERT_TRUE(all);
    // The few segments of a 1-point circle keep their solid part up to 0.3 further in.
    EXPECT_NEAR(all->left, 107, 0.3f);  // centre 110 - 2 - radius 1
    EXPECT_NEAR(all->right, 113, 0.3f);
    EXPECT_NEAR(all->top, 115, 0.3f);  // centre 120 - 4 - 1
    EXPECT_NEAR(all->bottom, 125, 0.3f);
}

// The acoustic screen's track of band `j` (its 0.28 colour), in a mesh.
struct Tracks {
    std::array<float, 3> start{};
    std::array<float, 3> end{};
    std::array<float, 3> dot{};  // the dot's centre x
};

constexpr Color kTrace = Color::rgb(0x22D3EE);
constexpr Color kSecond = Color::rgb(0xA855F7);

// The text colour of the mid band: its colour moved a quarter toward white.
Color mid_text_color() {
    return kavri::blend_channels(kavri::scale_channels(kTrace, 0.94f), Color::rgb(0xFFFFFF), 0.24f);
}

// Finds the three band rows by colour, in the order bass, mid, treble. Each band must therefore
// have its own shade, and the list here must follow the screen's colours. A row with a missing
// track or dot is reported as a failure and keeps zeros, so the other rows are still read.
Tracks read_tracks(const DrawnMesh& mesh, const Rect& rect) {
    Tracks t;
    const std::array<Color, 3> bands = {kSecond, kTrace, kavri::scale_channels(kTrace, 0.72f)};
    for (std::size_t j = 0; j < 3; ++j) {
        const Color band = kavri::scale_channels(bands[j], 0.94f);
        // The middle of the band's row, a third of the height each: for 100..151 these are 108.5,
        // 125.5 and 142.5.
        const float row = rect.top + (static_cast<float>(j) + 0.5f) / 3.0f * rect.height();
        const auto track = bounds(of_color(mesh, kavri::scale_channels(band, 0.28f)));
        std::vector<DrawnVertex> dot;
        for (const DrawnVertex& v : of_color(mesh, band)) {
            // The dot and the value line share one colour. Dropping the vertices near the row's
            // middle removes the line, whose left part would otherwise pull the bounds away from
            // the dot.
            if (std::abs(v.position.y - row) > 1.5f) dot.push_back(v);  // above or below the 1.8-point value line
        }
        const auto d = bounds(dot);
        if (!track || !d) {
            ADD_FAILURE() << "band " << j << " not drawn";
            continue;
        }
        // Lines are drawn shifted by kLineOffset; taking it off gives the coordinates that the
        // screen asked for.
        t.start[j] = track->left - kLineOffset;
        t.end[j] = track->right - kLineOffset;
        t.dot[j] = (d->left + d->right) * 0.5f;  // circles are not offset
    }
    return t;
}

// The tracks keep 8 points from each side, 108 to 392, which leaves 284 for a logarithmic scale
// from 0.03 to 32 seconds. One second lies at ln(33.3) / ln(1067) = 0.503 of that, near x = 250.8.
// Values off the scale sit at its ends.
TEST(AcousticScreen, WithoutTextTheTracksSpanTheScreen) {
    Scene scene;
    const Rect rect{100, 100, 400, 151};  // 51 high: no text
    const auto mesh = scene.frame([&] {
        const OledScreenCanvas canvas{frame_painter(), rect, kTrace, kSecond, true};
        paint_acoustic_oled_screen(canvas, {0.01, 1.0, 40.0}, kavri::TextCatalog{}, {});
    });
    EXPECT_TRUE(of_color(mesh, mid_text_color()).empty());
    const Tracks t = read_tracks(mesh, rect);
    for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_FLOAT_EQ(t.start[j], 108);
        EXPECT_FLOAT_EQ(t.end[j], 392);
    }
    EXPECT_NEAR(t.dot[0], 108, 0.05f);  // 0.01 s lies below the scale: its start
    EXPECT_NEAR(t.dot[1], 108 + 284 * std::log(1.0 / 0.03) / std::log(32 / 0.03), 0.05f);
    EXPECT_NEAR(t.dot[2], 392, 0.05f);  // 40 s: its end
}

constexpr kavri::CatalogEntry kEnglish[] = {{"Bass", "Bass"}, {"Mid", "Mid"}, {"Treble", "Treble"}};
constexpr kavri::CatalogEntry kGerman[] = {{"Bass", "Bass"}, {"Mid", "Mittelbereich"}, {"Treble", "Höhen"}};
// Has to match the font the screen uses for its labels, as the expected label column is measured
// with it.
constexpr kavri::TextFont kLabelFont{kavri::FontFamily::Proportional, 9};
constexpr kavri::LanguageTable kTables[] = {{kGerman, kavri::UiLanguage::German}};

// The columns on both sides are sized by their widest text, so the track's ends show which texts
// were used: the left one the labels' language, the right one the output of the value text and not
// its input.
TEST(AcousticScreen, LabelsInTheActiveLanguageAndValuesThroughTheValueText) {
    Scene scene;
    // 60 points high, enough for the text that the 51-point screen of the previous test leaves
    // out.
    const Rect rect{100, 100, 400, 160};
    std::vector<std::string> asked;
    const ValueText decimal_comma = [&](std::string_view text) {
        // Records the raw text before changing it, so the test can check both the two-decimal
        // format and that each value is asked for once, from bass to treble.
        asked.emplace_back(text);
        std::string out(text);
        std::replace(out.begin(), out.end(), '.', ',');
        return out + "ek";  // "0,50 sek": the longer text moves the value column
    };
    float label_column = 0.0f;
    float english_column = 0.0f;
    float value_column = 0.0f;
    const auto mesh = scene.frame([&] {
        // The active language is set on the kit, while the catalog passed below carries English as
        // its last argument.
        kavri::set_active_language(scene.kit(), kavri::UiLanguage::German);
        const kavri::Painter painter = frame_painter();
        for (std::string_view label : {"Bass", "Mittelbereich", "Höhen"}) {
            label_column = std::max(label_column, kavri::measure_text_width(painter, label, kLabelFont));
        }
        for (std::string_view label : {"Bass", "Mid", "Treble"}) {
            english_column = std::max(english_column, kavri::measure_text_width(painter, label, kLabelFont));
        }
        // The longest of the three converted values, and so the one that sets the width of the
        // value column.
        value_column = kavri::measure_text_width(painter, "12,00 sek", {kavri::FontFamily::Monospace, 9});
        const OledScreenCanvas canvas{painter, rect, kTrace, kSecond, true};
        paint_acoustic_oled_screen(canvas, {0.5, 1.2, 12.0}, {kEnglish, kTables, kavri::UiLanguage::English},
                                   decimal_comma);
    });
    EXPECT_EQ(asked, (std::vector<std::string>{"0.50 s", "1.20 s", "12.00 s"}));
    EXPECT_FALSE(of_color(mesh, mid_text_color()).empty());
    const Tracks t = read_tracks(mesh, rect);
    EXPECT_FLOAT_EQ(t.start[1], 108 + label_column + 6);
    EXPECT_FLOAT_EQ(t.end[1], 392 - value_column - 6);
    // Guards the test itself: if both languages gave the same width, the check of the track's
    // start could not tell them apart.
    EXPECT_GT(std::abs(label_column - english_column), 0.5f);  // the German names set the column
}

}  // namespace
