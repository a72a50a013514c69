/*
 * Draws a progress bar: an optional header row, the track, and on it either a sliding busy segment
 * or a fill from the left with a moving sheen. The header's text and the lit span are computed by
 * separate functions, and the body combines them. The track is laid out before anything on it is
 * painted, so an invisible bar still takes its space.
 */
#include "dialogs/stage/progress_bar_body.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "kavri/animation.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/percent_text.hpp"
#include "kavri/text_layout.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri::detail {

namespace {

std::uint8_t radius_byte(float r) { return static_cast<std::uint8_t>(std::clamp(std::round(r), 0.0f, 255.0f)); }

// Rounds to whole percent, so 0.426 gives 43. The negated test also sends NaN to 0, and huge
// values stop at the largest 32-bit number, because converting a float out of range is undefined.
std::uint32_t percent_of(float value) {
    const float p = std::round(value * 100.0f);
    if (!(p > 0.0f)) {
        return 0;
    }
    return p >= 4294967295.0f ? 4294967295u : static_cast<std::uint32_t>(p);
}

// All four channels carry the alpha, which is white in premultiplied form.
Color white(std::uint8_t a) { return {a, a, a, a}; }

void show_header_row(const Painter& painter, const ProgressBarSpec& spec, const std::string& right) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = std::max(ImGui::GetContentRegionAvail().x, 32.0f);
    ImGui::Dummy({w, 16.0f});
    const float cy = at.y + 8.0f;
    const LaidOutText value = layout_plain_text(painter, right, {FontFamily::Proportional, 11.5f});
    paint_text_galley(painter, at.x + w - value.width, cy - value.height / 2.0f, value, faded(spec.value_color));
    if (spec.label) {
        // The value is laid out first and the label is shortened to what remains. In a row of 200
        // with a value 30 wide, the label gets 162.
        const ElidedText label = layout_elided_text(painter, *spec.label, {FontFamily::Proportional, 12.0f},
                                                    std::max(w - value.width - 8.0f, 16.0f));
        paint_text_galley(painter, at.x, cy - label.text.height / 2.0f, label.text, faded(spec.label_color));
    }
}

}  // namespace

FillSpan progress_fill_span(bool busy, float value, float phase, bool moving) {
    if (busy) {
        // The segment is 0.3 wide and slides in and out: phase 0 gives an empty span at the left
        // end, 0.5 gives 0.35 to 0.65, and 1 an empty span at the right end.
        const float f = moving ? phase * 1.3f - 0.3f : 0.35f;
        return {std::max(f, 0.0f), std::min(f + 0.3f, 1.0f)};
    }
    // A value that isn't finite is drawn as no progress.
    return {0.0f, std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f};
}

std::string progress_value_text(const KitContext& context, const ProgressBarSpec& spec) {
    // A value text that is present but empty also wins, which hides the percentage.
    if (spec.value_text) {
        return std::string(*spec.value_text);
    }
    if (spec.show_percent && !spec.busy) {
        return format_percent(read_active_language(context), percent_of(spec.value));
    }
    return {};
}

KitResponse show_progress_bar_body(KitContext& context, const ProgressBarSpec& spec) {
    const Painter painter = Painter::for_current_window();
    // Sets the gap between header and track. It is popped before the first early return, so the
    // style stack stays balanced.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 5.0f});
    const std::string right = progress_value_text(context, spec);
    if (spec.label || !right.empty()) {
        show_header_row(painter, spec, right);
    }
    const float w = std::max(ImGui::GetContentRegionAvail().x, 32.0f);
    const float h = spec.track_height;
    const Interaction it = interact(context, {spec.id.imgui_id(), spec.id}, w, h, ButtonSense::Hover);
    ImGui::PopStyleVar();
    const KitResponse& r = it.response;
    if (!it.visible) {
        return r;
    }
    const Rect& track = r.rect;
    const std::uint8_t radius = radius_byte(h / 2.0f);
    painter.fill_rect(track, CornerRadius::same(radius),
                      faded(mix_color(spec.track_a, spec.track_b, spec.dark ? 0.42f : 0.48f)));

    const bool moving = r.enabled && !spec.reduced_motion;
    const float phase =
        spec.busy ? cycle_phase(1.2f, context, spec.id.with("busy"), spec.reduced_motion, r.enabled) : 0.0f;
    const FillSpan span = progress_fill_span(spec.busy, spec.value, phase, moving);
    float g = std::max(span.end - span.start, 0.0f) * w;
    // Tested before the minimum width below, so a bar at 0 shows no dot.
    if (g <= 0.5f) {
        return r;
    }
    if (!spec.busy) {
        // Keeps the fill at least as wide as the track is high, so its round ends fit: 1 percent
        // of 200 is 2 and becomes 6 on a track 6 high. A busy segment is left alone, as it has to
        // shrink to nothing at the ends.
        g = std::max(g, std::min(w, h));
    }
    const Rect fill{track.left + span.start * w, track.top, track.left + span.start * w + g, track.bottom};
    if (h >= 5.0f) {
        painter.fill_rect(fill.expanded(1.5f), CornerRadius::same(radius_byte(radius + 1.5f)),
                          faded(scale_channels(spec.fill, 0.18f)));
    }
    painter.fill_rect(fill, CornerRadius::same(radius), faded(spec.fill));
    // The sheen runs only on a moving, determinate bar that is neither almost empty nor almost
    // full, and whose fill is wide enough to show it.
    if (!spec.busy && moving && spec.value >= 0.01f && spec.value < 0.995f && g > 14.0f) {
        const float sheen_phase = cycle_phase(1.35f, context, spec.id.with("sheen"), spec.reduced_motion, true);
        const float m = std::clamp(0.34f * g, 16.0f, 72.0f);
        // As the phase runs from 0 to 1, the band goes from just left of the fill to just right of
        // it. With a fill of 100 the band is 34 wide and starts at -34, and the clip rectangle
        // hides the parts outside.
        const float left = (g + m) * sheen_phase + (fill.left - m);
        ImDrawList& list = painter.draw_list();
        list.PushClipRect({fill.left, fill.top}, {fill.right, fill.bottom}, true);
        painter.fill_rect({left, fill.top, left + m, fill.bottom}, CornerRadius::same(radius),
                          faded(white(spec.dark ? 64 : 96)));
        // Marks the last 4 of the fill with a brighter edge, held inside the fill's left side.
        const float cap = std::max(fill.right - 4.0f, fill.left);
        painter.fill_rect({cap, fill.top, cap + std::min(g, 4.0f), fill.bottom}, CornerRadius::same(radius),
                          faded(white(90)));
        list.PopClipRect();
    }
    return r;
}

}  // namespace kavri::detail
