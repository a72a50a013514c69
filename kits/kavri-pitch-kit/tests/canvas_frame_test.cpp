/*
 * Checks the canvas geometry twice: first through the pure functions for sizes, layout, pitch,
 * names and colours, then through whole frames drawn by a CanvasDriver. The frame tests look at
 * the viewport afterwards, since the row height, the scroll offset and the pending requests are
 * all kept there. The first frame with notes picks a row height and centres the melody, and later
 * frames leave that choice alone. Tests that need a fresh fit therefore need a fresh driver.
 * Expected offsets come from one helper that assumes the driver's window size.
 */
#include <imgui.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kavri/theme.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "kavri_pitch/note_canvas.hpp"
#include "support/canvas_driver.hpp"
#include "support/canvas_fixtures.hpp"
#include "support/drawn_shapes.hpp"

namespace kavri_pitch {
namespace {

using testing::CanvasDriver;
using testing::CanvasSlotsTest;
using testing::notes_at;

// Stands in for missing or broken numbers in sizes, pitches, durations and offsets throughout
// these tests.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The driver's window leaves 8 points of padding: 1184 × 684 are available.
constexpr float kBodyHeight = 684.0f - 26.0f - 13.0f;
// The 13 points go to the vertical bar strip, leaving 1171 for the content. In height, 26 for the
// header and 13 for the horizontal bar leave a body of 645.
constexpr float kContentWidth = 1184.0f - 13.0f;

// Scroll offset that puts the middle of a pitch's row at the middle of the body; row 0 is pitch
// 96. For pitch 60 and rows of 30 points: 36.5 × 30 − 322.5 = 772.5. It does not clamp, so it
// suits only pitches far enough from both ends of the range.
float centred(float pitch, float row_height) { return (96.0f - pitch + 0.5f) * row_height - kBodyHeight / 2.0f; }

TEST(CanvasFrame, SizesFromTheAvailableSpace) {
    struct Case {
        float width, height;
        CanvasSizes sizes;
        float notes_width;
    };
    // Below the minimum, the width becomes 180 and the height the 220 passed in; a height that is
    // not a number also gives 220. The body is the height less 39 (220 − 39 = 181) and the content
    // the width less 13 (180 − 13 = 167). The notes then lose 64 for the keys and 14 more: 167 −
    // 78 = 89.
    const Case cases[] = {
        {100.0f, 100.0f, {220.0f, 181.0f, 180.0f, 167.0f}, 89.0f},
        {180.0f, 220.0f, {220.0f, 181.0f, 180.0f, 167.0f}, 89.0f},
        {1200.0f, 700.0f, {700.0f, 661.0f, 1200.0f, 1187.0f}, 1109.0f},
        {1200.0f, kNaN, {220.0f, 181.0f, 1200.0f, 1187.0f}, 1109.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        const CanvasSizes sizes = canvas_sizes(c.width, c.height, 220.0f);
        EXPECT_FLOAT_EQ(sizes.height, c.sizes.height);
        EXPECT_FLOAT_EQ(sizes.body_height, c.sizes.body_height);
        EXPECT_FLOAT_EQ(sizes.width, c.sizes.width);
        EXPECT_FLOAT_EQ(sizes.content_width, c.sizes.content_width);
        const CanvasLayout layout = canvas_layout({0.0f, 0.0f, sizes.content_width, sizes.height}, {0.0, 1.0}, 22.0f);
        EXPECT_FLOAT_EQ(layout.keys_rect.width(), 64.0f);
        EXPECT_FLOAT_EQ(layout.notes_rect.width(), c.notes_width);
    }
    // The minimum height is the caller's: 400 replaces the 100 asked for, and 400 − 39 = 361.
    EXPECT_FLOAT_EQ(canvas_sizes(100.0f, 100.0f, 400.0f).body_height, 361.0f);
}

TEST(CanvasFrame, LayoutOfNarrowRectangles) {
    struct Case {
        float width, keys, notes;
    };
    // The keys give way first, from 64 to 40 to 24 points. The notes get what is left after the
    // keys and 14 points, 80 − 40 − 14 = 26, but at a width of 30 that would be −8, and 20 comes
    // back so that the time scale never divides by a width of zero or less.
    for (const Case& c : {Case{140.0f, 64.0f, 62.0f}, Case{80.0f, 40.0f, 26.0f}, Case{30.0f, 24.0f, 20.0f}}) {
        const CanvasLayout layout = canvas_layout({10.0f, 0.0f, 10.0f + c.width, 100.0f}, {0.0, 1.0}, 22.0f);
        EXPECT_FLOAT_EQ(layout.keys_rect.width(), c.keys) << c.width;
        EXPECT_FLOAT_EQ(layout.notes_rect.left, layout.keys_rect.right);
        EXPECT_FLOAT_EQ(layout.notes_rect.width(), c.notes) << c.width;
    }
    // Row heights are held between 12 and 44 points, even for an empty rectangle.
    EXPECT_FLOAT_EQ(canvas_layout({}, {}, 80.0f).row_height, 44.0f);
    EXPECT_FLOAT_EQ(canvas_layout({}, {}, 2.0f).row_height, 12.0f);
}

TEST(CanvasFrame, PitchAtYStaysInTheShownRange) {
    // The height of 1606 is 73 rows of 22 points, pitches 96 down to 24, and the top of 100 shows
    // that y is measured from the frame and not from zero.
    const CanvasLayout layout = canvas_layout({0.0f, 100.0f, 400.0f, 1706.0f}, {0.0, 4.0}, 22.0f);
    struct Case {
        float y, pitch;
    };
    // A whole pitch lies at the middle of its row: 36.5 rows down is 96 − 36 = 60, and the row's
    // lower edge at 37 is 59.5. The top edge would be 96.5 and is held at 96. A y that is not a
    // number ends at the low limit, 24.
    for (const Case& c : {Case{-5000.0f, 96.0f}, Case{100.0f, 96.0f}, Case{100.0f + 36.5f * 22.0f, 60.0f},
                          Case{100.0f + 37.0f * 22.0f, 59.5f}, Case{9000.0f, 24.0f}, Case{kNaN, 24.0f}}) {
        EXPECT_FLOAT_EQ(pitch_at_y(layout, c.y), c.pitch) << c.y;
    }
    EXPECT_DOUBLE_EQ(time_at_x(layout, layout.notes_rect.left), 0.0);
    EXPECT_DOUBLE_EQ(time_at_x(layout, layout.notes_rect.right), 4.0);
}

TEST(CanvasFrame, NoteNamesAndPitchLabels) {
    struct Name {
        int note;
        const char* text;
    };
    // Octaves must round down for negative notes. Note −1 belongs to octave −2, where a division
    // that truncates toward zero would name it B-1; −12 and −13 check both sides of the next
    // octave border.
    for (const Name& n : {Name{60, "C4"}, Name{61, "C\u266f4"}, Name{-1, "B-2"}, Name{-12, "C-2"}, Name{-13, "B-3"}, Name{0, "C-1"},
                          Name{63, "E\u266d4"}, Name{127, "G9"}}) {
        EXPECT_EQ(format_note_name(n.note), n.text) << n.note;
    }
    struct Label {
        float pitch;
        PitchLabel label;
    };
    // The cents are the distance to the nearest note, and a tie goes up: 62.5 is E♭4 less 50, not
    // D4 plus 50. Infinite or missing pitches read as C4, while finite ones are held to notes 0 to
    // 127.
    for (const Label& l : {Label{60.0f, {"C4", 0}}, Label{62.25f, {"D4", 25}}, Label{62.5f, {"E\u266d4", -50}},
                           Label{kNaN, {"C4", 0}}, Label{std::numeric_limits<float>::infinity(), {"C4", 0}},
                           Label{-3.0f, {"C-1", 0}}, Label{200.0f, {"G9", 0}}}) {
        EXPECT_EQ(format_pitch_label(l.pitch), l.label) << l.pitch;
    }
}

TEST(CanvasFrame, MixColourRoundsAndIsOpaque) {
    const kavri::Color a{0, 100, 255, 40};
    const kavri::Color b{255, 0, 0, 255};
    // Halfway between 0 and 255 is 127.5 and rounds to 128. The alpha of 40 is not mixed in, and
    // weights outside 0 to 1 act as the nearer end.
    EXPECT_EQ(mix_colour(a, b, 0.5f), (kavri::Color{128, 50, 128, 255}));
    EXPECT_EQ(mix_colour(a, b, -1.0f), (kavri::Color{0, 100, 255, 255}));
    EXPECT_EQ(mix_colour(a, b, 7.0f), (kavri::Color{255, 0, 0, 255}));
}

TEST(CanvasFrame, InputDefaultsAndPlayhead) {
    // A duration of 0.2 is raised to 0.5, and one that is not a number gives 0.5 as well, so the
    // time axis has a positive length.
    const CanvasInput input = new_canvas_input("melvane-canvas", {}, 0.2);
    EXPECT_EQ(input.id, kavri::KitId::of("melvane-canvas"));
    EXPECT_DOUBLE_EQ(input.duration, 0.5);
    // With nothing selected the pointer still leads to an empty set, so a reader can follow it
    // without a null check.
    ASSERT_NE(input.selection, nullptr);
    EXPECT_TRUE(input.selection->empty());
    EXPECT_EQ(input.labels.snap_to_scale, "Snap to Scale");
    EXPECT_EQ(input.labels.reanalyze_region, "Reanalyze Region");
    EXPECT_EQ(input.labels.empty_hint, "Drop a vocal take or load the studio demo to inspect pitch");
    EXPECT_EQ(input.labels.pitch_ruler, "PITCH");
    EXPECT_FLOAT_EQ(input.min_height, 220.0f);
    EXPECT_DOUBLE_EQ(new_canvas_input("c", {}, kNaN).duration, 0.5);
    for (const double t : {-3.0, static_cast<double>(kNaN), std::numeric_limits<double>::infinity()}) {
        EXPECT_DOUBLE_EQ(with_playhead(input, t).playhead, 0.0) << t;
    }
    EXPECT_DOUBLE_EQ(with_playhead(input, 2.5).playhead, 2.5);
}

TEST(CanvasFrame, DrawsHeaderCornerAndScrollBarStrips) {
    CanvasDriver driver;
    const CanvasInput input = new_canvas_input("melvane-canvas", {}, 10.0);
    const testing::CanvasFrame frame = driver.frame(input);
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(driver.context().kit());
    const kavri::Point o = driver.origin();
    const float right = o.x + kContentWidth;
    // The corner carries the surface colour, the two bar strips their ribbons' ground.
    const kavri::Color ribbon_ground = testing::argb(0xFF101218);
    // Each strip is drawn in by about a point from its neighbours. With a body of 645 the
    // horizontal one runs from 672 to 683 below the origin, and the vertical one starts under the
    // 26-point header, beneath the corner.
    const struct {
        kavri::Rect strip;
        kavri::Color colour;
    } strips[] = {
        {{right + 1.0f, o.y + 1.0f, right + 12.0f, o.y + 24.0f}, palette.surface},
        {{right + 1.0f, o.y + 30.0f, right + 12.0f, o.y + 26.0f + kBodyHeight - 1.0f}, ribbon_ground},
        {{o.x + 1.0f, o.y + 26.0f + kBodyHeight + 1.0f, right, o.y + 26.0f + kBodyHeight + 12.0f}, ribbon_ground},
    };
    // The ribbon ground expected above is a fixed dark colour, so the comparison means something
    // only with the dark theme.
    ASSERT_TRUE(palette.dark);
    for (const auto& [strip, colour] : strips) {
        const auto inside = frame.drawn.vertices_in(strip.expanded(1.0f));
        // One vertex of the right colour is enough, because other shapes may be drawn over the
        // same strip.
        EXPECT_TRUE(std::any_of(inside.begin(), inside.end(), [&](const auto& v) { return v.color == colour; }))
            << strip.left << "," << strip.top;
    }
    EXPECT_FLOAT_EQ(frame.viewport.view_height, kBodyHeight);
}

// A suite of its own, because GoogleTest does not allow TEST and TEST_F under one suite name.
class CanvasFit : public CanvasSlotsTest {};

TEST_F(CanvasFit, OneNoteCentresItsRow) {
    CanvasDriver driver;
    const auto notes = notes_at({60.0f});
    const testing::CanvasFrame frame = driver.frame(new_canvas_input("melvane-canvas", notes, 10.0));
    // 645 / 8 is about 80.6, so a single note gets the largest fitted row, 30 points, and an
    // offset near 772.5.
    const float rows = std::clamp(kBodyHeight / 8.0f, 20.0f, 30.0f);
    EXPECT_FLOAT_EQ(frame.viewport.row_height, rows);
    EXPECT_NEAR(frame.viewport.offset, centred(60.0f, rows), 1.0f);  // the scroll area keeps whole points
    EXPECT_TRUE(frame.viewport.initial_scrolled);
    // The fit runs once: a later frame keeps a changed row height.
    driver.viewport().row_height = 25.0f;
    EXPECT_FLOAT_EQ(driver.frame(new_canvas_input("melvane-canvas", notes, 10.0)).viewport.row_height, 25.0f);
}

TEST_F(CanvasFit, OutlyingTwelfthsAreIgnored) {
    std::vector<float> pitches = {30.0f, 31.0f, 90.0f, 91.0f};
    for (int i = 0; i < 10; ++i) {
        pitches.push_back(48.0f);
        pitches.push_back(72.0f);
    }
    // Of 24 pitches a twelfth is two, so 30 and 31 go at the bottom and 90 and 91 at the top,
    // leaving 48 to 72. Rows are then 645 / 27.5, about 23.5, which lies within 20 to 30 and needs
    // no clamp.
    const auto notes = notes_at(pitches);
    CanvasDriver driver;
    const testing::CanvasFrame frame = driver.frame(new_canvas_input("melvane-canvas", notes, 20.0));
    const float rows = kBodyHeight / (72.0f - 48.0f + 3.5f);
    EXPECT_FLOAT_EQ(frame.viewport.row_height, rows);
    EXPECT_NEAR(frame.viewport.offset, centred(60.0f, rows), 1.0f);  // the scroll area keeps whole points
}

// A top note two semitones above the rest is the melody's own: it stays in the fit.
TEST_F(CanvasFit, AnOutlyingNoteNearTheRestIsKept) {
    std::vector<float> pitches(10, 60.0f);
    pitches.insert(pitches.end(), 11, 72.0f);
    pitches.push_back(74.0f);
    const auto notes = notes_at(pitches);
    CanvasDriver driver;
    const testing::CanvasFrame frame = driver.frame(new_canvas_input("melvane-canvas", notes, 20.0));
    const float rows = std::clamp(kBodyHeight / (74.0f - 60.0f + 3.5f), 20.0f, 30.0f);
    EXPECT_FLOAT_EQ(frame.viewport.row_height, rows);
    // This is the check that tells the cases apart: the rows are 30 points with or without the 74,
    // but dropping it would centre on 66 and shift the offset by a whole row.
    EXPECT_NEAR(frame.viewport.offset, centred(67.0f, rows), 1.0f);
}

TEST_F(CanvasFit, HarmonyGhostsCountOnlyWithTheFlag) {
    // The note without a pitch must not take part, or it would spoil the lowest and highest
    // values.
    const auto notes = notes_at({60.0f, kNaN});
    const std::vector<HarmonySegment> high(3, HarmonySegment{0.5, 0.6, 80.0f});
    const std::vector<HarmonySegment> low(3, HarmonySegment{0.5, 0.6, 20.0f});
    // The second ghost is switched off, so its points at 20 must stay out of the fit even when
    // ghosts are shown.
    const HarmonyGhost ghosts[] = {{true, high}, {false, low}};
    for (const bool shown : {false, true}) {
        // The fit runs once per viewport, so each setting of the flag starts from a new one.
        CanvasDriver driver;
        driver.viewport().show_harmony_ghosts = shown;
        CanvasInput input = new_canvas_input("melvane-canvas", notes, 10.0);
        input.harmony_ghosts = ghosts;
        const testing::CanvasFrame frame = driver.frame(input);
        // One note and three points at 80: lo 60, hi 80.
        const float rows = shown ? std::clamp(kBodyHeight / 23.5f, 20.0f, 30.0f) : 30.0f;
        const float centre = shown ? 70.0f : 60.0f;
        EXPECT_FLOAT_EQ(frame.viewport.row_height, rows) << shown;
        EXPECT_NEAR(frame.viewport.offset, centred(centre, rows), 1.0f) << shown;
    }
}

TEST_F(CanvasFit, PendingCentreWinsAndIsCleared) {
    CanvasDriver driver;
    const auto notes = notes_at({40.0f, 41.0f});
    // A requested centre replaces the fit: the rows stay at the default 22 rather than growing for
    // two close notes, and the offset becomes 26.5 × 22 − 322.5 = 260.5. The request is cleared
    // once used, otherwise each later frame would pull the view back to it.
    driver.viewport().pending_centre = 70.0f;
    const testing::CanvasFrame frame = driver.frame(new_canvas_input("melvane-canvas", notes, 10.0));
    EXPECT_FLOAT_EQ(frame.viewport.row_height, 22.0f);
    EXPECT_NEAR(frame.viewport.offset, centred(70.0f, 22.0f), 1.0f);  // the scroll area keeps whole points
    EXPECT_FALSE(frame.viewport.pending_centre.has_value());
}

TEST_F(CanvasFit, ScrollSurvivesANewParentRegion) {
    CanvasDriver driver;
    const auto notes = notes_at({60.0f});
    const CanvasInput input = new_canvas_input("melvane-canvas", notes, 10.0);
    const float fitted = driver.frame(input).viewport.offset;
    // The offset has to be clearly above zero, or a scroll that was lost and reset to the top
    // would pass the checks below.
    ASSERT_GT(fitted, 100.0f);
    // The same canvas inside a child region of its own, as a page draws it
    // when the pane beside it is hidden, and back again.
    for (const char* parent : {"moved", "moved-back"}) {
        // ImGui keeps scroll per window and names a child after its parent, so each new parent
        // gives the canvas a scroll area that starts at the top. Only the offset held in the
        // viewport can bring the position back.
        driver.context().frame({}, [&] {
            ImGui::BeginChild(parent, {0.0f, 0.0f});
            show_note_canvas(input, driver.context().kit(), driver.viewport());
            // ImGui wants EndChild after every BeginChild, whatever that call returned.
            ImGui::EndChild();
        });
        EXPECT_NEAR(driver.viewport().offset, fitted, 1.0f) << parent;
    }
    EXPECT_NEAR(driver.frame(input).viewport.offset, fitted, 1.0f);
}

TEST_F(CanvasFit, NonFinitePendingOffsetIsDropped) {
    CanvasDriver driver;
    // A NaN would pass through every later scroll sum, so the request is thrown away and the
    // offset stays at 0.
    driver.viewport().pending_offset = kNaN;
    const testing::CanvasFrame frame = driver.frame(new_canvas_input("melvane-canvas", {}, 10.0));
    EXPECT_FALSE(frame.viewport.pending_offset.has_value());
    EXPECT_FLOAT_EQ(frame.viewport.offset, 0.0f);
    EXPECT_FALSE(frame.viewport.initial_scrolled);
}

TEST_F(CanvasFit, NoNotesReachesTheEmptyHint) {
    int hints = 0;
    slots().empty_hint = [&](canvas::BodyArgs&) { ++hints; };
    CanvasDriver driver;
    const testing::CanvasFrame frame = driver.frame(new_canvas_input("melvane-canvas", {}, 10.0));
    EXPECT_EQ(hints, 1);
    EXPECT_FLOAT_EQ(frame.viewport.row_height, 22.0f);
    EXPECT_FLOAT_EQ(frame.viewport.offset, 0.0f);
    // No notes means no fit has been made, and the flag has to say so.
    EXPECT_FALSE(frame.viewport.initial_scrolled);
    const auto notes = notes_at({60.0f});
    driver.frame(new_canvas_input("melvane-canvas", notes, 10.0));
    EXPECT_EQ(hints, 1);
}

}  // namespace
}  // namespace kavri_pitch
