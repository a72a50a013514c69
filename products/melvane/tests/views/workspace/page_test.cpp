/*
 * Checks the workspace page at two levels: helper functions that turn a view into sizes,
 * snapshots, scroll positions and labels, and whole frames in which the page lays out its panes.
 * In the frame tests the pane callbacks only record the rectangles they are given, so a test can
 * compare them with the view state and derive pointer positions from them. The state outlives each
 * frame, which lets a size or scroll written by one frame be seen in the next. The title bar tests
 * at the end measure drawn vertices in the same way.
 */
#include "views/workspace/page.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "engine/correction/clip_correction.hpp"
#include "kavri/text_layout.hpp"
#include "views/workspace/testing_workspace_ui.hpp"

namespace app::views {
namespace {

TEST(WorkspaceLayout, InspectorSizeHandedToTheSplit) {
    struct Case {
        const char* name;
        float available;
        float stored;
        float expected;
    };
    // The stored width is held between 292 and an upper limit of 48 percent of the available
    // width, itself held between 320 and 620. At 500 the share is 240, raised to 320; at 2000 it
    // is 960, cut to 620.
    const Case cases[] = {
        {"below the minimum", 1440, 200, 292},     {"above 48 percent", 1000, 900, 480},
        {"the share at least 320", 500, 900, 320}, {"the share at most 620", 2000, 900, 620},
        {"the stored width", 1440, 344, 344},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inspector_split_size(c.available, c.stored), c.expected);
    }
}

// The page in a child of the given size; the panes record their rectangles.
struct PageFrames : ::testing::Test {
    explicit PageFrames(float width = 1440, float height = 900) : ui(width, height), size{width, height} {}

    void draw() {
        // Cleared before every draw, so that an empty optional afterwards means the page did not
        // call that pane, and not that an old rectangle was left over.
        inspector.reset();
        canvas.reset();
        lanes.reset();
        ImGui::SetCursorScreenPos({0, 0});
        // Without padding the page starts at (0, 0) and its edges can be compared with the window
        // size. The value is popped straight after BeginChild, so the panes inside do not inherit
        // it.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
        ImGui::BeginChild("page", {size.x, size.y});
        ImGui::PopStyleVar();
        show_workspace_page(view, state, actions, panes);
        ImGui::EndChild();
    }
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        ui.frame(events, [&] { draw(); });
    }

    testing::WorkspaceUi ui;
    ImVec2 size;
    ViewContext view;
    ViewState state = init_view_state();
    AppActionList actions;
    std::optional<kavri::Rect> inspector, canvas, lanes;
    // The callbacks write to the optionals of this fixture through `this`. The fourth is left
    // empty.
    WorkspacePanes panes{[&](const kavri::Rect& r) { inspector = r; },
                         [&](const kavri::Rect& r) { canvas = r; },
                         [&](const kavri::Rect& r) { lanes = r; },
                         {}};
};

TEST_F(PageFrames, TheInspectorIsDrawnAtTheStoredSizeWithinItsLimits) {
    state.inspector_width = 200;
    frame();
    ASSERT_TRUE(inspector);
    EXPECT_FLOAT_EQ(inspector->width(), 292);
    EXPECT_FLOAT_EQ(inspector->right, 1440);
    // The limit is written back to the state as well as applied to the drawing: the stored 200
    // becomes 292.
    EXPECT_FLOAT_EQ(state.inspector_width, 292);
    ASSERT_TRUE(canvas);
    EXPECT_LE(canvas->right, inspector->left);
}

struct NarrowPage : PageFrames {
    NarrowPage() : PageFrames(600, 700) {}
};

TEST_F(NarrowPage, AWindowTooNarrowForBothMinimumsSharesItsWidth) {
    frame();
    ASSERT_TRUE(inspector);
    // The 592 pixels left beside the 8-px divider are split in the ratio of the two minimums, 292
    // to 440, which gives the inspector about 236.
    EXPECT_NEAR(inspector->width(), (600 - 8) * 292.0f / (292 + 440), 0.01f);
}

TEST_F(PageFrames, TheLanePanelStartsAt132AndADragAbove200IsHeldForOneFrame) {
    frame();
    ASSERT_TRUE(lanes);
    EXPECT_FLOAT_EQ(lanes->height(), 132);
    EXPECT_FLOAT_EQ(state.lane_panel_height, 132);
    ASSERT_TRUE(canvas);
    EXPECT_GE(canvas->height(), 210);

    const float x = (lanes->left + lanes->right) / 2;
    const float y = lanes->top - 4;  // the handle's middle
    frame({kavri::PointerMoved{x, y}});
    frame({kavri::ButtonEvent{kavri::PointerButton::Primary, true, x, y}});
    // 73 pixels up asks for 132 + 73 = 205, just over the limit of 200. The frame of the drag
    // still shows 205; the limit shows once the button is released and another frame is drawn.
    frame({kavri::PointerMoved{x, y - 73}});
    ASSERT_TRUE(lanes);
    EXPECT_FLOAT_EQ(lanes->height(), 205);
    frame({kavri::ButtonEvent{kavri::PointerButton::Primary, false, x, y - 73}});
    frame();
    ASSERT_TRUE(lanes);
    EXPECT_FLOAT_EQ(lanes->height(), 200);
    EXPECT_FLOAT_EQ(state.lane_panel_height, 200);
}

