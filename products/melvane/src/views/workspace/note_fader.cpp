/*
 * Draws one labelled horizontal fader and turns mouse input on it into a new value. A spec bundles
 * texts, range and flags; show_note_fader lays out the header, then the track, reads the pointer,
 * updates the caller's value and reports change, drag and reset as flags. The track is painted
 * after the update, so the thumb shows the new value, while the value text in the header was made
 * by the caller beforehand. No state is kept here between frames: drag state comes from ImGui and
 * the value from the caller.
 */
#include "app/views/workspace/note_fader.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "kavri/accessibility.hpp"
#include "kavri/color.hpp"
#include "kavri/components/row_captions.hpp"
#include "kavri/contrast.hpp"
#include "kavri/font_definitions.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"

namespace app::views {

namespace {

// A narrower panel does not shrink the fader below this; it then reaches past the space left.
constexpr float kMinWidth = 200.0f;
constexpr float kHeaderHeight = 18.0f;
constexpr float kTrackHeight = 16.0f;
constexpr float kTrackInset = 6.0f;
// Keeps the track width above zero, because pointer positions are divided by it.
constexpr float kMinTrackWidth = 12.0f;
constexpr float kFineFactor = 0.25f;  // a Shift drag moves a quarter as far
// In the fader's own units. On a 240 px track spanning 24 units one pixel is 0.1, so only rounding
// noise falls below it.
constexpr float kChangeThreshold = 0.0001f;
constexpr float kLabelSize = 11.5f;
constexpr float kBadgeSize = 9.5f;
constexpr std::uint8_t kResetIcon = 77;  // undo

kavri::Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return kavri::color_from_unmultiplied(r, g, b, 255); }

void stroke_circle(const kavri::Painter& painter, kavri::Point centre, float radius, float width, kavri::Color c) {
    painter.draw_list().AddCircle({centre.x, centre.y}, radius, kavri::to_imgui_color(c), 24, width);
}

// Header: the overridden dot before the label, or the inherited badge after
// it; the value text at the row's end with the reset control before it.
// Returns whether the reset control was clicked.
bool show_header(kavri::KitContext& ui, const NoteFaderSpec& spec, const kavri::ThemePalette& palette) {
    const kavri::InspectorRowHeader header{.id = spec.id,
                                           .caption = spec.label,
                                           .mode = static_cast<std::uint8_t>(spec.overridden ? 1 : 0),
                                           .first_caption = palette.text,
                                           .second_caption = palette.text,
                                           .dot = palette.accent,
                                           .height = kHeaderHeight};
    const kavri::ControlCaption value{.caption = spec.value_text,
                                      .changed = spec.overridden,
                                      .reset_hint = spec.reset_text,
                                      .caption_color = palette.weak_text,
                                      .reset_color = palette.weak_text,
                                      .hover_fill = palette.text,
                                      .highlight = palette.text,
                                      .reset_icon = kResetIcon};
    // Handed over by reference and returned as the click flag, so it has to start out false.
    bool reset = false;
    kavri::show_inspector_row_header(
        ui, header, palette, [&] { show_fader_badge_text(spec.inherit_text, palette); }, value, reset);
    return reset;
}

// Pointer state for one frame. When both flags are set, dragged decides the thumb's size.
struct TrackState {
    bool hovered = false;
    bool dragged = false;
};

// Paints from bottom to top: groove, zero mark, value part, thumb, ring, accent dot. Later shapes
// cover earlier ones, so the order matters.
void paint_track(const kavri::Painter& painter, const NoteFaderSpec& spec, const kavri::ThemePalette& palette,
                 const kavri::Rect& row, float track_start, float track_end, float value, TrackState state) {
    const float cy = (row.top + row.bottom) * 0.5f;
    // The floor avoids dividing by zero when min equals max. show_note_fader uses the same floor,
    // which keeps the thumb under the pointer.
    const float span = std::max(spec.max - spec.min, 0.00001f);
    // Maps a value to its x on the track; values outside the range land on the nearer end. For -24
    // to 12, the value 0 lies at 24/36, two thirds along.
    const auto x_of = [&](float v) {
        return track_start + std::clamp((v - spec.min) / span, 0.0f, 1.0f) * (track_end - track_start);
    };
    const bool lit = state.hovered || state.dragged;
    const FaderColours c = note_fader_colours(palette, spec.overridden, lit);
    const kavri::Rect groove{track_start, cy - 2.5f, track_end, cy + 2.5f};
    painter.fill_rect(groove, kavri::CornerRadius::same(3), c.groove);
    painter.stroke_rect(groove, kavri::CornerRadius::same(3), kavri::Stroke{1.0f, c.groove_line},
                        kavri::StrokeSide::Inside);

    // The value part starts at the left end, or at zero for a fader with a zero mark. With -24 to
    // 12 and a value of -6 it covers the track from 0.5 to 0.667.
    float fill_from = track_start;
    if (spec.zero_mark) {
        fill_from = x_of(0.0f);
        painter.line({fill_from, cy - 5.0f}, {fill_from, cy + 5.0f},
                     kavri::Stroke{1.0f, kavri::scale_channels(palette.edge, 0.55f)});
    }
    const float handle_x = x_of(value);
    // At or next to the starting point the part would be a sliver under the thumb, so it is left
    // out.
    if (std::abs(handle_x - fill_from) > 0.75f) {
        // The thumb may stand left of zero, so the edges are sorted to keep the rectangle's left
        // below its right.
        const kavri::Rect part{std::min(fill_from, handle_x), cy - 2.5f, std::max(fill_from, handle_x), cy + 2.5f};
        painter.fill_rect(part, kavri::CornerRadius::same(3), c.value);
    }
    const float radius = state.dragged ? 6.0f : (state.hovered ? 5.5f : 4.8f);
    painter.fill_circle({handle_x, cy}, radius, c.thumb);
    stroke_circle(painter, {handle_x, cy}, radius, 1.5f, c.thumb_line);
    if (spec.overridden) painter.fill_circle({handle_x, cy}, 1.8f, palette.accent);
}

}  // namespace

