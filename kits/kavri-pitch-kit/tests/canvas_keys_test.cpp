/*
 * Paints the piano keys headlessly and checks row by row which keys carry names, how a dragged
 * note's target row is filled, and where the scale bars stand. The fixture's paint function builds
 * the layout, draws one frame and returns its shapes; its band function turns a pitch into that
 * row's rectangle. Since band reads the layout that paint stores, each test has to paint before
 * asking for a band. The mask allows the notes of C major but has G as its tonic, so that the
 * colour for C and the colour for the tonic fall on different rows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "components/canvas/keys/keys.hpp"
#include "kavri/theme_palette.hpp"
#include "support/canvas_fixtures.hpp"
#include "support/drawn_shapes.hpp"

namespace kavri_pitch {
namespace {

using kavri::Color;
using kavri::color_from_unmultiplied;
using kavri::scale_channels;

using testing::argb;

// Inside this namespace a bare testing:: finds the kit's own helpers, so the GoogleTest base has
// to be written with leading colons.
class CanvasKeys : public ::testing::Test {
protected:
    void SetUp() override { testing::sharp_edges(context); }

    std::vector<testing::DrawnShape> paint(float row, std::optional<float> highlighted, std::optional<float> active) {
        // The frame is exactly 73 rows high, one for each pitch from 24 to 96, so every row the
        // tests visit is fully in view.
        layout = canvas_layout({0.0f, 0.0f, 700.0f, 73.0f * row}, {0.0, 10.0}, row);
        context.frame([&] {
            canvas::paint_piano_keys(kavri::testing::frame_painter(),
                                     {layout, layout.frame, palette, mask, highlighted, active});
        });
        return testing::drawn_shapes(context.drawn());
    }

    kavri::Rect band(int pitch, float inset = 0.0f) const {
        // Pitch 96 is the top row and lower pitches follow downwards: with rows of 22, pitch 61
        // spans (96 − 61) × 22 = 770 to 792.
        const float top = static_cast<float>(96 - pitch) * layout.row_height;
        return {layout.keys_rect.left, top + inset, layout.keys_rect.right, top + layout.row_height - inset};
    }

    kavri::testing::HeadlessContext context{800.0f, 1700.0f};
    kavri::ThemePalette palette = kavri::dark_palette_base();
    SnapMask mask = [] {
        SnapMask m = testing::c_major_mask();
        m.tonic = 7;  // G
        return m;
    }();
    CanvasLayout layout;
};

// The name colours of the table, dark.
const std::vector<Color>& name_colours() {
    // A name is recognised by these colours alone. 0xFFC4CAD6 is wanted on no row below, but being
    // listed it makes a name drawn in it fail the comparison instead of going unseen.
    static const std::vector<Color> c = {argb(0xFFFFFFFF), argb(0xFFC4CAD6), argb(0xFF9A3412), argb(0xFF181C26),
                                         argb(0xFF4C5260)};
    return c;
}

// The name colour drawn on the row, if any: glyph quads inside the band left of the bars.
std::optional<Color> name_on(const std::vector<testing::DrawnShape>& shapes, const kavri::Rect& row) {
    // Stays empty when no glyph matches, which is how a row without a name is reported. The loop
    // doesn't stop at a match, so with several the last one drawn counts.
    std::optional<Color> found;
    for (const testing::DrawnShape& s : testing::shapes_within(shapes, {row.left + 1.0f, row.top + 1.0f, 57.0f,
                                                                       row.bottom - 1.0f})) {
        if (std::find(name_colours().begin(), name_colours().end(), s.colour) != name_colours().end()) {
            found = s.colour;
        }
    }
    return found;
}

TEST_F(CanvasKeys, WhichRowsCarryNames) {
    struct Case {
        std::string name;
        float row;
        std::set<int> extra;  // named rows besides C, the tonic G, the hovered E4 and the active A4
    };
    for (const Case& c : {Case{"rows of 22", 22.0f, {}},
                          Case{"rows of 23: every white key", 23.0f,
                               {24, 26, 28, 29, 33, 35, 38, 40, 41, 45, 47, 50, 52, 53, 57, 59, 62, 65, 71, 74, 76,
                                77, 81, 83, 86, 88, 89, 93, 95}}}) {
        SCOPED_TRACE(c.name);
        // The hovered value 64.2 is a fraction on purpose: it has to light up row 64, E4.
        const auto shapes = paint(c.row, 64.2f, 69.0f);
        for (int pitch = 24; pitch <= 96; ++pitch) {
            SCOPED_TRACE(pitch);
            const int pc = pitch % 12;
            const std::optional<Color> got = name_on(shapes, band(pitch));
            std::optional<Color> want;
            // The class tests come before the set lookup because the set also holds 24, which is a
            // C and must get the C colour. Rows that match no branch must have no name.
            if (pitch == 69) {
                want = argb(0xFFFFFFFF);
            } else if (pc == 7) {
                want = argb(0xFF9A3412);
            } else if (pc == 0) {
                want = argb(0xFF181C26);
            } else if (pitch == 64 || c.extra.contains(pitch)) {
                want = argb(0xFF4C5260);
            }
            EXPECT_EQ(got, want);
        }
    }
}

TEST_F(CanvasKeys, NoteMoveTargetRow) {
    CanvasViewport viewport = new_canvas_viewport();
    // Note 1 is grabbed at 60 and moved by 1.2 with snap off, so the target stays at 61.2 and
    // isn't rounded here; the painter then picks row 61.
    viewport.drag = NoteMoveDrag{{{1, 60.0f}, {2, 64.0f}}, 1, 1.2f, 0.0f, false, false};
    const std::optional<float> target = canvas::note_move_target(viewport, mask);
    ASSERT_TRUE(target);
    EXPECT_FLOAT_EQ(*target, 61.2f);
    viewport.drag = NoteMoveDrag{{{2, 64.0f}}, 1, 1.2f, 0.0f, false, false};
    EXPECT_EQ(canvas::note_move_target(viewport, mask), std::nullopt);  // the grabbed note is not dragged

    const auto shapes = paint(22.0f, target, target);
    // Row 61 (C♯4): the strong accent fill, then the black key's body in the accent.
    const auto row = testing::shapes_within(shapes, band(61));
    ASSERT_GE(row.size(), 2u);
    EXPECT_EQ(row[0].colour, scale_channels(palette.accent, 0.72f));
    EXPECT_EQ(row[1].colour, palette.accent);
    EXPECT_FLOAT_EQ(row[1].bounds.right, 46.0f);
    EXPECT_EQ(name_on(shapes, band(61)), argb(0xFFFFFFFF));
    // A black key elsewhere keeps its dark body.
    EXPECT_EQ(testing::shapes_within(shapes, band(63))[1].colour, argb(0xFF101219));
}

TEST_F(CanvasKeys, ScaleBars) {
    const auto shapes = paint(22.0f, std::nullopt, std::nullopt);
    for (int pitch = 24; pitch <= 96; ++pitch) {
        SCOPED_TRACE(pitch);
        const kavri::Rect r = band(pitch);
        std::vector<testing::DrawnShape> bars;
        for (const auto& s : testing::shapes_within(shapes, {59.0f, r.top, 63.0f, r.bottom})) {
            // The bar is 3 wide and 17 high, a row of 22 less 2.5 points at both ends. Filtering
            // by size keeps other shapes in the same strip, such as key fills, out of the count.
            if (std::abs(s.bounds.width() - 3.0f) < 1e-3f && std::abs(s.bounds.height() - 17.0f) < 1e-3f) {
                bars.push_back(s);
            }
        }
        const int pc = pitch % 12;
        // Rows outside the scale must have no bar at all, so there is nothing more to measure
        // there.
        if (!mask.allowed[static_cast<std::size_t>(pc)]) {
            EXPECT_TRUE(bars.empty());
            continue;
        }
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_FLOAT_EQ(bars[0].bounds.top, r.top + 2.5f);
        EXPECT_EQ(bars[0].colour,
                  pc == 7 ? palette.accent : scale_channels(color_from_unmultiplied(148, 163, 184, 255), 0.7f));
    }
}

}  // namespace
}  // namespace kavri_pitch
