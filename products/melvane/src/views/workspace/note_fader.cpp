#include "app/views/workspace/note_fader.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "kavri/accessibility.hpp"
#include "kavri/color.hpp"
#include "kavri/contrast.hpp"
#include "kavri/font_definitions.hpp"
#include "kavri/icons.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"
#include "kavri/tooltip.hpp"

namespace app::views {

namespace {

constexpr float kMinWidth = 200.0f;
constexpr float kHeaderHeight = 18.0f;
constexpr float kTrackHeight = 16.0f;
constexpr float kTrackInset = 6.0f;
constexpr float kMinTrackWidth = 12.0f;
constexpr float kFineFactor = 0.25f;  // a Shift drag moves a quarter as far
constexpr float kChangeThreshold = 0.0001f;
constexpr float kLabelSize = 11.5f;
constexpr float kBadgeSize = 9.5f;
constexpr float kResetSize = 14.0f;
constexpr std::uint8_t kResetIcon = 77;  // undo

kavri::Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return kavri::color_from_unmultiplied(r, g, b, 255); }

void stroke_circle(const kavri::Painter& painter, kavri::Point centre, float radius, float width, kavri::Color c) {
    painter.draw_list().AddCircle({centre.x, centre.y}, radius, kavri::to_imgui_color(c), 24, width);
}

// Header: dot or badge beside the label, the reset control, the value text
// right-aligned. Returns whether the reset control was clicked.
bool show_header(kavri::KitContext& ui, const NoteFaderSpec& spec, const kavri::ThemePalette& palette, float width) {
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const kavri::TextFont label_font{kavri::FontFamily::Proportional, kLabelSize};
    const kavri::LaidOutText label = kavri::layout_plain_text(painter, spec.label, label_font);
    const kavri::LaidOutText value = kavri::layout_plain_text(painter, spec.value_text, label_font);
    const float text_y = at.y + (kHeaderHeight - label.height) * 0.5f;
    float x = at.x;
    if (spec.overridden) {
        painter.fill_circle({x + 3.0f, at.y + kHeaderHeight * 0.5f}, 2.8f, palette.accent);
        x += 9.0f;
    }
    kavri::paint_text_galley(painter, x, text_y, label, palette.text);
    x += label.width;
    if (!spec.overridden) show_fader_badge_text(painter, x + 5.0f, at.y + 2.0f, spec.inherit_text, palette);
    const float value_x = at.x + width - value.width;
    kavri::paint_text_galley(painter, value_x, text_y, value, palette.weak_text);

    bool reset = false;
    if (spec.overridden) {
        const kavri::Rect box{value_x - 4.0f - kResetSize, at.y + 2.0f, value_x - 4.0f, at.y + 2.0f + kResetSize};
        const kavri::detail::Interaction hit = kavri::detail::interact_at(
            ui, kavri::detail::widget_ids(spec.id + "-reset"), box, kavri::ButtonSense::Click);
        reset = hit.response.clicked;
        ui.report_access_node({hit.response.id, kavri::AccessRole::Button, spec.reset_text, {}, false,
                               hit.response.enabled, box});
        const kavri::Color colour = hit.response.hovered ? palette.text : palette.weak_text;
        kavri::draw_icon(kResetIcon, painter, box, colour);
        if (hit.response.hovered) kavri::show_tooltip_text(spec.reset_text);
    }
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy({width, kHeaderHeight});
    return reset;
}

struct TrackState {
    bool hovered = false;
    bool dragged = false;
};

void paint_track(const kavri::Painter& painter, const NoteFaderSpec& spec, const kavri::ThemePalette& palette,
                 const kavri::Rect& row, float track_start, float track_end, float value, TrackState state) {
    const float cy = (row.top + row.bottom) * 0.5f;
    const float span = std::max(spec.max - spec.min, 0.00001f);
    const auto x_of = [&](float v) {
        return track_start + std::clamp((v - spec.min) / span, 0.0f, 1.0f) * (track_end - track_start);
    };
    const bool lit = state.hovered || state.dragged;
    const FaderColours c = note_fader_colours(palette, spec.overridden, lit);
    const kavri::Rect groove{track_start, cy - 2.5f, track_end, cy + 2.5f};
    painter.fill_rect(groove, kavri::CornerRadius::same(3), c.groove);
    painter.stroke_rect(groove, kavri::CornerRadius::same(3), kavri::Stroke{1.0f, c.groove_line},
                        kavri::StrokeSide::Inside);

    float fill_from = track_start;
    if (spec.zero_mark) {
        fill_from = x_of(0.0f);
        painter.line({fill_from, cy - 5.0f}, {fill_from, cy + 5.0f},
                     kavri::Stroke{1.0f, kavri::scale_channels(palette.edge, 0.55f)});
    }
    const float handle_x = x_of(value);
    if (std::abs(handle_x - fill_from) > 0.75f) {
        const kavri::Rect part{std::min(fill_from, handle_x), cy - 2.5f, std::max(fill_from, handle_x), cy + 2.5f};
        painter.fill_rect(part, kavri::CornerRadius::same(3), c.value);
    }
    const float radius = state.dragged ? 6.0f : (state.hovered ? 5.5f : 4.8f);
    painter.fill_circle({handle_x, cy}, radius, c.thumb);
    stroke_circle(painter, {handle_x, cy}, radius, 1.5f, c.thumb_line);
    if (spec.overridden) painter.fill_circle({handle_x, cy}, 1.8f, palette.accent);
}

}  // namespace