// The groove colour is settled first, since the value part and the thumb's ring are both measured
// against it.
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

// The min must not exceed max: show_note_fader passes both to std::clamp, which requires that
// order.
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

void show_fader_badge_text(std::string_view text, const kavri::ThemePalette& palette) {
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const kavri::LaidOutText laid =
        kavri::layout_plain_text(painter, text, {kavri::FontFamily::Proportional, kBadgeSize});
    // Taken before the Dummy, which reserves the space and moves the cursor on; the painting
    // itself takes up no layout space.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({laid.width, laid.height});
    kavri::paint_text_galley(painter, at.x, at.y, laid, palette.weak_text);
}

// Reads `value` and writes it back only when it sets `changed`. The caller has to hand in the
// updated value on the next frame for a Shift drag to add up.
FaderResult show_note_fader(kavri::KitContext& ui, const NoteFaderSpec& spec, float& value) {
    FaderResult result;
    const kavri::ThemePalette palette = kavri::resolve_context_theme(ui);
    const float width = std::max(ImGui::GetContentRegionAvail().x, kMinWidth);
    // Scopes the ImGui ids below to this fader. PopID at the end has to match it, so an early
    // return in between would unbalance the stack.
    ImGui::PushID(spec.id.c_str());
    result.reset_clicked = show_header(ui, spec, palette);

    const kavri::detail::Interaction track =
        kavri::detail::interact(ui, kavri::detail::widget_ids("track"), width, kTrackHeight, kavri::ButtonSense::Click);
    const kavri::Rect row = track.response.rect;
    const float track_start = row.left + kTrackInset;
    const float track_end = std::max(row.right - kTrackInset, track_start + kMinTrackWidth);
    const float track_width = track_end - track_start;
    const float span = std::max(spec.max - spec.min, 0.00001f);

    // A press that moved past the drag threshold is a drag; its release ends it.
    const ImGuiIO& io = ImGui::GetIO();
    // ImGui keeps the largest squared distance since the press, so a drag stays a drag when the
    // pointer returns to its start. At the default threshold of 6 px this compares with 36.
    const bool moved = io.MouseDragMaxDistanceSqr[0] >= io.MouseDragThreshold * io.MouseDragThreshold;
    const bool drag = track.response.held && moved;
    // Asks about the last submitted ImGui item, so no other item may come between the track's
    // interact call and this line.
    result.drag_stopped = ImGui::IsItemDeactivated() && moved;
    const bool click = track.response.clicked && !moved;

    float next = value;
    if ((drag || result.drag_stopped) && io.KeyShift) {
        // Relative: adds this frame's mouse movement to the value, so pressing Shift causes no
        // jump. With 4 px on a 240 px track spanning 24 units the step is 4 / 240 * 24 * 0.25 =
        // 0.1.
        next = value + io.MouseDelta.x / track_width * span * kFineFactor;
    } else if ((drag || result.drag_stopped || click) && track.response.pointer) {
        // Absolute: the value under the pointer. At 60 px of 240 with a range of -12 to 12 this
        // gives -12 + 0.25 * 24 = -6.
        next = spec.min + std::clamp((track.response.pointer->x - track_start) / track_width, 0.0f, 1.0f) * span;
    }
    // An incoming value outside the range is pulled in here too and then counts as a change, even
    // without input.
    next = std::clamp(next, spec.min, spec.max);
    // A NaN passes through std::clamp unchanged; the finite test keeps it from being written back.
    if (std::isfinite(next) && std::abs(next - value) > kChangeThreshold) {
        value = next;
        result.changed = true;
        // Still true on the release frame, so the last step of a drag counts as part of it.
        result.dragging = drag || result.drag_stopped;
    }
    ui.report_access_node({track.response.id, kavri::AccessRole::Slider, spec.label, spec.value_text, spec.overridden,
                           track.response.enabled, row});
    // Only the painting is skipped when the track is not visible; input and the accessibility node
    // are handled before.
    if (track.visible) {
        paint_track(kavri::Painter::for_current_window(), spec, palette, row, track_start, track_end, value,
                    {track.response.hovered, drag});
    }
    ImGui::PopID();
    return result;
}

}  // namespace app::views
