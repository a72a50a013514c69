/*
 * Turns pointer states into input events and runs the note canvas with them, one headless frame at
 * a time. pointer_events compares the previous state with the new one, so a button held over
 * several frames sends only one press. CanvasDriver keeps the previous pointer, the viewport and
 * the canvas origin between frames. frame() goes through run(), which updates all of these, while
 * wait() shows the canvas without events and leaves the stored pointer as it was.
 */
#include "support/canvas_driver.hpp"

#include <imgui.h>

#include <vector>

#include "kavri_pitch/note_canvas.hpp"

namespace kavri_pitch::testing {

namespace {

kavri::Modifiers modifiers_of(const SyntheticPointer& p) {
    kavri::Modifiers m = kavri::Modifiers::None;
    if (p.alt) {
        m = m | kavri::Modifiers::Alt;
    }
    if (p.ctrl) {
        m = m | kavri::Modifiers::Ctrl;
    }
    if (p.shift) {
        m = m | kavri::Modifiers::Shift;
    }
    if (p.command) {
        m = m | kavri::Modifiers::Command;
    }
    return m;
}

}  // namespace

std::vector<kavri::InputEvent> pointer_events(const SyntheticPointer& last, const SyntheticPointer& pointer) {
    const kavri::Modifiers modifiers = modifiers_of(pointer);
    // A button event needs coordinates even when the pointer has left, so the last position stands
    // in, or a default point if there was none.
    const kavri::Point at = pointer.position.value_or(last.position.value_or(kavri::Point{}));
    std::vector<kavri::InputEvent> events;
    if (pointer.position) {
        // Sent before the buttons, so that they change with the pointer already at its new place.
        events.emplace_back(kavri::PointerMoved{at.x, at.y});
    }
    const std::pair<bool, bool> buttons[] = {{last.primary, pointer.primary},
                                             {last.secondary, pointer.secondary},
                                             {last.middle, pointer.middle}};
    const kavri::PointerButton kinds[] = {kavri::PointerButton::Primary, kavri::PointerButton::Secondary,
                                          kavri::PointerButton::Middle};
    for (int b = 0; b < 3; ++b) {
        if (buttons[b].first != buttons[b].second) {
            events.emplace_back(kavri::ButtonEvent{kinds[b], buttons[b].second, at.x, at.y, modifiers});
        }
    }
    // Without a position the buttons change where the pointer was, then it leaves.
    if (!pointer.position) {
        events.emplace_back(kavri::PointerLeft{});
    }
    if (pointer.wheel_dx != 0.0f || pointer.wheel_dy != 0.0f) {
        events.emplace_back(kavri::WheelEvent{pointer.wheel_dx, pointer.wheel_dy, kavri::WheelUnit::Point, modifiers});
    }
    if (pointer.pinch != 1.0f) {
        events.emplace_back(kavri::PinchEvent{pointer.pinch});
    }
    // Carries the modifiers when no button or wheel event does.
    events.emplace_back(kavri::KeyEvent{kavri::Key::Unknown, false, false, modifiers});

    return events;
}

CanvasDriver::CanvasDriver(float width, float height) : context_(width, height) {}

CanvasFrame CanvasDriver::frame(const CanvasInput& input, const SyntheticPointer& pointer) {
    if (pointer.double_click) {
        SyntheticPointer click = pointer;
        click.double_click = false;
        // Wheel and pinch are cleared here so that they act once, in the returned frame.
        click.wheel_dx = click.wheel_dy = 0.0f;
        click.pinch = 1.0f;
        // The primary button must be up beforehand, or this press is no change and sends no event.
        // After the double click it stays down until the caller sends a frame without it.
        click.primary = true;
        run(input, click);
        click.primary = false;
        run(input, click);
        SyntheticPointer second = pointer;
        second.primary = true;
        second.double_click = false;
        return run(input, second);
    }
    return run(input, pointer);
}

void CanvasDriver::wait(const CanvasInput& input, double seconds) {
    context_.frame_at(context_.now() + seconds, {}, [&] { show_note_canvas(input, context_.kit(), viewport_); });
}

CanvasFrame CanvasDriver::run(const CanvasInput& input, const SyntheticPointer& pointer) {
    const std::vector<kavri::InputEvent> events = pointer_events(last_, pointer);
    CanvasFrame result;
    context_.frame(events, [&] {
        // Read before the canvas is shown, because drawing it moves the window's cursor.
        const ImVec2 cursor = ImGui::GetCursorScreenPos();
        origin_ = {cursor.x, cursor.y};
        result.output = show_note_canvas(input, context_.kit(), viewport_);
    });
    // Replaced only after the events were built from the old value; otherwise no button would ever
    // seem to change.
    last_ = pointer;
    result.viewport = viewport_;
    result.drawn = context_.drawn();
    result.cursor = context_.kit().cursor_role();
    return result;
}

}  // namespace kavri_pitch::testing
