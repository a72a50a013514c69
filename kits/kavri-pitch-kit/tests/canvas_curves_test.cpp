/*
 * Tests the pitch contours, the offsets previewed during a drag and the time handles. Contours are
 * painted from the fixture's frames and picked out of the mesh by colour, one each for the
 * detected line, the corrected line and the glides. With anti-aliasing off a segment has four
 * vertices, so counting them shows where a line was split or bridged, while vertex positions show
 * whether it follows a drag held in the viewport.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "components/canvas/curves/curves.hpp"
#include "components/canvas/drag.hpp"
#include "kavri/theme_palette.hpp"
#include "support/canvas_fixtures.hpp"
#include "support/drawn_shapes.hpp"

namespace kavri_pitch {
namespace {

using kavri::Color;
using kavri::color_from_unmultiplied;
using kavri::scale_channels;
using testing::note_at;

const Color kDetected = color_from_unmultiplied(148, 163, 184, 115);
const Color kCorrected = color_from_unmultiplied(255, 246, 236, 242);
const Color kGlide = color_from_unmultiplied(246, 168, 104, 148);

// Returns the vertices themselves and not just a count, because the drag test also needs their
// positions.
std::vector<kavri::testing::DrawnVertex> vertices_of(const kavri::testing::DrawnMesh& mesh, Color colour) {
    std::vector<kavri::testing::DrawnVertex> found;
    std::copy_if(mesh.vertices.begin(), mesh.vertices.end(), std::back_inserter(found),
                 [&](const auto& v) { return v.color == colour; });
    return found;
}

// Voiced frames every 0.02 s (two points apart) from `from` to `to` at `pitch`.
void add_run(std::vector<ContourFrame>& frames, double from, double to, float pitch) {
    // The small allowance keeps the last frame when repeated additions of 0.02 drift slightly
    // above `to`. A run from 1.0 to 1.5 must have 26 frames for the segment counts to hold.
    for (double t = from; t <= to + 1e-9; t += 0.02) {
        frames.push_back({1, pitch, t});
    }
}

// Each test fills the detected or corrected frames and the viewport, then paints. The drag lives
// in the viewport here, not in a member of its own.
class CanvasCurves : public ::testing::Test {
protected:
    void SetUp() override { testing::sharp_edges(context); }

    kavri::testing::DrawnMesh paint() {
        context.frame([&] {
            canvas::paint_contours(kavri::testing::frame_painter(),
                                   {layout, layout.frame, palette, notes, detected, corrected, viewport, mask});
        });
        return context.drawn();
    }

    kavri::testing::HeadlessContext context{1200.0f, 1700.0f};
    CanvasLayout layout = testing::plain_layout();  // 100 points a second
    kavri::ThemePalette palette = kavri::dark_palette_base();
    std::vector<NoteBlob> notes;
    std::vector<ContourFrame> detected;
    std::vector<ContourFrame> corrected;
    CanvasViewport viewport = new_canvas_viewport();
    SnapMask mask;
};

// Four vertices a segment with anti-aliasing off.
constexpr std::size_t segments(std::size_t vertices) { return vertices / 4; }

TEST_F(CanvasCurves, GapsGlidesAndJumps) {
    struct Case {
        std::string name;
        double second_run;  // the first runs 1.0 .. 1.5 s at 60
        float second_pitch;
        std::size_t corrected_segments, glide_segments;
    };
    // 26 frames a run: 25 segments each.
    for (const Case& c : {Case{"a 0.1 s gap glides", 1.6, 60.0f, 50, 8}, Case{"a 0.2 s gap does not", 1.7, 60.0f, 50, 0},
                          Case{"no gap: one line", 1.52, 60.0f, 51, 0},
                          Case{"a 3-semitone jump splits and glides", 1.52, 63.0f, 50, 8},
                          Case{"a 2-semitone step stays one line", 1.52, 62.0f, 51, 0}}) {
        SCOPED_TRACE(c.name);
        corrected.clear();
        add_run(corrected, 1.0, 1.5, 60.0f);
        add_run(corrected, c.second_run, c.second_run + 0.5, c.second_pitch);
        // Both contours get the same frames, so any difference between them comes from how they
        // are drawn.
        detected = corrected;
        const kavri::testing::DrawnMesh mesh = paint();
        EXPECT_EQ(segments(vertices_of(mesh, kCorrected).size()), c.corrected_segments);
        EXPECT_EQ(segments(vertices_of(mesh, kGlide).size()), c.glide_segments);
        // The detected contour splits the same way and never glides.
        EXPECT_EQ(segments(vertices_of(mesh, kDetected).size()), c.corrected_segments);
    }
}

TEST_F(CanvasCurves, UnvoicedFramesBreakTheLine) {
    add_run(corrected, 1.0, 1.5, 60.0f);
    // One frame is dropped by its flag and one by its NaN pitch, and both must break the line
    // alike. The gaps left are 0.04 s, short enough for two glides of 8 segments, 16 in all.
    corrected[10].voiced = 0;
    corrected[20].pitch = std::numeric_limits<float>::quiet_NaN();
    // Runs of 10, 9 and 5 frames: 9 + 8 + 4 segments, each joined to the next by a glide.
    const kavri::testing::DrawnMesh mesh = paint();
    EXPECT_EQ(segments(vertices_of(mesh, kCorrected).size()), 21u);
    EXPECT_EQ(segments(vertices_of(mesh, kGlide).size()), 16u);
}

TEST_F(CanvasCurves, DetectedContourOnlyWithTheCurvesToggle) {
    add_run(detected, 1.0, 1.5, 60.0f);
    // Only the detected frames are filled, and the same frames are painted twice, so the toggle
    // alone decides.
    viewport.show_curves = false;
    EXPECT_TRUE(vertices_of(paint(), kDetected).empty());
    viewport.show_curves = true;
    EXPECT_FALSE(vertices_of(paint(), kDetected).empty());
}

TEST_F(CanvasCurves, TheCorrectedContourFollowsTheDrag) {
    notes = {note_at(1, 1.0, 2.0, 60.0f), note_at(2, 2.0, 3.0, 64.0f)};
    add_run(corrected, 1.0, 2.0, 60.0f);
    // The middle between the highest and lowest vertex is the line's own height, since the
    // stroke's thickness extends equally to both sides.
    const auto ys = [](const std::vector<kavri::testing::DrawnVertex>& vs) {
        float lo = 1e9f, hi = -1e9f;
        for (const auto& v : vs) {
            lo = std::min(lo, v.position.y);
            hi = std::max(hi, v.position.y);
        }
        return (lo + hi) / 2.0f;
    };
    EXPECT_NEAR(ys(vertices_of(paint(), kCorrected)), row_centre_y(layout, 60.0f), 0.01f);

    // A note move of two semitones lifts the note's frames with it.
    NoteMoveDrag move;
    move.notes = {{1, 60.0f}};
    move.grabbed = 1;
    // The contour frames are still at 60, so the line can only reach the row of 62 through the
    // preview of the drag.
    move.delta = 2.0f;
    viewport.drag = move;
    EXPECT_NEAR(ys(vertices_of(paint(), kCorrected)), row_centre_y(layout, 62.0f), 0.01f);

    // A retime stretching the note to 3 s draws its frames over the new span.
    viewport.drag = testing::retime_of(1, {1.0, 2.0}, {1.0, 3.0});
    float right = 0.0f;
    for (const auto& v : vertices_of(paint(), kCorrected)) {
        right = std::max(right, v.position.x);
    }
    const auto& retime = std::get<RetimeDrag>(viewport.drag);
    // The first check ties the drawing to the mapping function and the second ties both to the
    // plain number, so an error shared by drawing and mapping still shows.
    EXPECT_NEAR(right, x_at_time(layout, canvas::retime_map_time(retime, 2.0)), 1.0f);
    EXPECT_NEAR(right, x_at_time(layout, 3.0), 1.0f);
}

TEST_F(CanvasCurves, PreviewOffsets) {
    notes = {note_at(1, 1.0, 2.0, 60.0f), note_at(2, 2.0, 3.0, 64.0f)};
    NoteMoveDrag move;
    move.notes = {{1, 60.0f}, {2, 64.0f}};
    move.grabbed = 1;
    // An offset this small yields an empty list rather than entries of almost zero.
    move.delta = 0.00005f;  // too small to count
    EXPECT_TRUE(canvas::preview_offsets(notes, move, mask).empty());
    move.delta = 1.5f;
    const auto offsets = canvas::preview_offsets(notes, move, mask);
    ASSERT_EQ(offsets.size(), 2u);
    EXPECT_FLOAT_EQ(offsets[1].delta, 1.5f);
    EXPECT_DOUBLE_EQ(offsets[1].start, 2.0);

    LaneOffsetDrag fine;
    fine.lane = LaneKind::Fine;
    fine.notes = {{1, 10.0f}};
    // The offset is in cents and comes out as whole ones: 30.4 on top of the stored 10 lifts the
    // note by 0.3 semitone, not 0.304. The 10 cents it already had are not counted again.
    fine.offset = 30.4f;
    notes[0].fine = 10.0f;
    const auto lifted = canvas::preview_offsets(notes, fine, mask);
    ASSERT_EQ(lifted.size(), 1u);
    EXPECT_FLOAT_EQ(lifted[0].delta, 0.3f);
    // The same drag on the gain lane changes no pitch, so there is nothing to preview on the
    // contour.
    fine.lane = LaneKind::Gain;
    EXPECT_TRUE(canvas::preview_offsets(notes, fine, mask).empty());
}

TEST_F(CanvasCurves, TimeHandles) {
    const Color handle = Color::rgb(0xFBBF24);
    std::vector<TimeHandle> handles(3);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        // Handles are matched by key, so each needs its own for the drag below to pick out just
        // one.
        handles[i].key[0] = static_cast<std::uint8_t>(i);
        handles[i].time = 1.0 + static_cast<double>(i);
    }
    // Counts the lines drawn at one brightness: 0.22 is a plain handle and 0.45 an emphasised one.
    const auto lines = [&](float weight) {
        context.frame([&] {
            canvas::paint_time_handles(kavri::testing::frame_painter(),
                                       {layout, layout.frame, palette, handles, viewport});
        });
        return vertices_of(context.drawn(), scale_channels(handle, weight)).size() / 4;
    };
    EXPECT_EQ(lines(0.22f), 3u);
    EXPECT_EQ(lines(0.45f), 0u);

    viewport.tool = CanvasTool::Warp;
    EXPECT_EQ(lines(0.45f), 3u) << "every handle is emphasised with the warp tool";

    viewport.tool = CanvasTool::Select;
    // Only the handle whose key the drag holds is emphasised; the other two stay plain.
    viewport.drag = HandleMoveDrag{handles[1].key, 4.5};
    EXPECT_EQ(lines(0.45f), 1u);
    EXPECT_EQ(lines(0.22f), 2u);

    // At 100 points a second this is 2000 points, outside the 1200-point context. The drag still
    // holds the second handle, so only the third remains plain.
    handles[0].time = 20.0;  // beyond the note area
    EXPECT_EQ(lines(0.22f), 1u);
}

}  // namespace
}  // namespace kavri_pitch
