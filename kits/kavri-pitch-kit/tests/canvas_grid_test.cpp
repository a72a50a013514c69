/*
 * Paints the canvas grid into a headless context and reads the resulting mesh back, comparing
 * colours, edges and vertex counts. The CanvasGrid fixture owns the context, and its paint method
 * draws one frame per call and returns that frame's mesh. Helpers then sort the vertices into
 * shapes, or into the shapes of one pitch row. The time step, tick and spectrum column functions
 * are also called directly, since the painted result depends on their choices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "components/canvas/grid/grid.hpp"
#include "components/canvas/grid/time_steps.hpp"
#include "kavri/theme_palette.hpp"
#include "support/drawn_shapes.hpp"

namespace kavri_pitch {
namespace {

using kavri::Color;
using kavri::color_from_unmultiplied;
using kavri::scale_channels;
using testing::DrawnShape;

// Row height of all layouts here. Pitch p has its top edge at (96 − p) × 22, so row 61 starts at y
// 770.
constexpr float kRow = 22.0f;

// The canvas of the grid tests: a 600-point note area over 10 s, all 73 rows visible.
CanvasLayout grid_layout(float notes_width = 600.0f, double span = 10.0) {
    // Adds the 64 points of the keys and the 14 beside the notes, so that notes_width is exactly
    // what the note area gets. At the defaults one second is 60 points.
    return canvas_layout({0.0f, 0.0f, 64.0f + notes_width + 14.0f, 73.0f * kRow}, {0.0, span}, kRow);
}

class CanvasGrid : public ::testing::Test {
protected:
    // Has to be in force before the first frame, because the tests compare vertex colours exactly
    // and edges to a thousandth of a point.
    void SetUp() override { testing::sharp_edges(context); }

    // The whole layout frame is passed as the visible area, so no row is left out. The spectrum is
    // only borrowed and must outlive the call; null paints the grid without one.
    kavri::testing::DrawnMesh paint(const CanvasLayout& layout, const kavri::ThemePalette& palette,
                                    const SnapMask& mask, std::optional<float> hovered, LoopRange loop = {},
                                    const CanvasSpectrum* spectrum = nullptr, bool show_spectrum = true) {
        context.frame([&] {
            canvas::paint_canvas_grid(kavri::testing::frame_painter(),
                                      {layout, layout.frame, palette, mask, spectrum, show_spectrum, hovered, loop});
        });
        return context.drawn();
    }

    kavri::testing::HeadlessContext context{1400.0f, 1700.0f};
};

// What one row band drew, in order: its fills and the lines of its own
// height (the row above's lower line excluded).
std::vector<DrawnShape> row_shapes(const std::vector<DrawnShape>& all, int pitch) {
    const float top = static_cast<float>(96 - pitch) * kRow;
    std::vector<DrawnShape> row;
    // The band reaches slightly past the row to take in its lower line, at most one point wide.
    // Shapes as tall as the canvas, such as time lines and the loop fill, do not fit inside and
    // drop out.
    for (const DrawnShape& s : testing::shapes_within(all, {60.0f, top - 0.01f, 2000.0f, top + kRow + 1.05f})) {
        // For row 61, with its top at 770, a line ending at or above 771.05 belongs to row 62 and
        // is skipped.
        if (s.bounds.bottom > top + 1.05f) {
            row.push_back(s);
        }
    }
    return row;
}

TEST_F(CanvasGrid, RowFillsAndLinesInOrder) {
    // C, C♯, D and E in the scale; the tonic is C♯.
    SnapMask mask;
    mask.allowed = {true, true, true, false, true, false, false, false, false, false, false, false};
    mask.tonic = 1;
    struct Part {
        Color colour;
        float height;  // lines: their width; fills: the row
    };
    struct Case {
        std::string name;
        bool dark;
        int pitch;
        std::vector<Part> want;
    };
    const kavri::ThemePalette dark = kavri::dark_palette_base();
    const kavri::ThemePalette light = kavri::light_palette_base();
    using testing::argb;
    // Parts are listed in painting order, since a tint drawn before its fill would be hidden. A C
    // row ends in the stronger octave line of 1 point, the others in one of 0.6. Row 60 alone is
    // hovered, so the other cases also show that no hover fill leaks into them.
    const std::vector<Case> cases = {
        {"tonic black key: in-scale fill, tonic tint, row line",
         true,
         61,
         {{argb(0xFF14161D), kRow}, {color_from_unmultiplied(232, 132, 62, 11), kRow},
          {scale_channels(dark.edge, 0.34f), 0.6f}}},
        {"hovered C: white key, hover fill and centre line, then the octave line",
         true,
         60,
         {{argb(0xFF181B22), kRow}, {color_from_unmultiplied(255, 255, 255, 10), kRow},
          {color_from_unmultiplied(255, 245, 235, 34), 0.75f}, {scale_channels(dark.edge, 0.85f), 1.0f}}},
        {"D in the scale", true, 62, {{argb(0xFF181B22), kRow}, {scale_channels(dark.edge, 0.34f), 0.6f}}},
        {"E♭ outside the scale", true, 63, {{argb(0xFF0E1015), kRow}, {scale_channels(dark.edge, 0.34f), 0.6f}}},
        {"light tonic",
         false,
         61,
         {{argb(0xFFF5F7FC), kRow}, {color_from_unmultiplied(204, 88, 24, 10), kRow},
          {scale_channels(light.edge, 0.45f), 0.6f}}},
        {"light hovered C",
         false,
         60,
         {{argb(0xFFFFFFFF), kRow}, {color_from_unmultiplied(15, 23, 42, 10), kRow},
          {color_from_unmultiplied(15, 23, 42, 32), 0.75f}, {scale_channels(light.edge, 0.95f), 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hovered pitch 60.3 lies between whole notes and must light row 60.
        const auto shapes = testing::drawn_shapes(paint(grid_layout(), c.dark ? dark : light, mask, 60.3f));
        const std::vector<DrawnShape> row = row_shapes(shapes, c.pitch);
        // The loop below indexes both lists together, so unequal lengths have to end the test.
        ASSERT_EQ(row.size(), c.want.size());
        for (std::size_t i = 0; i < row.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(row[i].colour, c.want[i].colour);
            EXPECT_NEAR(row[i].bounds.height(), c.want[i].height, 1e-3f);
            EXPECT_NEAR(row[i].bounds.left, 64.0f, 0.5f);  // lines sit half a point in
        }
    }
}

TEST_F(CanvasGrid, TimeStepTable) {
    struct Case {
        float width;
        double span, lines, step;
    };
    // The step is the first allowed one not below span / lines: 4 / 10 = 0.4 becomes 0.5, and 1 /
    // 16 = 0.0625 becomes 0.1. It stops at 60, so 6000 s gets that instead of 600. The line count
    // is held too, at 3 for 100 points and 16 for 2000.
    for (const Case& c : {Case{900.0f, 10.0, 10.0, 1.0}, Case{900.0f, 4.0, 10.0, 0.5}, Case{900.0f, 2.0, 10.0, 0.25},
                          Case{900.0f, 0.3, 10.0, 0.05}, Case{900.0f, 600.0, 10.0, 60.0},
                          Case{900.0f, 6000.0, 10.0, 60.0}, Case{100.0f, 1.0, 3.0, 0.5},
                          Case{2000.0f, 1.0, 16.0, 0.1}}) {
        SCOPED_TRACE(::testing::Message() << c.span << " s over " << c.width);
        const canvas::TimeStep step = canvas::time_grid_step(c.width, c.span);
        EXPECT_DOUBLE_EQ(step.lines, c.lines);
        EXPECT_DOUBLE_EQ(step.step, c.step);
    }
    // An unusable start gives a range whose last tick is before its first, so a loop over it does
    // nothing.
    const canvas::TickRange none = canvas::time_grid_ticks(std::numeric_limits<double>::quiet_NaN(), 1.0, 1.0);
    EXPECT_LT(none.last, none.first);
    // The view runs from −2.5 to 2.5 s. Ticks before zero are cut off, and the end is rounded up
    // to 3.
    const canvas::TickRange from_zero = canvas::time_grid_ticks(-2.5, 5.0, 1.0);
    EXPECT_EQ(from_zero.first, 0);
    EXPECT_EQ(from_zero.last, 3);
}

TEST_F(CanvasGrid, TimeGridLines) {
    const kavri::ThemePalette dark = kavri::dark_palette_base();
    // 10 s over 900 points: one line a second, 0..10, and the half seconds up to 9.5.
    const auto shapes = testing::drawn_shapes(paint(grid_layout(900.0f, 10.0), dark, SnapMask{}, std::nullopt));
    const auto major = testing::shapes_of(shapes, scale_channels(dark.edge, 0.48f));
    const auto minor = testing::shapes_of(shapes, scale_channels(dark.edge, 0.22f));
    ASSERT_EQ(major.size(), 11u);
    EXPECT_EQ(minor.size(), 10u);
    for (std::size_t k = 0; k < major.size(); ++k) {
        EXPECT_NEAR((major[k].bounds.left + major[k].bounds.right) / 2.0f, 64.5f + 90.0f * k, 1e-3f) << k;
        EXPECT_NEAR(major[k].bounds.width(), 0.8f, 1e-3f);
        EXPECT_NEAR(major[k].bounds.height(), 73.0f * kRow, 1e-3f);
    }
    EXPECT_NEAR(minor[0].bounds.width(), 0.6f, 1e-3f);
}

TEST_F(CanvasGrid, LoopRange) {
    const kavri::ThemePalette dark = kavri::dark_palette_base();
    const Color fill = scale_channels(Color::rgb(0xE88E42), 0.05f);
    struct Case {
        std::string name;
        LoopRange loop;
        bool drawn;
    };
    // A loop needs its flag, a start before its end and a length that 0.01 s misses and 0.02 s
    // meets. At 60 points a second, a start of 2 s lands at 64 + 120 = 184.
    for (const Case& c : {Case{"absent", {false, 2.0, 4.0}, false}, Case{"0.01 s", {true, 2.0, 2.01}, false},
                          Case{"0.02 s", {true, 2.0, 2.02}, true}, Case{"reversed", {true, 4.0, 2.0}, false},
                          Case{"beyond the view", {true, 20.0, 30.0}, false}, Case{"2 to 4 s", {true, 2.0, 4.0}, true}}) {
        SCOPED_TRACE(c.name);
        const auto shapes = testing::drawn_shapes(paint(grid_layout(), dark, SnapMask{}, std::nullopt, c.loop));
        const auto loop = testing::shapes_of(shapes, fill);
        ASSERT_EQ(loop.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            EXPECT_NEAR(loop[0].bounds.left, 64.0f + 60.0f * static_cast<float>(c.loop.start), 1e-3f);
            EXPECT_NEAR(loop[0].bounds.height(), 73.0f * kRow, 1e-3f);
        }
    }
}

// 2 000 frames of four bins over 10 s (220, 440, 660 and 880 Hz): the first
// frame of every 20 is strong at 440 Hz, every other frame at 660 Hz.
std::shared_ptr<CanvasSpectrum> striped_spectrum(float magnitude) {
    auto s = std::make_shared<CanvasSpectrum>();
    s->frames = 2000;
    s->bins = 4;
    s->start = 0.0;
    s->end = 10.0;
    s->first_bin_hz = 220.0f;
    s->last_bin_hz = 880.0f;
    s->magnitudes.assign(8000, 0.0f);
    for (std::size_t f = 0; f < 2000; ++f) {
        // Values are stored frame by frame, four to a frame: frame 20 sets index 81, its 440 Hz
        // bin, and frame 21 sets index 86, its 660 Hz bin.
        s->magnitudes[f * 4 + (f % 20 == 0 ? 1 : 2)] = magnitude;
    }
    return s;
}

TEST_F(CanvasGrid, SpectrumColumnsTakeTheirFirstFrame) {
    const kavri::ThemePalette dark = kavri::dark_palette_base();
    const auto spectrum = striped_spectrum(0.9f);
    const CanvasLayout layout = grid_layout();
    // 600 points give 100 columns of 20 frames, the same period as the stripes, so each column
    // begins on a 440 Hz frame. Averaging a column, or taking its strongest values, would bring in
    // 660 Hz.
    const auto columns = canvas::spectrum_columns(*spectrum, layout.notes_rect.width());
    ASSERT_TRUE(columns);
    EXPECT_EQ(columns->count, 100u);
    EXPECT_EQ(columns->frames_per_column, 20u);

    // Strength 0.78: alpha trunc(0.78 × 38) = 29.
    const Color mark = color_from_unmultiplied(129, 140, 248, 29);
    const kavri::testing::DrawnMesh mesh = paint(layout, dark, SnapMask{}, std::nullopt, {}, spectrum.get());
    // 440 Hz is pitch 69. The mark is 0.52 × 22 = 11.44 points high, within its limits of 3 and
    // 12, so its corners lie 5.72 from the row's centre. A mark for 660 Hz would sit about seven
    // rows higher and fail.
    const float y69 = row_centre_y(layout, 69.0f);
    const float half = std::clamp(0.52f * kRow, 3.0f, 12.0f) / 2.0f;
    std::size_t count = 0;
    for (const auto& v : mesh.vertices) {
        if (v.color == mark) {
            ++count;
            EXPECT_NEAR(std::abs(v.position.y - y69), half, 1e-3f);
        }
    }
    EXPECT_EQ(count, 100u * 4u);  // one rectangle per column, at 440 Hz only
}

TEST_F(CanvasGrid, SpectrumRecordsThatDrawNothing) {
    const kavri::ThemePalette dark = kavri::dark_palette_base();
    const CanvasLayout layout = grid_layout();
    // Vertex count of the grid alone; a record that draws nothing has to match it exactly.
    const std::size_t plain = paint(layout, dark, SnapMask{}, std::nullopt).vertices.size();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        std::function<void(CanvasSpectrum&)> change;
        bool show = true;
    };
    // The overflow case is the subtle one: (2^62 + 1) × 4 wraps round to 4 in 64 bits, which 8000
    // values would seem to cover, so the product has to be checked without multiplying blindly.
    // Removing a single value leaves 7999 where 8000 are needed.
    const std::vector<Case> cases = {
        {"below 0.14", [](CanvasSpectrum& s) { std::replace(s.magnitudes.begin(), s.magnitudes.end(), 0.9f, 0.139f); }},
        {"not finite",
         [](CanvasSpectrum& s) {
             std::replace(s.magnitudes.begin(), s.magnitudes.end(), 0.9f, std::numeric_limits<float>::quiet_NaN());
         }},
        {"toggle off", [](CanvasSpectrum&) {}, false},
        {"no frames", [](CanvasSpectrum& s) { s.frames = 0; }},
        {"one bin", [](CanvasSpectrum& s) { s.bins = 1; }},
        {"fewer values than frames × bins", [](CanvasSpectrum& s) { s.magnitudes.pop_back(); }},
        {"frames × bins overflows 64 bits", [](CanvasSpectrum& s) { s.frames = (std::uint64_t{1} << 62) + 1; }},
        {"start not finite", [](CanvasSpectrum& s) { s.start = -kInf; }},
        {"end not finite", [](CanvasSpectrum& s) { s.end = std::numeric_limits<double>::quiet_NaN(); }},
        {"first bin not finite", [](CanvasSpectrum& s) { s.first_bin_hz = std::numeric_limits<float>::infinity(); }},
        {"frequencies not positive", [](CanvasSpectrum& s) {
             // A pitch comes from the logarithm of a frequency, which has no value at zero or
             // below.
             s.first_bin_hz = -880.0f;
             s.last_bin_hz = 0.0f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because the change edits the record in place and would
        // otherwise carry into the next one.
        const auto spectrum = striped_spectrum(0.9f);
        c.change(*spectrum);
        EXPECT_EQ(paint(layout, dark, SnapMask{}, std::nullopt, {}, spectrum.get(), c.show).vertices.size(), plain);
    }
}

}  // namespace
}  // namespace kavri_pitch