TEST_F(PageFrames, WithoutTheLanePanelTheCanvasFillsTheStage) {
    frame();
    ASSERT_TRUE(lanes && canvas);
    // Kept from the frame with lanes, because the next frame clears the rectangle.
    const float bottom = lanes->bottom;
    state.lane_panel_shown = false;
    frame();
    EXPECT_FALSE(lanes);
    ASSERT_TRUE(canvas);
    EXPECT_FLOAT_EQ(canvas->bottom, bottom);
    EXPECT_FLOAT_EQ(canvas->bottom, 900);
}

TEST_F(PageFrames, AClickOnTheOverviewSeeksWithinTheEightSecondsUsedWithoutAClip) {
    // A first frame is needed before the click, as the track's right edge depends on where the
    // inspector was placed.
    frame();
    ASSERT_TRUE(inspector);
    // Toolbar band 40 + divider, overview margin 4: the widget spans y 45..87 and
    // its track runs from 64 to the stage's right edge less 27.
    const float stage_right = inspector->left - 8;
    // A quarter of the way along the track, so the seek should land at 0.25 x 8 = 2 seconds. The
    // tolerance of 0.05 leaves room for pixel rounding.
    const float x = 64 + 0.25f * (stage_right - 27 - 64);
    ui.click(x, 66, [&] { draw(); });
    ASSERT_FALSE(actions.empty());
    const auto* seek = std::get_if<action::TransportSeek>(&actions.front());
    ASSERT_NE(seek, nullptr);
    EXPECT_NEAR(seek->seconds, 2.0, 0.05);
}

TEST(TransportSnapshot, TheBarShowsTheLevelsTheRecordingAndTheOutputsFailure) {
    engine::ClipCorrection clip;
    clip.duration_seconds = 12.0;
    ViewContext view;
    view.clip = &clip;
    view.audio_loaded = true;
    view.playing = true;
    view.output_left = 0.5f;
    view.output_right = 0.25f;
    kavri_pitch::TransportSnapshot s = transport_snapshot(view);
    EXPECT_TRUE(s.enabled);
    EXPECT_TRUE(s.playing);
    EXPECT_EQ(s.output_left, 0.5f);
    EXPECT_EQ(s.output_right, 0.25f);
    EXPECT_EQ(s.duration, 12.0);
    EXPECT_FALSE(s.recording);
    EXPECT_FALSE(s.disabled_hint);

    view.recording = true;
    view.recording_seconds = 3.5;
    view.input_level = 0.93f;
    s = transport_snapshot(view);
    ASSERT_TRUE(s.recording);
    EXPECT_EQ(s.recording->elapsed_seconds, 3.5);
    EXPECT_EQ(s.recording->input_level, 0.93f);

    // The output failed to start: Play retries, the reason is the hover text.
    view = ViewContext{};
    // The context was reset above, so the clip has to be set again; without it the retry would not
    // be offered.
    view.clip = &clip;
    view.audio_error = "audio output device is no longer available";
    view.audio_retry = true;
    s = transport_snapshot(view);
    EXPECT_FALSE(s.enabled);
    EXPECT_TRUE(s.retry_play);
    EXPECT_EQ(s.disabled_hint, view.audio_error);
    // Without a take there is nothing to retry and nothing to explain.
    view.clip = nullptr;
    s = transport_snapshot(view);
    EXPECT_FALSE(s.retry_play);
    EXPECT_FALSE(s.disabled_hint);
}

TEST(WorkspaceStage, WithoutAClipEightSecondsAndEmptyBinsWithoutALoopBand) {
    const ViewContext view;
    EXPECT_EQ(workspace_duration(view, 0.5), 8.0);
    const OverviewLevels levels = overview_levels(view.take_overview);
    EXPECT_EQ(levels.peaks, std::vector<float>(64, 0.0f));
    EXPECT_FALSE(overview_loop_band(view, 8.0));

    engine::ClipCorrection clip;
    clip.duration_seconds = 0.2;
    ViewContext short_take;
    short_take.clip = &clip;
    // A clip shorter than the second argument is stretched to it: 0.2 becomes 0.5 here and 0.25 on
    // the next line.
    EXPECT_EQ(workspace_duration(short_take, 0.5), 0.5);
    EXPECT_EQ(workspace_duration(short_take, 0.25), 0.25);
    // The start before the take is cut to 0, and the end becomes the fraction 0.1 / 0.25 = 0.4 of
    // the duration.
    short_take.loop_region = engine::PlaybackRegion{-1.0, 0.1};
    const auto band = overview_loop_band(short_take, 0.25);
    ASSERT_TRUE(band);
    EXPECT_EQ(band->first, 0.0f);
    EXPECT_FLOAT_EQ(band->second, 0.4f);
}