FaderColours note_fader_colours(const kavri::ThemePalette& palette, bool overridden, bool lit) {
    using kavri::ensure_contrast;
    using kavri::kControlContrast;
    FaderColours c;
    c.groove = palette.dark ? rgb(13, 16, 22) : rgb(225, 230, 238);
    const kavri::Color line = kavri::scale_channels(palette.edge, lit ? 1.35f : 0.85f);
    c.groove_line = ensure_contrast(line, palette.surface, kControlContrast);
    const kavri::Color value = overridden ? palette.accent : (palette.dark ? rgb(96, 112, 134) : rgb(138, 152, 174));
    c.value = ensure_contrast(value, c.groove, kControlContrast);
    c.thumb = palette.dark ? rgb(236, 240, 248) : rgb(255, 255, 255);
    // The thumb's ring stands out from the panel and from the groove it sits on.
    c.thumb_line = ensure_contrast(ensure_contrast(lit ? c.value : line, palette.surface, kControlContrast), c.groove,
                                   kControlContrast);
    return c;
}

NoteFaderSpec note_fader_spec(std::string_view label, std::string_view id, std::string value_text, float min,
                              float max, bool zero_mark, bool overridden, const kavri::TextCatalog& catalog) {
    NoteFaderSpec spec;
    spec.value_text = std::move(value_text);
    spec.id = std::string(id);
    spec.label = std::string(label);
    spec.min = min;
    spec.max = max;
    spec.zero_mark = zero_mark;
    spec.overridden = overridden;
    spec.inherit_text = std::string(kavri::translate_text(catalog, "note.inherit_global"));
    spec.reset_text = std::string(kavri::translate_text(catalog, "note.reset_inherit"));
    return spec;
}

float show_fader_badge_text(const kavri::Painter& painter, float x, float y, std::string_view text,
                            const kavri::ThemePalette& palette) {
    const kavri::LaidOutText laid =
        kavri::layout_plain_text(painter, text, {kavri::FontFamily::Proportional, kBadgeSize});
    const float width = laid.width + 8.0f;
    const kavri::Rect badge{x, y, x + width, y + kHeaderHeight - 4.0f};
    painter.fill_rect(badge, kavri::CornerRadius::same(4), palette.surface);
    kavri::paint_text_galley(painter, x + 4.0f, y + (badge.height() - laid.height) * 0.5f, laid, palette.weak_text);
    return width;
}

FaderResult show_note_fader(kavri::KitContext& ui, const NoteFaderSpec& spec, float& value) {
    FaderResult result;
    const kavri::ThemePalette palette = kavri::resolve_context_theme(ui);
    const float width = std::max(ImGui::GetContentRegionAvail().x, kMinWidth);
    ImGui::PushID(spec.id.c_str());
    result.reset_clicked = show_header(ui, spec, palette, width);

    const kavri::detail::Interaction track =
        kavri::detail::interact(ui, kavri::detail::widget_ids("track"), width, kTrackHeight, kavri::ButtonSense::Click);
    const kavri::Rect row = track.response.rect;
    const float track_start = row.left + kTrackInset;
    const float track_end = std::max(row.right - kTrackInset, track_start + kMinTrackWidth);
    const float track_width = track_end - track_start;
    const float span = std::max(spec.max - spec.min, 0.00001f);

    // A press that moved past the drag threshold is a drag; its release ends it.
    const ImGuiIO& io = ImGui::GetIO();
    const bool moved = io.MouseDragMaxDistanceSqr[0] >= io.MouseDragThreshold * io.MouseDragThreshold;
    const bool drag = track.response.held && moved;
    result.drag_stopped = ImGui::IsItemDeactivated() && moved;
    const bool click = track.response.clicked && !moved;

    float next = value;
    if ((drag || result.drag_stopped) && io.KeyShift) {
        next = value + io.MouseDelta.x / track_width * span * kFineFactor;
    } else if ((drag || result.drag_stopped || click) && track.response.pointer) {
        next = spec.min + std::clamp((track.response.pointer->x - track_start) / track_width, 0.0f, 1.0f) * span;
    }
    next = std::clamp(next, spec.min, spec.max);
    if (std::isfinite(next) && std::abs(next - value) > kChangeThreshold) {
        value = next;
        result.changed = true;
        result.dragging = drag || result.drag_stopped;
    }
    ui.report_access_node({track.response.id, kavri::AccessRole::Slider, spec.label, spec.value_text, spec.overridden,
                           track.response.enabled, row});
    if (track.visible) {
        paint_track(kavri::Painter::for_current_window(), spec, palette, row, track_start, track_end, value,
                    {track.response.hovered, drag});
    }
    ImGui::PopID();
    return result;
}

}  // namespace app::views
