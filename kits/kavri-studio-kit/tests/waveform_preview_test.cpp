/*
 * Checks the waveform preview at two levels. Plain tests call the setters and the geometry helpers
 * directly with numbers worked out by hand, including NaN, infinite, reversed and out-of-range
 * input. Fixture tests run whole headless ImGui frames, feed pointer events, and judge the widget
 * by its returned output, its accessibility node and the vertices it drew. The fixture keeps one
 * context and one preview for the length of a test, so button state and changed preview fields
 * carry over from frame to frame and the order of the frames matters.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "components/waveform_preview/waveform_geometry.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "kavri_studio/waveform_preview.hpp"

namespace {

using kavri::ButtonEvent;
using kavri::PointerButton;
using kavri::PointerMoved;
using kavri_studio::WaveformPreview;
using kavri_studio::WaveformStyle;
namespace geometry = kavri_studio::detail;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The setters return a changed copy, so one const base serves every check. Heights are held to
// 28..220, and a NaN height gives 64 rather than either limit.
TEST(WaveformPreviewSetters, ClampAndOrder) {
    const WaveformPreview base;
    EXPECT_FLOAT_EQ(kavri_studio::waveform_preview_with_height(base, 10).height, 28);
    EXPECT_FLOAT_EQ(kavri_studio::waveform_preview_with_height(base, 500).height, 220);
    EXPECT_FLOAT_EQ(kavri_studio::waveform_preview_with_height(base, kNaN).height, 64);
    EXPECT_EQ(kavri_studio::waveform_preview_with_fraction(base, 1.5f).playhead, 1.0f);
    EXPECT_EQ(kavri_studio::waveform_preview_with_fraction(base, kNaN).playhead, std::nullopt);
    struct Case {
        const char* name;
        std::pair<float, float> range;
        std::optional<std::pair<float, float>> expected;
    };
    // Bounds are clamped to 0..1 and put in order. A single NaN bound takes the value of the
    // other, so {NaN, 0.3} becomes the zero-width range {0.3, 0.3}; only two NaNs give no
    // selection.
    const Case cases[] = {
        {"reversed", {0.8f, 0.2f}, std::pair{0.2f, 0.8f}},
        {"beyond both ends", {-1.0f, 2.0f}, std::pair{0.0f, 1.0f}},
        {"NaN start takes the end", {kNaN, 0.3f}, std::pair{0.3f, 0.3f}},
        {"infinite end clamps", {0.4f, std::numeric_limits<float>::infinity()}, std::pair{0.4f, 1.0f}},
        {"both NaN leave it", {kNaN, kNaN}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kavri_studio::waveform_preview_with_range(base, c.range).selection, c.expected);
    }
}

TEST(WaveformGeometry, VisibleSpanIsClampedOrderedAndNeverEmpty) {
    struct Case {
        const char* name;
        double start;
        double end;
        std::optional<std::pair<double, double>> expected;
    };
    // Clamping comes before the emptiness check: 1.5 and 2 both become 1, which leaves nothing to
    // show. An infinite bound is refused outright, unlike the selection setter, where an infinite
    // end clamps to 1.
    const Case cases[] = {
        {"full", 0, 1, std::pair{0.0, 1.0}},
        {"reversed", 0.75, 0.25, std::pair{0.25, 0.75}},
        {"beyond both ends", -1, 2, std::pair{0.0, 1.0}},
        {"both past the end", 1.5, 2, std::nullopt},
        {"empty", 0.5, 0.5, std::nullopt},
        {"below 1e-9", 0.5, 0.5 + 5e-10, std::nullopt},
        {"NaN bound", std::nan(""), 1, std::nullopt},
        {"infinite bound", 0, kInf, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = geometry::visible_span(c.start, c.end);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(got->start, c.expected->first);
            EXPECT_DOUBLE_EQ(got->end, c.expected->second);
        }
    }
}

// Eight bins, two per 2.5-px column over a 10-px plot.
const std::vector<float> kPeaks = {0.1f, 0.5f, kNaN, 0.9f, 2.0f, -0.3f, kNaN, kNaN};

TEST(WaveformGeometry, BarLevelsPerColumn) {
    // Each column takes the largest magnitude of its two bins, skipping NaN and capping at 1:
    // {0.1, 0.5} gives 0.5, {NaN, 0.9} gives 0.9, {2.0, -0.3} gives 1, and two NaNs give 0. In the
    // half view below, -0.3 stands alone and shows as 0.3.
    EXPECT_EQ(geometry::bar_levels(kPeaks, {0, 1}, 10), (std::vector<float>{0.5f, 0.9f, 1.0f, 0.0f}));
    // The right half of the data over the same plot: one bin per column.
    EXPECT_EQ(geometry::bar_levels(kPeaks, {0.5, 1}, 10), (std::vector<float>{1.0f, 0.3f, 0.0f, 0.0f}));
    // 5 px hold two 2.5-px columns. 1 px holds less than one, yet a single column remains.
    EXPECT_EQ(geometry::bar_levels(kPeaks, {0, 1}, 5).size(), 2u);
    EXPECT_EQ(geometry::bar_levels(kPeaks, {0, 1}, 1).size(), 1u);
    // A sliver of a view at the very end keeps every column on the last bin.
    const auto sliver = geometry::bar_levels(kPeaks, {1.0 - 2e-9, 1.0}, 1000);
    // 1000 / 2.5 = 400 columns share a view 2e-9 wide, just above the 1e-9 minimum. The last bin
    // is NaN, hence the level 0.
    ASSERT_EQ(sliver.size(), 400u);
    EXPECT_EQ(sliver.front(), 0.0f);
}

TEST(WaveformGeometry, DecibelHeightsWithTheFloor) {
    struct Case {
        float db;
        float expected;
    };
    // The scale is linear in decibels over 72 dB: -36 gives (1 - 36 / 72) * 30 = 15. Values above
    // 0 dB stay at full height, and anything at or below -72 gives 0, including the minus infinity
    // that a silent sample has in decibels.
    for (const Case& c : {Case{0, 30}, Case{6, 30}, Case{-36, 15}, Case{-72, 0}, Case{-100, 0},
                          Case{-std::numeric_limits<float>::infinity(), 0}}) {
        SCOPED_TRACE(c.db);
        EXPECT_FLOAT_EQ(geometry::db_offset(c.db, 30), c.expected);
    }
}

TEST(WaveformGeometry, EnvelopeColumnsWithAndWithoutRms) {
    // Half of 66 is 33, so full scale stops 3 px short of the plot's top and bottom.
    const kavri::Rect plot{0, 0, 2, 66};  // two columns, half height 30
    const std::vector<float> peaks = {1.0f, 0.1f};
    const std::vector<float> rms = {0.5f, 0.1f};
    const auto columns = geometry::envelope_columns(peaks, rms, {0, 1}, plot);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_FLOAT_EQ(columns[0].x0, 0);
    EXPECT_FLOAT_EQ(columns[0].x1, 1);
    EXPECT_FLOAT_EQ(columns[0].peak, 30);                                       // 0 dBFS
    // Linear levels are turned into decibels first: 0.5 is about -6.02 dB and reaches about 27.49
    // px, while 0.1 is -20 dB and reaches about 21.67 px.
    EXPECT_NEAR(columns[0].rms, (1 - 20 * std::log10(2.0) / 72) * 30, 1e-4);  // -6.02 dBFS
    EXPECT_NEAR(columns[1].peak, (1 - 20.0 / 72) * 30, 1e-4);                  // -20 dBFS
    EXPECT_FLOAT_EQ(columns[1].rms, columns[1].peak);

    // An rms of another length is ignored.
    const std::vector<float> short_rms = {0.5f};
    for (const auto& c : geometry::envelope_columns(peaks, short_rms, {0, 1}, plot)) {
        EXPECT_EQ(c.rms, 0.0f);
    }
    // NaN peaks are skipped; an all-NaN column draws nothing.
    const std::vector<float> holes = {kNaN, 1.0f, kNaN, kNaN};
    const auto sparse = geometry::envelope_columns(holes, {}, {0, 1}, plot);
    // The four bins fall two to a column: {NaN, 1} is kept and {NaN, NaN} is left out of the
    // result, where bar_levels would keep a column of level 0.
    ASSERT_EQ(sparse.size(), 1u);
    EXPECT_FLOAT_EQ(sparse[0].peak, 30);
    // A zoomed view spreads its bins over the plot, clamped to it.
    const auto zoomed = geometry::envelope_columns(std::vector<float>(8, 1.0f), {}, {0.25, 0.5}, {0, 0, 8, 66});
    // The view 0.25..0.5 of eight bins holds bins 2 and 3, fewer than the 8 px to fill, so the
    // outer columns must still reach both plot edges.
    ASSERT_FALSE(zoomed.empty());
    EXPECT_FLOAT_EQ(zoomed.front().x0, 0);
    EXPECT_FLOAT_EQ(zoomed.back().x1, 8);
}

TEST(WaveformGeometry, PlotInsetsAndGutter) {
    const kavri::Rect widget{0, 0, 300, 64};
    EXPECT_EQ(geometry::plot_rect(widget, WaveformStyle::Bars, 4, 4), (kavri::Rect{4, 4, 296, 60}));
    // The envelope style adds a 37-px gutter on the left: 4 + 37 = 41. At a width of 170, checked
    // next, the gutter is dropped and the left edge returns to 4.
    EXPECT_EQ(geometry::plot_rect(widget, WaveformStyle::Envelope, 4, 4), (kavri::Rect{41, 4, 296, 60}));
    EXPECT_EQ(geometry::plot_rect({0, 0, 170, 64}, WaveformStyle::Envelope, 4, 4), (kavri::Rect{4, 4, 166, 60}));
    // An inset is limited to (300 - 1) / 2 = 149.5, so at least 1 px of plot remains even with 400
    // on both sides. NaN takes that limit and a negative inset counts as 0.
    EXPECT_EQ(geometry::plot_rect(widget, WaveformStyle::Bars, kNaN, -3), (kavri::Rect{149.5f, 4, 300, 60}));
    EXPECT_EQ(geometry::plot_rect(widget, WaveformStyle::Bars, 400, 400), (kavri::Rect{149.5f, 4, 150.5f, 60}));
}

class WaveformFrames : public testing::Test {
protected:
    // Runs one frame with the widget alone in a child window at (10, 10), without padding, so that
    // screen positions can be worked out from `width` and the insets. The theme is installed
    // inside every frame, before the widget draws.
    kavri_studio::WaveformPreviewOutput frame(const std::vector<kavri::InputEvent>& events = {}, bool enabled = true) {
        kavri_studio::WaveformPreviewOutput out;
        headless.frame(events, [&] {
            kavri::install_kit_theme(kavri::dark_palette_base(), headless.kit());
            ImGui::SetCursorScreenPos({10, 10});
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
            ImGui::BeginChild("host", {width, 200}, false, ImGuiWindowFlags_NoScrollbar);
            ImGui::BeginDisabled(!enabled);
            out = kavri_studio::show_waveform_preview(preview);
            ImGui::EndDisabled();
            ImGui::EndChild();
            ImGui::PopStyleVar();
        });
        return out;
    }
    std::size_t drawn_vertices() { return headless.drawn().vertices.size(); }

    kavri::testing::HeadlessContext headless;
    float width = 410;
    // Must stay declared before `preview`, whose initializer reads it.
    std::vector<float> peaks = std::vector<float>(64, 0.5f);
    WaveformPreview preview{.id_salt = "overview", .peaks = peaks, .inset_left = 10, .inset_right = 10};
};

TEST_F(WaveformFrames, NarrowRegionStillGetsEightyPixels) {
    width = 50;
    // The widget does not shrink with its 50-px host; it keeps 80 px and runs past the region.
    EXPECT_FLOAT_EQ(frame().response.rect.width(), 80);
}

TEST_F(WaveformFrames, SeekUnderAClickAndDuringADrag) {
    const kavri::Rect plot = frame().plot_rect;
    // The widget spans x 10..420 and y 10..74; the 10-px side insets and the fixed 4 px above and
    // below leave this plot.
    ASSERT_EQ(plot, (kavri::Rect{20, 14, 410, 70}));
    const float y = 40;
    const auto at_click = frame({PointerMoved{12, y}, ButtonEvent{PointerButton::Primary, true, 12, y}});
    EXPECT_EQ(at_click.seek, 0.0f);  // inside the left inset
    const auto mid = frame({PointerMoved{215, y}});
    ASSERT_TRUE(mid.seek.has_value());
    // (215 - 20) / (410 - 20) = 0.5. The button is still down from the previous frame, so a move
    // alone seeks.
    EXPECT_FLOAT_EQ(*mid.seek, 0.5f);
    EXPECT_EQ(frame({PointerMoved{600, y}}).seek, 1.0f);  // dragged beyond the right edge
    // The frame of the release still reports the last position; the frame after it reports
    // nothing.
    EXPECT_EQ(frame({ButtonEvent{PointerButton::Primary, false, 600, y}}).seek, 1.0f);
    EXPECT_EQ(frame().seek, std::nullopt);

    preview.interactive = false;
    EXPECT_EQ(frame({PointerMoved{215, y}, ButtonEvent{PointerButton::Primary, true, 215, y}}).seek, std::nullopt);
    // The release ends this press before the preview turns interactive again, so that the next
    // case starts with a fresh press.
    frame({ButtonEvent{PointerButton::Primary, false, 215, y}});
    preview.interactive = true;
    EXPECT_EQ(frame({ButtonEvent{PointerButton::Primary, true, 215, y}}, false).seek, std::nullopt);
    frame({ButtonEvent{PointerButton::Primary, false, 215, y}}, false);
    // The last frame was drawn disabled, and the widget is still announced as a button with its
    // label.
    EXPECT_EQ(headless.kit().access_nodes().back().role, kavri::AccessRole::Button);
    EXPECT_EQ(headless.kit().access_nodes().back().label, "Waveform preview");
}

TEST_F(WaveformFrames, UnusableViewDrawsTheFrameLikeEmptyPeaks) {
    // With a selection and a playhead set, equal vertex counts also show that an unusable view
    // treats these marks just as empty peaks do.
    preview.selection = std::pair{0.2f, 0.4f};
    preview.playhead = 0.3f;
    for (const WaveformStyle style : {WaveformStyle::Bars, WaveformStyle::Envelope}) {
        SCOPED_TRACE(static_cast<int>(style));
        preview.style = style;
        preview.peaks = {};
        frame();
        const std::size_t frame_only = drawn_vertices();
        preview.peaks = peaks;
        frame();
        EXPECT_GT(drawn_vertices(), frame_only);
        struct View {
            const char* name;
            double start;
            double end;
        };
        for (const View& v : {View{"empty", 0.4, 0.4}, View{"NaN", std::nan(""), 1}, View{"infinite", 0, kInf},
                              View{"both beyond the end", 2, 3}}) {
            SCOPED_TRACE(v.name);
            preview.view_start = v.start;
            preview.view_end = v.end;
            frame();
            EXPECT_EQ(drawn_vertices(), frame_only);
        }
        preview.view_start = 0.75;  // reversed bounds are ordered and drawn
        preview.view_end = 0.25;
        frame();
        EXPECT_GT(drawn_vertices(), frame_only);
        // Both styles share one preview, so the full view is restored before the next pass
        // measures its baseline.
        preview.view_start = 0;
        preview.view_end = 1;
    }
}

TEST_F(WaveformFrames, PlayedBarsInThePlayedColour) {
    const kavri::ThemePalette p = kavri::dark_palette_base();
    // Mixed from the same palette the fixture installs, because vertices are matched by exact
    // colour.
    const kavri::Color played = kavri::mix_color(p.accent_text, p.accent, 0.32f);
    const auto played_vertices = [&] {
        frame();
        const auto v = headless.drawn().vertices;
        return std::count_if(v.begin(), v.end(), [&](const auto& d) { return d.color == played; });
    };
    // Without a playhead no bar counts as played; moving it from 0.5 to 1 must then add played
    // vertices.
    EXPECT_EQ(played_vertices(), 0);
    preview = kavri_studio::waveform_preview_with_fraction(preview, 0.5f);
    const auto half = played_vertices();
    EXPECT_GT(half, 0);
    preview = kavri_studio::waveform_preview_with_fraction(preview, 1.0f);
    EXPECT_GT(played_vertices(), half);
}

}  // namespace
