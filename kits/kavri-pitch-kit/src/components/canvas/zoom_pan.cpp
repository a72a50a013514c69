/*
 * Turns wheel, pinch and modifier keys into zoom and pan of the canvas viewport. read_canvas_wheel
 * first gathers a frame's input into one CanvasWheel; handle_viewport_zoom_pan then acts on it
 * when the pointer is inside the frame. Wheel amounts that were used are set to zero in the
 * caller's struct, so what remains is free for ordinary scrolling.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "kavri/kit_context.hpp"
#include "kavri_pitch/canvas_viewport.hpp"

namespace kavri_pitch {

CanvasWheel read_canvas_wheel(kavri::KitContext& ui) {
    CanvasWheel wheel;
    for (const kavri::InputEvent& event : ui.events().events()) {
        if (const auto* w = std::get_if<kavri::WheelEvent>(&event)) {
            wheel.dx += kavri::wheel_points(w->dx, w->unit);
            wheel.dy += kavri::wheel_points(w->dy, w->unit);
        } else if (const auto* pinch = std::get_if<kavri::PinchEvent>(&event)) {
            if (std::isfinite(pinch->factor) && pinch->factor > 0.0f) {
                // Factors multiply: two pinches of 1.1 in one frame make 1.21. Zero, negative and
                // non-finite ones are skipped, as one would spoil the whole product.
                wheel.pinch *= pinch->factor;
            }
        }
    }
    const ImGuiIO& io = ImGui::GetIO();
    if (ImGui::IsMousePosValid(&io.MousePos)) {
        wheel.pointer = kavri::Point{io.MousePos.x, io.MousePos.y};
    }
    wheel.alt = io.KeyAlt;
    wheel.ctrl = io.KeyCtrl;
    wheel.shift = io.KeyShift;
    wheel.command = io.KeySuper;
    return wheel;
}

void handle_viewport_zoom_pan(kavri::KitContext& ui, CanvasWheel& wheel, const kavri::Rect& frame,
                              const CanvasLayout& layout, double duration, CanvasViewport& viewport) {
    if (!wheel.pointer) {
        return;
    }
    const kavri::Point p = *wheel.pointer;
    if (p.x < frame.left || p.x > frame.right || p.y < frame.top || p.y > frame.bottom) {
        return;
    }
    const float width = std::max(layout.notes_rect.width(), 1.0f);
    // Over the key column the anchor is 0, so the zoom holds the left edge of the time window.
    const double anchor = std::clamp((p.x - layout.notes_rect.left) / width, 0.0f, 1.0f);
    const float anchor_y = std::max(p.y - frame.top, 0.0f);

    if (std::abs(wheel.pinch - 1.0f) > 0.0001f) {
        // The exponent strengthens the gesture: a pinch of 1.2 zooms by about 1.28. The clamp
        // limits what one frame can do.
        const float f = std::clamp(std::pow(wheel.pinch, 1.35f), 0.45f, 2.25f);
        if (wheel.alt || wheel.shift) {
            zoom_pitch_rows(viewport, f, anchor_y);
        } else {
            zoom_time_axis(viewport, duration, f, anchor);
        }
        // A pinch takes precedence over the wheel, and clearing dy keeps the same gesture from
        // also scrolling the rows.
        wheel.dy = 0.0f;
        ui.request_repaint();
        return;
    }
    if (std::abs(wheel.dx) < 0.01f && std::abs(wheel.dy) < 0.01f) {
        return;
    }
    if (wheel.ctrl || wheel.command) {
        // Linear in the wheel: dy = 100 gives 1.45, and the limits keep a large jump from making
        // the factor zero or negative.
        zoom_time_axis(viewport, duration, std::clamp(1.0f + wheel.dy * 0.0045f, 0.65f, 1.55f), anchor);
        wheel.dy = 0.0f;
    } else if (wheel.alt) {
        zoom_pitch_rows(viewport, std::clamp(1.0f + wheel.dy * 0.004f, 0.75f, 1.35f), anchor_y);
        wheel.dy = 0.0f;
    } else if (wheel.shift) {
        // With shift held the wheel may arrive on either axis, so dx is preferred and dy used
        // otherwise; both are then spent.
        pan_time_axis(viewport, layout, duration, std::abs(wheel.dx) > 0.01f ? wheel.dx : wheel.dy);
        wheel.dx = 0.0f;
        wheel.dy = 0.0f;
    } else if (std::abs(wheel.dx) > 0.01f) {
        pan_time_axis(viewport, layout, duration, wheel.dx);
        wheel.dx = 0.0f;
    } else {
        return;  // a plain vertical wheel scrolls the rows
    }
    ui.request_repaint();
}

}  // namespace kavri_pitch
