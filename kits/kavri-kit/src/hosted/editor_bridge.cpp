/*
 * Connects a rectangle of an ImGui window with a hosted editor. sense_editor_area must run first:
 * it registers the rectangle as an item and reports hover, press and drag.
 * bridge_hosted_editor_input takes that response, settles who has the keyboard, and passes the
 * events of the pass one by one through forward_editor_event. EditorBridgeState carries over
 * between passes which focus was last sent, whether a press is captured and whether the pointer is
 * engaged with the editor.
 */
#include "kavri/hosted/editor_bridge.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "kavri/widget_interaction.hpp"

namespace kavri {

namespace {

bool inside(const Rect& area, float x, float y) {
    return x >= area.left && x <= area.right && y >= area.top && y <= area.bottom;
}

// The result is not clamped. While dragging outside it can be negative: with left at 100, a
// pointer at 80 gives -20.
Point relative(const Rect& area, float x, float y) { return {x - area.left, y - area.top}; }

Modifiers pass_modifiers() {
    const ImGuiIO& io = ImGui::GetIO();
    Modifiers m = Modifiers::None;
    if (io.KeyShift) m = m | Modifiers::Shift;
    if (io.KeyCtrl) m = m | Modifiers::Ctrl;
    if (io.KeyAlt) m = m | Modifiers::Alt;
    if (io.KeySuper) m = m | Modifiers::Command;
    return m;
}

// Runs in every pass, but the editor hears only of changes, since the last value sent is kept in
// the state.
void tell_focus(EditorBridgeState& state, bool focused, HostedEditorHandle& editor) {
    if (state.focus_sent != focused) {
        state.focus_sent = focused;
        editor.set_keyboard_focus(focused);
    }
}

// Another widget holds the keyboard: a kit control with the kit's focus or an
// ImGui text field being edited.
bool keyboard_taken_elsewhere(KitContext& context, KitId area) {
    const auto focused = context.focus().focused();
    return (focused && *focused != area) || ImGui::GetIO().WantTextInput;
}

}  // namespace

EditorAreaResponse sense_editor_area(KitContext& context, std::string_view salt, const Rect& rect) {
    const detail::WidgetIds ids = detail::widget_ids(salt);
    EditorAreaResponse out;
    KitResponse& r = out.response;
    r.id = ids.kit;
    r.rect = rect;
    r.enabled = detail::region_enabled();
    const ImRect bb({rect.left, rect.top}, {rect.right, rect.bottom});
    // ItemAdd returns false for a clipped area; the press and hover fields then keep their
    // defaults.
    if (ImGui::ItemAdd(bb, ids.imgui)) {
        bool hovered = false;
        bool held = false;
        const ImGuiButtonFlags buttons =
            ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_MouseButtonMiddle;
        // All three buttons can hold the area and drag it, but only releasing the left one counts
        // as a click.
        r.clicked = ImGui::ButtonBehavior(bb, ids.imgui, &hovered, &held, buttons) &&
                    ImGui::IsMouseReleased(ImGuiMouseButton_Left);
        r.hovered = hovered;
        r.held = held;
        if (held) {
            // ImGui uses -1 when no mouse button made the item active; the left button stands in
            // for it.
            const ImGuiMouseButton button = GImGui->ActiveIdMouseButton >= 0 ? GImGui->ActiveIdMouseButton : 0;
            out.dragged = ImGui::IsMouseDragging(button);
            const KitId started = ids.kit.with("drag-started");
            // The stored flag holds the drag state of the previous pass, so only the first dragged
            // pass reports a start: false, true, true gives false, true, false. Letting go clears
            // it for the next drag.
            out.drag_started = out.dragged && !read_ui_state<bool>(context, started).value_or(false);
            write_ui_state(context, started, out.dragged);
        } else {
            clear_ui_state<bool>(context, ids.kit.with("drag-started"));
        }
    }
    if (r.enabled) {
        r.focused = context.focus().add_focusable(ids.kit);
    }
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    if (ImGui::IsMousePosValid(&mouse)) {
        r.pointer = Point{mouse.x, mouse.y};
    }
    return out;
}

void bridge_hosted_editor_input(EditorBridgeState& state, KitContext& context, const Rect& area,
                                const EditorAreaResponse& sensed, HostedEditorHandle& editor) {
    const KitResponse& r = sensed.response;
    // Including held moves the focus at the press already, not only when the button is released.
    if (r.clicked || sensed.drag_started || r.held) {
        context.focus().request(r.id);
    }
    const bool dragging = sensed.dragged || r.held;
    bool keyboard_wanted = false;
    // The kit's focus comes first. Without it, hovering is enough as long as no other widget has
    // the keyboard. Failing both, a drag or a captured press keeps the keyboard with the editor
    // until it ends.
    if (context.focus().has(r.id)) {
        tell_focus(state, true, editor);
        keyboard_wanted = true;
    } else if (r.hovered && !keyboard_taken_elsewhere(context, r.id)) {
        tell_focus(state, true, editor);
        keyboard_wanted = true;
    } else {
        keyboard_wanted = dragging || state.captured;
        tell_focus(state, keyboard_wanted, editor);
    }
    if (r.hovered || dragging || state.captured) {
        context.set_cursor_role(editor_cursor_role(editor.requested_cursor()));
    }

    // Copies engaged as the previous pass left it, before the update at the end. A release can
    // therefore still be forwarded after the pointer has left the area.
    const EditorPass pass{area, r.hovered, dragging, keyboard_wanted, state.engaged, pass_modifiers()};
    for (const InputEvent& event : context.events().events()) {
        forward_editor_event(state, event, pass, editor);
    }
    // Tab went to the editor: the kit's focus does not move away with it.
    if (keyboard_wanted) {
        // Must follow the forwarding loop, which has to see the Tab events first. It repeats
        // because one pass can contain several Tab presses.
        while (context.events().consume_key(Key::Tab)) {
        }
    }

    // Hovering or dragging engages the editor. PointerLeft is sent once, in the first pass with
    // neither of them and no capture; while a press is captured, leaving the area is held back.
    if (r.hovered || dragging) {
        state.engaged = true;
    } else if (state.engaged && !state.captured) {
        send_editor_input(editor, editor_event::PointerLeft{});
        state.engaged = false;
    } else {
        state.engaged = state.captured;
    }
}

void forward_editor_event(EditorBridgeState& state, const InputEvent& event, const EditorPass& pass,
                          HostedEditorHandle& editor) {
    if (const auto* text = std::get_if<TextEvent>(&event)) {
        if (pass.keyboard_wanted) {
            // One text event can contain several characters, and the editor gets each as its own
            // event. Text events use the modifiers of the pass, whereas keys and buttons bring
            // their own.
            for (const char32_t scalar : utf8_scalars(text->text)) {
                send_editor_input(editor, editor_event::Text{scalar, pass.modifiers});
            }
        }
    } else if (const auto* key = std::get_if<KeyEvent>(&event)) {
        if (!pass.keyboard_wanted) {
            return;
        }
        // Keys without an editor code are dropped.
        if (const auto code = editor_key_code(key->key)) {
            send_editor_input(editor, editor_event::KeyPress{*code, key->pressed, key->modifiers});
        }
    } else if (const auto* move = std::get_if<PointerMoved>(&event)) {
        if (pass.hovered || pass.dragging || state.captured) {
            send_editor_input(editor, editor_event::PointerMoved{relative(pass.area, move->x, move->y), pass.modifiers});
        }
    } else if (const auto* button = std::get_if<ButtonEvent>(&event)) {
        const auto index = static_cast<std::uint32_t>(button->button);
        if (index > 2) {
            return;
        }
        const bool in_area = inside(pass.area, button->x, button->y);
        const Point at = relative(pass.area, button->x, button->y);
        if (button->pressed) {
            // Only where the area is the hovered item: a popup above it takes the press.
            if (in_area && pass.hovered) {
                // From here until a release, moves are forwarded even outside the area, so a
                // selection can be dragged past its edge.
                state.captured = true;
                send_editor_input(editor, editor_event::Button{index, true, at, button->modifiers});
            }
        } else if (state.captured || pass.dragging || pass.engaged_before || in_area) {
            send_editor_input(editor, editor_event::Button{index, false, at, button->modifiers});
            state.captured = false;
        }
    } else if (const auto* wheel = std::get_if<WheelEvent>(&event)) {
        if (pass.hovered) {
            send_editor_input(editor, editor_event::Wheel{editor_wheel_lines(wheel->dx, wheel->unit),
                                                          editor_wheel_lines(wheel->dy, wheel->unit), pass.modifiers});
        }
    }
}

void send_editor_input(HostedEditorHandle& editor, const EditorEvent& event) {
    editor.send_input(make_editor_input(event));
}

// Decodes UTF-8 and leaves out malformed bytes without a replacement character, so bad input
// shortens the result but never stops it.
std::vector<char32_t> utf8_scalars(std::string_view text) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length. A continuation byte in lead position matches
        // none of the patterns and gives 0.
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            ++i;
            continue;
        }
        // The mask keeps the lead's payload bits: 0x1f, 0x0f or 0x07 for lengths 2, 3 and 4. The
        // bytes E2 82 AC start with 2, become 0x82 and end as 0x20AC.
        char32_t scalar = length == 1 ? lead : lead & (0x7f >> length);
        bool ok = true;
        for (int k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            ok = ok && (c & 0xc0) == 0x80;
            scalar = (scalar << 6) | (c & 0x3f);
        }
        // The smallest scalar that needs each length, indexed by length. C0 AF decodes to 0x2F,
        // below 0x80, and is refused as overlong. Surrogates and values above 0x10FFFF are refused
        // too.
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && scalar >= kLeast[length] && scalar <= 0x10ffff && !(scalar >= 0xd800 && scalar <= 0xdfff);
        if (ok) {
            out.push_back(scalar);
            i += static_cast<std::size_t>(length);
        } else {
            // Moves on by one byte, not by the claimed length, so that good characters behind a
            // bad lead survive: E2 41 42 still yields 0x41 and 0x42.
            ++i;
        }
    }
    return out;
}

}  // namespace kavri
