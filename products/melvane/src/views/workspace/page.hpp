#pragma once
// The workspace page below the title bar: the toolbar band, the inspector
// split, and the stage (overview strip, stage tools, the canvas over the
// lane panel), plus the title bar's content. The canvas, the lane panel and
// the inspector are drawn by the panes the caller hands in.
//
// [UI thread]

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/state/app_action.hpp"
#include "app/state/view_context.hpp"
#include "app/state/view_state.hpp"
#include "kavri/shapes.hpp"
#include "kavri/split_pane.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri_pitch/canvas_viewport.hpp"
#include "kavri_pitch/transport_bar.hpp"
#include "app/state/plugins/companion_insert.hpp"

namespace app::views {

// A pane's content, drawn into the child region covering the rectangle.
using PaneContent = std::function<void(const kavri::Rect& pane)>;

// What the page places but does not draw itself.
struct WorkspacePanes {
    PaneContent inspector;
    PaneContent canvas;
    PaneContent lanes;
    CompanionInsert companion;
};

inline constexpr float kInspectorMin = 292.0f;
inline constexpr float kStageMin = 440.0f;
inline constexpr float kLaneMin = 132.0f;
inline constexpr float kLaneMax = 200.0f;
inline constexpr float kCanvasMin = 210.0f;
inline constexpr double kNoClipSeconds = 8.0;

// The transport bar's snapshot of the pass: play state, take, the output's
// failure (Play retries while a take is held; the reason is the disabled
// controls' hover text), the recording's time and level, the output levels.
kavri_pitch::TransportSnapshot transport_snapshot(const ViewContext& view);

// min(clamp(0.48 x available, 320, 620), max(stored, 292)).
float inspector_split_size(float available_width, float stored_width);

// The duration the stage works in: max(clip duration, floor) seconds, 8 without a clip.
double workspace_duration(const ViewContext& view, double floor);

// The scroll start that brings the playhead back to 18 % of the window
// when it is outside the window or in its last 12 %; none when it is in view.
std::optional<double> follow_playhead_scroll(double window_start, double window_span, double duration, double position);

// An overview's levels: its finest level, or 64 empty bins without data.
struct OverviewLevels {
    std::vector<float> peaks;
    std::vector<float> rms;
};
OverviewLevels overview_levels(const engine::WaveformOverview* overview);
// The loop band as fractions of `duration`; none without a loop region.
std::optional<std::pair<float, float>> overview_loop_band(const ViewContext& view, double duration);
// The canvas's visible window over the overview widget `widget`; none up to time zoom 1.02.
std::optional<kavri::Rect> overview_window_box(const kavri_pitch::CanvasViewport& viewport, double duration,
                                               const kavri::Rect& widget);

void show_workspace_page(const ViewContext& view, ViewState& state, AppActionList& actions,
                         const WorkspacePanes& panes);

// The two split panes of the page, "pitch-main-split" and "pitch-stage-lane-split".
void show_page_split(const kavri::SplitPaneSpec& spec, float& size, const PaneContent& primary,
                     const PaneContent& secondary);
void show_stage_split(const kavri::SplitPaneSpec& spec, float& size, const PaneContent& primary,
                      const PaneContent& secondary);
// A child region for `pane` (within the parent window) running `content`.
void show_pane_child(std::string_view id, const kavri::Rect& pane, const PaneContent& content);

void show_stage_lane_split(const ViewContext& view, ViewState& state, AppActionList& actions,
                           const WorkspacePanes& panes);

// The overview label's colour: the weak text as it shows on the strip's
// fill, pushed to 7:1 against it (its 10-point strokes then reach 4.5:1); opaque.
kavri::Color overview_label_colour(const kavri::ThemePalette& palette);

void show_overview_strip(const ViewContext& view, ViewState& state, AppActionList& actions);
// The waveform "pitch-overview-wave": levels (64 empty bins without data),
// playhead, loop band, the canvas's visible window above zoom 1.02; a seek
// queues TransportSeek.
void show_overview_waveform(const ViewContext& view, ViewState& state, AppActionList& actions);

// "· " and the project's name, " •" appended while unsaved; none without a project.
std::optional<std::string> project_label(const ViewContext& view);

// The title bar's row: the application mark (a click sets `mark_clicked`),
// "Melvane", the project label elided to 172 px with " •" while unsaved, and
// `menu_bar` in the width left, 55 px kept for the window controls.
void show_title_bar_content(const ViewContext& view, bool& mark_clicked, const std::function<void()>& menu_bar);

}  // namespace app::views
