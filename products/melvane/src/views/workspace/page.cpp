// The workspace page. Sections: the page and its splits;
// the stage; the overview strip; the title bar content.

#include "views/workspace/page.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/i18n/app_texts.hpp"
#include "engine/correction/clip_correction.hpp"
#include "engine/import/waveform.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/contrast.hpp"
#include "kavri/theme.hpp"
#include "kavri_pitch/app_mark.hpp"
#include "kavri_pitch/transport_bar.hpp"
#include "kavri_studio/waveform_preview.hpp"
#include "views/workspace/inset_frame.hpp"
#include "views/workspace/stage_tools.hpp"
#include "views/workspace/toolbar_band.hpp"

namespace app::views {

namespace {

constexpr float kOverviewHeight = 42.0f;
// Used for the waveform's left inset and again by overview_window_box. The window box only lines
// up with the waveform while both use the same value.
constexpr float kOverviewLabelColumn = 64.0f;
constexpr kavri_studio::WaveformStyle kOverviewStyle = kavri_studio::WaveformStyle::Bars;
constexpr float kOverviewRightKeep = 27.0f;
// Number of zero peaks that stand in when there is no waveform.
constexpr std::size_t kEmptyBins = 64;
constexpr float kTitleRowHeight = 26.0f;
// Width left free at the right end of the title row.
constexpr float kWindowControlsWidth = 55.0f;
constexpr float kProjectLabelWidth = 172.0f;

// Dereferences the current kit context without a test, so it may only be called while one is set.
kavri::ThemePalette current_palette() { return kavri::resolve_ui_theme(*kavri::current_kit_context()); }

}  // namespace

// Copies the view into a value for the transport bar. Without a clip it is disabled, has no hint
// or retry and a duration of 0, unlike workspace_duration, which then gives kNoClipSeconds.
kavri_pitch::TransportSnapshot transport_snapshot(const ViewContext& view) {
    kavri_pitch::TransportSnapshot snapshot;
    snapshot.playing = view.playing;
    snapshot.loop_on = view.loop_enabled;
    snapshot.monitoring_original = view.unedited_selected;
    snapshot.enabled = view.clip != nullptr && view.audio_loaded;
    snapshot.retry_play = view.clip != nullptr && view.audio_retry;
    if (view.clip != nullptr) snapshot.disabled_hint = view.audio_error;
    // The recording part is set only while recording; its presence is what marks the state.
    if (view.recording) snapshot.recording = kavri_pitch::TransportRecording{view.recording_seconds, view.input_level};
    snapshot.playhead = view.play_position;
    snapshot.duration = view.clip ? view.clip->duration_seconds : 0.0;
    snapshot.output_left = view.output_left;
    snapshot.output_right = view.output_right;
    return snapshot;
}

// ---- the page and its splits --------------------------------------------------------

float inspector_split_size(float available_width, float stored_width) {
    // The cap follows the window: 1000 px allow 480, while 400 px would give 192 and are raised to
    // 320.
    const float a = std::clamp(0.48f * available_width, 320.0f, 620.0f);
    // std::max would return a NaN given as its first argument, so an unset width is replaced by
    // the minimum first.
    const float b = std::max(std::isnan(stored_width) ? kInspectorMin : stored_width, kInspectorMin);
    return std::min(a, b);
}

// The floor keeps very short or empty clips from giving a duration near zero, by which the
// overview helpers divide. The stage passes 0.5 and the overview 0.25.
double workspace_duration(const ViewContext& view, double floor) {
    return view.clip ? std::max(view.clip->duration_seconds, floor) : kNoClipSeconds;
}

std::optional<double> follow_playhead_scroll(double window_start, double window_span, double duration,
                                             double position) {
    // Scrolls once the playhead leaves the first 88 % of the window, and puts it 18 % in. With a
    // 10 s window from 0, a position of 9 moves the start to 7.2, or to 5 if the clip lasts 15 s.
    // The finite test is needed because a NaN position also fails the range check.
    if (!(position >= window_start && position <= window_start + window_span - 0.12 * window_span) &&
        std::isfinite(position))
        return std::min(std::max(duration - window_span, 0.0), std::max(position - 0.18 * window_span, 0.0));
    // No value means the scroll position stays as it is.
    return std::nullopt;
}

void show_page_split(const kavri::SplitPaneSpec& spec, float& size, const PaneContent& primary,
                     const PaneContent& secondary) {
    kavri::show_split_pane(spec, size, primary, secondary);
}

void show_stage_split(const kavri::SplitPaneSpec& spec, float& size, const PaneContent& primary,
                      const PaneContent& secondary) {
    kavri::show_split_pane(spec, size, primary, secondary);
}

// Runs `content` in a child window covering the part of the pane that lies inside the current
// window. The content gets that clipped rectangle, not the full pane.
void show_pane_child(std::string_view id, const kavri::Rect& pane, const PaneContent& content) {
    const ImVec2 clip_min = ImGui::GetWindowPos();
    const ImVec2 clip_max{clip_min.x + ImGui::GetWindowWidth(), clip_min.y + ImGui::GetWindowHeight()};
    const kavri::Rect shown{std::max(pane.left, clip_min.x), std::max(pane.top, clip_min.y),
                            std::min(pane.right, clip_max.x), std::min(pane.bottom, clip_max.y)};
    // Written as a negated test so that a NaN size is turned away along with an empty one.
    if (!(shown.width() > 0.0f && shown.height() > 0.0f)) return;
    ImGui::SetCursorScreenPos({shown.left, shown.top});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    // A string_view need not end in a zero, which BeginChild requires of its name.
    const std::string name(id);
    ImGui::BeginChild(name.c_str(), {shown.width(), shown.height()}, false, ImGuiWindowFlags_NoBackground);
    // BeginChild has taken the padding by now; popping it here keeps the zero padding away from
    // windows opened by the content.
    ImGui::PopStyleVar();
    if (content) content(shown);
    // ImGui wants EndChild after each BeginChild, whatever that returned, so it stands outside the
    // test for content.
    ImGui::EndChild();
}

// Stacks the catalog row, a divider and the main split, with the inspector on the right and the
// stage in the rest. Pane widths pass through `state`, so they last from frame to frame.
void show_workspace_page(const ViewContext& view, ViewState& state, AppActionList& actions,
                         const WorkspacePanes& panes) {
    const kavri::ThemePalette palette = current_palette();
    // Without vertical spacing the rows and dividers meet with no gap. The matching pop is at the
    // end of the function.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    show_catalog_row_frame(view, state, panes.companion, actions);
    show_divider_line(palette.edge);

    const float available = ImGui::GetContentRegionAvail().x;
    float size = inspector_split_size(available, state.inspector_width);
    kavri::SplitPaneSpec spec = kavri::split_pane_spec("pitch-main-split", kavri::SplitPlacement::FirstRight);
    // The minimum sizes follow the order of the panes: the first one, on the right, is the
    // inspector.
    spec = kavri::split_pane_min_sizes(kavri::split_pane_default_size(spec, size), kInspectorMin, kStageMin);
    show_page_split(spec, size, panes.inspector,
                    [&](const kavri::Rect&) { show_stage_lane_split(view, state, actions, panes); });
    // The split may change `size` through its reference. What comes back, with the window's cap
    // applied, is the stored width for the next frame.
    state.inspector_width = size;
    ImGui::PopStyleVar();
}

// ---- the stage ----------------------------------------------------------------------

void show_stage_lane_split(const ViewContext& view, ViewState& state, AppActionList& actions,
                           const WorkspacePanes& panes) {
    const kavri::ThemePalette palette = current_palette();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    if (state.waveform_overview_shown) {
        show_overview_strip(view, state, actions);
        show_divider_line(palette.edge);
    }
    // The same duration serves the scroll step and the tools strip, so both work on one time
    // scale.
    const double d = workspace_duration(view, 0.5);
    // Done before the tools strip and the canvas are drawn, so both see the new scroll position in
    // this frame.
    if (view.playing && state.follow_playhead) {
        const kavri_pitch::TimeWindow window = kavri_pitch::visible_time_window(state.canvas_viewport, d);
        if (const auto scroll = follow_playhead_scroll(window.start, window.span, d, view.play_position))
            state.canvas_viewport.scroll_start = *scroll;
    }
    show_stage_tools_strip(view, d, state, actions);
    show_divider_line(palette.edge);

    if (state.lane_panel_shown) {
        // std::clamp hands a NaN through, so an unset height is replaced by the minimum first.
        float h =
            std::clamp(std::isnan(state.lane_panel_height) ? kLaneMin : state.lane_panel_height, kLaneMin, kLaneMax);
        kavri::SplitPaneSpec spec =
            kavri::split_pane_spec("pitch-stage-lane-split", kavri::SplitPlacement::FirstBottom);
        // The lanes are the first pane, placed at the bottom, so their minimum comes before the
        // canvas's.
        spec = kavri::split_pane_min_sizes(kavri::split_pane_default_size(spec, h), kLaneMin, kCanvasMin);
        show_stage_split(spec, h, panes.lanes, panes.canvas);
        // Written only while the panel is shown, so its height survives hiding it.
        state.lane_panel_height = h;
    } else {
        // Without lanes there is no split, and the canvas gets a child window over all the space
        // that is left.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const ImVec2 room = ImGui::GetContentRegionAvail();
        show_pane_child("pitch-stage-canvas", {at.x, at.y, at.x + room.x, at.y + room.y}, panes.canvas);
    }
    ImGui::PopStyleVar();
}

// ---- the overview strip -------------------------------------------------------------

void show_overview_strip(const ViewContext& view, ViewState& state, AppActionList& actions) {
    show_inset_frame("pitch-overview-strip", {0.0f, 0.0f, 4.0f, 4.0f}, kOverviewHeight, std::nullopt,
                     [&](const kavri::Rect&) { show_overview_waveform(view, state, actions); });
}

// Splits the overview's first level into parallel lists of peaks and rms values. A null or empty
// overview gives a flat line of zero peaks and leaves rms empty.
OverviewLevels overview_levels(const engine::WaveformOverview* overview) {
    OverviewLevels levels;
    if (overview && !overview->levels.empty()) {
        for (const pcm::WaveformLevel& level : overview->levels.front()) {
            levels.peaks.push_back(level.peak);
            levels.rms.push_back(level.rms);
        }
    }
    if (levels.peaks.empty()) levels.peaks.assign(kEmptyBins, 0.0f);
    return levels;
}

std::optional<std::pair<float, float>> overview_loop_band(const ViewContext& view, double duration) {
    if (!view.loop_region) return std::nullopt;
    const double g = std::clamp(view.loop_region->first / duration, 0.0, 1.0);
    // The end is never put before the start, so a reversed region shrinks to an empty band.
    const double e = std::min(std::max(g, view.loop_region->second / duration), 1.0);
    return std::pair{static_cast<float>(g), static_cast<float>(e)};
}

std::optional<kavri::Rect> overview_window_box(const kavri_pitch::CanvasViewport& viewport, double duration,
                                               const kavri::Rect& widget) {
    // When nearly all of the clip is visible the box would only frame the whole strip, so there is
    // none. A NaN zoom gives none either.
    if (!(viewport.time_zoom > 1.02)) return std::nullopt;
    const float left = widget.left + kOverviewLabelColumn;
    // A 491 px widget starting at 0 leaves 491 - 27 - 64 = 400 px of track. A window from 2.5 s to
    // 5 s of 10 s then spans x 164 to 264.
    const float track = std::max(widget.right - kOverviewRightKeep - left, 8.0f);
    const kavri_pitch::TimeWindow window = kavri_pitch::visible_time_window(viewport, duration);
    const auto at = [&](double seconds) {
        return left + track * static_cast<float>(std::clamp(seconds / duration, 0.0, 1.0));
    };
    const float x0 = at(window.start);
    // At high zoom the window may be narrower than a pixel; the box stays at least 6 px wide so it
    // can still be seen.
    const float x1 = std::max(at(window.start + window.span), x0 + 6.0f);
    return kavri::Rect{x0, widget.top + 2.0f, x1, widget.bottom - 2.0f};
}

kavri::Color overview_label_colour(const kavri::ThemePalette& palette) {
    // The weak text may be translucent: measured as it shows on the strip. The
    // 10-point strokes show lighter than their colour: it reads at 7:1 for
    // them to reach 4.5:1.
    const kavri::Color strip = kavri_studio::waveform_preview_well(kOverviewStyle, palette);
    return kavri::ensure_contrast(kavri::blend_over(palette.weak_text, strip), strip, 7.0f);
}

// Draws the waveform with playhead and loop, then the label and the window box on top. Playhead,
// loop, box and seek share one duration, so a click lands at the time shown under it.
void show_overview_waveform(const ViewContext& view, ViewState& state, AppActionList& actions) {
    const double d = workspace_duration(view, 0.25);
    const OverviewLevels levels = overview_levels(view.take_overview);
    kavri_studio::WaveformPreview preview{
        .id_salt = "pitch-overview-wave", .peaks = levels.peaks, .rms = levels.rms, .label = "Waveform preview"};
    preview.style = kOverviewStyle;
    preview.inset_left = kOverviewLabelColumn;
    preview.inset_right = kOverviewRightKeep;
    preview = kavri_studio::waveform_preview_with_height(preview, kOverviewHeight);
    // The helper returns a new preview, so its result has to be assigned back.
    preview = kavri_studio::waveform_preview_with_fraction(
        preview, static_cast<float>(std::clamp(view.play_position / d, 0.0, 1.0)));
    if (const auto band = overview_loop_band(view, d))
        preview = kavri_studio::waveform_preview_with_range(preview, *band);
    const kavri_studio::WaveformPreviewOutput out = kavri_studio::show_waveform_preview(preview);

    const kavri::ThemePalette palette = current_palette();
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const std::string_view label = kavri::translate_text(app_text_catalog(state.ui_language), "view.waveform");
    // The label on one line when it fits the column, else its words on two.
    const kavri::TextFont font{kavri::FontFamily::Proportional, 10.0f};
    // The label starts 6 px in, so 54 px of width leave 4 px free before the waveform.
    const float column = kOverviewLabelColumn - 10.0f;
    std::vector<kavri::LaidOutText> lines;
    const std::size_t space = label.find(' ');
    // A single word that is too wide cannot be split, so it stays on one line and is cut by the
    // elision.
    if (kavri::measure_text_width(painter, label, font) <= column || space == std::string_view::npos) {
        lines.push_back(kavri::layout_elided_text(painter, label, font, column).text);
    } else {
        lines.push_back(kavri::layout_elided_text(painter, label.substr(0, space), font, column).text);
        // Only the first space splits: further words stay together on the second line.
        lines.push_back(kavri::layout_elided_text(painter, label.substr(space + 1), font, column).text);
    }
    float height = 0.0f;
    for (const kavri::LaidOutText& line : lines) height += line.height;
    // Centres the lines as one block in the strip's height.
    float y = out.response.rect.top + (out.response.rect.height() - height) / 2.0f;
    for (const kavri::LaidOutText& line : lines) {
        kavri::paint_text_galley(painter, out.response.rect.left + 6.0f, y, line, overview_label_colour(palette));
        y += line.height;
    }
    if (const auto box = overview_window_box(state.canvas_viewport, d, out.response.rect)) {
        painter.fill_rect(*box, kavri::CornerRadius::same(3), kavri::scale_channels(palette.accent, 0.14f));
        painter.stroke_rect(*box, kavri::CornerRadius::same(3),
                            kavri::Stroke{1.3f, kavri::scale_channels(palette.accent, 0.85f)},
                            kavri::StrokeSide::Inside);
    }
    // The preview reports a fraction of the width: 0.25 of an 8 s clip seeks to 2 s.
    if (out.seek) actions.push_back(action::TransportSeek{static_cast<double>(*out.seek) * d});
}

// ---- the title bar content ----------------------------------------------------------

std::optional<std::string> project_label(const ViewContext& view) {
    if (!view.project) return std::nullopt;
    // A project named "Take" with unsaved changes reads "· Take •".
    return "\xC2\xB7 " + view.project->name + (view.dirty ? " \xE2\x80\xA2" : "");
}

// Places the app mark, the title, the project label and the menu from left to right at positions
// of its own, then reserves the row as one item.
void show_title_bar_content(const ViewContext& view, bool& mark_clicked, const std::function<void()>& menu_bar) {
    const kavri::ThemePalette palette = current_palette();
    const kavri::Painter painter = kavri::Painter::for_current_window();
    // Leaves out the window controls and one item spacing; in a very narrow window it stops at 0.
    const float width =
        std::max(ImGui::GetContentRegionAvail().x - kWindowControlsWidth - ImGui::GetStyle().ItemSpacing.x, 0.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float mark_size = 18.0f;
    const float mark_top = at.y + (kTitleRowHeight - mark_size) / 2.0f;
    ImGui::SetCursorScreenPos({at.x, mark_top});
    // Only ever set to true here, so the caller has to clear the flag.
    if (ImGui::InvisibleButton("melvane-app-mark", {mark_size, mark_size})) mark_clicked = true;
    kavri_pitch::paint_app_mark(painter, {at.x, mark_top, at.x + mark_size, mark_top + mark_size}, palette);

    float x = at.x + mark_size + 8.0f;
    const kavri::LaidOutText title = kavri::layout_plain_text(painter, "Melvane", {kavri::FontFamily::Emphasis, 13.0f});
    const float y = at.y + (kTitleRowHeight - title.height) * 0.5f;
    kavri::paint_text_galley(painter, x, y, title, palette.text);
    x += title.width + 8.0f;
    if (const std::optional<std::string> label = project_label(view)) {
        const kavri::ElidedText project =
            kavri::layout_elided_text(painter, *label, {kavri::FontFamily::Proportional, 12.0f}, kProjectLabelWidth);
        kavri::paint_text_galley(painter, x, y + 1.0f, project.text, palette.weak_text);
        x += project.text.width + 12.0f;
    }
    const float menu_width = at.x + width - x;
    // ImGui reads a child size of zero or less as "fill the rest", so without room the menu is
    // skipped instead of spreading under the window controls.
    if (menu_bar && menu_width > 0.0f) {
        ImGui::SetCursorScreenPos({x, at.y});
        ImGui::BeginChild("melvane-title-menu", {menu_width, kTitleRowHeight}, false,
                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
        menu_bar();
        ImGui::EndChild();
    }
    // The pieces moved the cursor about; going back and reserving the full row makes the layout
    // continue from a fixed size, whatever was drawn.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy({width, kTitleRowHeight});
}

}  // namespace app::views