TEST(WorkspaceStage, TheVisibleWindowBoxOnlyAboveZoom102) {
    kavri_pitch::CanvasViewport viewport = kavri_pitch::new_canvas_viewport();
    // The track is inset by 64 on the left and 27 on the right: 591 - 64 - 27 = 500.
    const kavri::Rect widget{0, 0, 591, 42};  // a 500-px track
    for (const double zoom : {1.0, 1.02}) {
        viewport.time_zoom = zoom;
        EXPECT_FALSE(overview_window_box(viewport, 10.0, widget)) << zoom;
    }
    viewport.time_zoom = 2.0;
    viewport.scroll_start = 5.0;
    const auto box = overview_window_box(viewport, 10.0, widget);
    ASSERT_TRUE(box);
    const kavri_pitch::TimeWindow window = kavri_pitch::visible_time_window(viewport, 10.0);
    EXPECT_NEAR(box->left, 64 + 500 * window.start / 10.0, 0.01);
    // The window's end is capped at the duration, so the box cannot be expected to pass the end of
    // the track.
    EXPECT_NEAR(box->right, 64 + 500 * std::min(window.start + window.span, 10.0) / 10.0, 0.01);
    EXPECT_EQ(box->top, 2);
    EXPECT_EQ(box->bottom, 40);
}

TEST(FollowPlayhead, TheScrollPutsThePlayheadAt18PercentWithinTheTake) {
    struct Case {
        const char* name;
        double start, span, duration, position;
        std::optional<double> scroll;
    };
    // A scroll is due once the playhead reaches 90 percent of the span or lies left of the window,
    // and it puts the playhead 18 percent in: 0.18 x 4 = 0.72. At 17.9 of a 16-second take, 17.18
    // is cut to 16 - 4 = 12; at 0.1 the result of -0.62 is raised to 0.
    const Case cases[] = {
        {"at 90 percent", 0, 4, 20, 3.6, 3.6 - 0.72}, {"left of the window", 10, 4, 20, 2, 2 - 0.72},
        {"in view", 0, 4, 20, 3.5, std::nullopt},     {"near the end stops at duration - span", 14, 4, 16, 17.9, 12},
        {"never below 0", 5, 4, 20, 0.1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> scroll = follow_playhead_scroll(c.start, c.span, c.duration, c.position);
        ASSERT_EQ(scroll.has_value(), c.scroll.has_value());
        if (scroll) {
            EXPECT_NEAR(*scroll, *c.scroll, 1e-9);
        }
    }
}

TEST_F(PageFrames, WhilePlayingThePageScrollsTheCanvasToThePlayhead) {
    engine::ClipCorrection clip;
    clip.duration_seconds = 20.0;
    view.clip = &clip;
    view.playing = true;
    state.canvas_viewport.time_zoom = 5.0;
    const kavri_pitch::TimeWindow window = kavri_pitch::visible_time_window(state.canvas_viewport, 20.0);
    // Exactly at the 90 percent mark of the window, the earliest position that makes the page
    // scroll.
    view.play_position = 0.9 * window.span;
    frame();
    EXPECT_NEAR(state.canvas_viewport.scroll_start, 0.72 * window.span, 1e-9);
    state.canvas_viewport.scroll_start = 0;
    // With following switched off the same playhead position must leave the scroll at the 0 set
    // just above.
    state.follow_playhead = false;
    frame();
    EXPECT_EQ(state.canvas_viewport.scroll_start, 0);
}

}  // namespace
}  // namespace app::views

namespace app::views {
namespace {

TEST(TitleBarContent, TheProjectLabelMarksUnsavedChangesAndIsElided) {
    ViewContext view;
    EXPECT_FALSE(project_label(view));
    auto project = std::make_shared<engine::Project>();
    project->name = "Lead Take";
    view.project = project;
    EXPECT_EQ(project_label(view), "\xC2\xB7 Lead Take");
    view.dirty = true;
    EXPECT_EQ(project_label(view), "\xC2\xB7 Lead Take \xE2\x80\xA2");

    // The view shares this project object, so the new name is seen without setting `view.project`
    // again.
    project->name = std::string(200, 'W');
    testing::WorkspaceUi ui;
    bool mark = false;
    float label_left = 0;
    const auto draw = [&] {
        ImGui::SetCursorScreenPos({20, 20});
        show_title_bar_content(view, mark, {});
        const kavri::LaidOutText title =
            kavri::layout_plain_text(kavri::testing::frame_painter(), "Melvane", {kavri::FontFamily::Emphasis, 13});
        // Where the label begins: the row's start at 20, the 18-px mark, a gap of 8, the measured
        // title and another gap of 8.
        label_left = 20 + 18 + 8 + title.width + 8;
    };
    ui.frame(draw);
    float right = 0;
    for (const kavri::testing::DrawnVertex& v : ui.drawn().vertices_in({0, 20, 1280, 46}))
        right = std::max(right, v.position.x);
    // The lower bound proves that a label was drawn at all; the upper one proves that the 200
    // letters were cut to the room allowed.
    EXPECT_GT(right, label_left + 100);
    EXPECT_LE(right, label_left + 173);
    EXPECT_FALSE(mark);
    ui.click(29, 33, draw);  // the 18-px mark at the row's start
    EXPECT_TRUE(mark);
}

}  // namespace
}  // namespace app::views
