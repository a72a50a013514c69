// The modal's pieces that other surfaces share: the screen area, the enter
// transition, the backdrop fill and the drop shadow.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "kavri/components/modal.hpp"
#include "kavri/kit_memory.hpp"
#include "kavri/theme.hpp"
#include "surface_frame.hpp"

namespace kavri {

namespace {

// NaN would pass through std::clamp, so a non-finite opacity counts as 0 and draws nothing.
float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// Fast at first, slow at the end: at half the duration u is 0.5 and the result is 1 - 0.125 =
// 0.875.
float ease_out_cubic_of(float e, float duration) {
    const float u = 1.0f - std::clamp(e / duration, 0.0f, 1.0f);
    return 1.0f - u * u * u;
}

}  // namespace

Rect detail::display_rect(const KitContext& context) {
    const ImVec2 size = context.imgui()->IO.DisplaySize;
    return {0.0f, 0.0f, size.x, size.y};
}

// The margins are a tenth of the display, up to 12 at the sides and 8 above and below: 800 by 600
// leaves 776 by 584, while a 100-point width loses 10 on each side.
Rect modal_screen_area(const KitContext& context) {
    const Rect screen = detail::display_rect(context);
    const float e = std::clamp(screen.width() * 0.1f, 0.0f, 12.0f);
    const float f = std::clamp(screen.height() * 0.1f, 0.0f, 8.0f);
    const float left = screen.left + e;
    const float top = screen.top + f;
    // fmax skips a NaN edge, which then takes the 32-point minimum.
    return {left, top, std::fmax(screen.right - e, left + 32.0f), std::fmax(screen.bottom - f, top + 32.0f)};
}

ModalEnter modal_enter_progress(KitContext& context, KitId parent, bool at_once) {
    // Without motion the record's default values are returned, and neither a start time nor a
    // repaint is requested.
    if (at_once || resolve_context_theme(context).reduced_motion) {
        return {};
    }
    const double clock = context.now();
    const double now = std::isfinite(clock) && clock > 0.0 ? clock : 0.0;
    const double start = entrance_start_time<ModalEnterRecord>(context.memory(), parent.with("kavri-modal-enter"), now,
                                                               context.pass());
    // A clock that runs backwards counts as no time passed.
    const auto e = static_cast<float>(std::max(now - start, 0.0));
    // 0.22 seconds is the longest of the three transitions, so repaints continue until all have
    // ended.
    if (e < 0.22f) {
        context.request_repaint();
    }
    ModalEnter enter;
    enter.backdrop = ease_out_cubic_of(e, 0.17f);
    enter.surface = ease_out_cubic_of(e, 0.13f);
    const float x = 8.0f * std::clamp(e / 0.22f, 0.0f, 1.0f);
    // The divisor is the curve's own value at x = 8, so the settle reaches 1 at 0.22 seconds and
    // the lift ends at 0 without a jump. Halfway, x = 4 gives about 0.91 and a lift of about 1.1
    // points.
    enter.settle = std::clamp((1.0f - std::exp(-x) * (1.0f + x)) / 0.99698085f, 0.0f, 1.0f);
    enter.lift = (1.0f - enter.settle) * 12.0f;
    return enter;
}

std::optional<ShadowShape> modal_shadow_shape(const Rect& rect, std::uint8_t radius, bool dark, float opacity) {
    const float t = clamp01(opacity);
    if (t <= 0.01f) {
        return std::nullopt;
    }
    Shadow shadow;
    // The shadow starts at half its distance and moves out as it fades in: in dark mode at 0.5 the
    // offset is 10 * 0.75 = 7.5, rounded to 8, with an alpha of 48.
    const float offset = std::round((dark ? 10.0f : 8.0f) * (0.5f + 0.5f * t));
    shadow.offset_y = static_cast<std::int8_t>(std::clamp(offset, -128.0f, 127.0f));
    shadow.blur = dark ? 28 : 24;
    shadow.spread = 0;
    const auto alpha = static_cast<std::uint8_t>(std::clamp(std::round((dark ? 96.0f : 24.0f) * t), 0.0f, 255.0f));
    shadow.color = Color{0, 0, 0, alpha};
    return ShadowShape{rect, CornerRadius::same(radius), shadow};
}

void paint_modal_chrome(const Painter& painter, const Rect& rect, std::uint8_t radius, bool dark, float opacity) {
    const float t = clamp01(opacity);
    // The sizes are tested by negation so that a NaN width or height also returns early.
    if (t <= 0.002f || !(rect.width() > 2.0f) || !(rect.height() > 2.0f)) {
        return;
    }
    const auto alpha = static_cast<std::uint8_t>(std::clamp(std::round((dark ? 128.0f : 52.0f) * t), 0.0f, 255.0f));
    const Color fill = dark ? color_from_unmultiplied(8, 10, 14, alpha) : color_from_unmultiplied(15, 20, 30, alpha);
    painter.fill_rect(rect, CornerRadius::same(radius), fill);
}

void paint_modal_chrome_themed(KitContext& context, bool dark, float opacity) {
    paint_modal_chrome(Painter::for_current_window(), detail::display_rect(context), 0, dark, opacity);
}

}  // namespace kavri
