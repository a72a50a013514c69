// Sections: the queue's bound and button releases; characters; keys;
// pointer and focus; the frame's input.

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "kavri/hosted/editor_bridge.hpp"
#include "kavri/kit_context.hpp"
#include "platform/process.hpp"
#include "shell/child_window/child_window_shared.hpp"

namespace kavri {

namespace detail {

// ---- the queue's bound and button releases ----
namespace {

// One place that grows the list (g++ 12 warns falsely where each push site inlines the move).
[[gnu::noinline]] void push_event(ChildInputQueue& queue, InputEvent event) { queue.events.push_back(std::move(event)); }

// The order in which held buttons are let go. A button left out of this list would stay down after
// release_all_buttons.
constexpr std::array<PointerButton, kPointerButtonCount> kReleaseOrder{
    PointerButton::Primary, PointerButton::Secondary, PointerButton::Middle, PointerButton::Extra1,
    PointerButton::Extra2};

}  // namespace

// Queues a release for each button still down, at the last known pointer position, then one
// PointerLeft. Returns false, with nothing queued, when no button was down. It makes no room
// itself: up to six events are added, five releases and the leave.
bool release_all_buttons(ChildInputQueue& queue) {
    bool released = false;
    for (const PointerButton button : kReleaseOrder) {
        bool& down = queue.buttons_down[static_cast<std::size_t>(button)];
        if (!down) continue;
        down = false;
        released = true;
        push_event(queue, 
            ButtonEvent{button, false, queue.pointer_x, queue.pointer_y, queue.modifiers, 1});
    }
    // Only a release ends the pointer's presence: after an ordinary click
    // (nothing left down) the pointer is still over the window.
    if (released) push_event(queue, PointerLeft{});
    return released;
}

// Makes sure that count more events fit within the bound. When they do not, the whole backlog is
// dropped and replaced by events that bring the reader to a known state: buttons up, pointer gone,
// focus lost and, if the window has it, regained. Call it before changing the queue for a new
// event, since it may reset the pending half and the buttons.
void reserve_input_events(ChildInputQueue& queue, std::size_t count) {
    if (queue.events.size() + count <= kChildQueueBound) return;
    queue.events.clear();
    // The dropped events may have moved the pointer: it is unknown until the next move.
    if (!release_all_buttons(queue)) push_event(queue, PointerLeft{});
    queue.pending_high_surrogate.reset();
    // Key releases may be among the dropped events; the focus loss marks the break, and the gain
    // follows only if focus is still held.
    push_event(queue, FocusEvent{false});
    if (queue.focused) push_event(queue, FocusEvent{true});
}

// ---- characters ----
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Code points set aside for the halves of UTF-16 pairs; none is a character by itself.
bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// A pending high half meets something other than its low half.
void give_up_pending_half(ChildInputQueue& queue) {
    if (!queue.pending_high_surrogate) return;
    queue.pending_high_surrogate.reset();
    push_code_point(queue, kReplacement);
}

}  // namespace

void push_code_point(ChildInputQueue& queue, char32_t code_point) {
    // Half pairs and values past the end of Unicode become U+FFFD, so what reaches
    // ImTextCharToUtf8 can be encoded.
    if (is_surrogate(code_point) || code_point > 0x10FFFF) code_point = kReplacement;
    // Enter, Tab, Backspace and the like arrive as keys.
    if (code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F)) return;
    // Four bytes are the longest UTF-8 form, plus the closing zero.
    char utf8[5];
    push_event(queue, TextEvent{ImTextCharToUtf8(utf8, static_cast<unsigned int>(code_point))});
}

// Takes text one UTF-16 unit at a time. A high half is held back until the next unit: a low half
// completes it, and anything else first yields U+FFFD for the lost half and is then handled by
// itself. A low half with nothing pending also ends as U+FFFD.
void push_utf16_unit(ChildInputQueue& queue, std::uint16_t unit) {
    // Room for two events: the replacement and the new character. This comes before the pending
    // half is read, because an overflow discards that half.
    reserve_input_events(queue, 2);
    if (const std::optional<std::uint16_t> high = std::exchange(queue.pending_high_surrogate, std::nullopt)) {
        if ((unit & 0xFC00) == 0xDC00) {
            // Each half carries ten bits. For 0xD83D and 0xDE00 this is 0x10000 + 0x3D * 0x400 +
            // 0x200 = 0x1F600.
            push_code_point(queue, 0x10000 + (char32_t{*high} - 0xD800) * 0x400 + (char32_t{unit} - 0xDC00));
            return;
        }
        push_code_point(queue, kReplacement);
    }
    if ((unit & 0xFC00) == 0xD800) {
        queue.pending_high_surrogate = unit;
        return;
    }
    push_code_point(queue, unit);
}

// Queues one text event per character. Room is made inside the loop, so a long text can overflow
// midway, and its earlier characters are then dropped with the rest of the backlog.
void push_text(ChildInputQueue& queue, std::string_view utf8) {
    for (const char32_t code_point : utf8_scalars(platform::utf8_lossy(utf8))) {
        reserve_input_events(queue, 2);
        give_up_pending_half(queue);
        push_code_point(queue, code_point);
    }
}

// A notch is 120 units: 120 gives 1.0, and -60 from a finer wheel gives -0.5.
float wheel_steps(std::int16_t high_word) { return static_cast<float>(high_word) / 120.0f; }

// ---- keys ----
std::optional<Key> map_key(std::uint32_t keysym) {
    // Relies on the letters, digits and function keys each being consecutive in Key: keysym 0x63
    // is two past Key::A.
    const auto offset = [](Key first, std::uint32_t n) {
        return static_cast<Key>(static_cast<std::uint16_t>(first) + n);
    };
    if (keysym >= 0x61 && keysym <= 0x7A) return offset(Key::A, keysym - 0x61);      // a..z
    if (keysym >= 0x41 && keysym <= 0x5A) return offset(Key::A, keysym - 0x41);      // A..Z
    if (keysym >= 0x30 && keysym <= 0x39) return offset(Key::Num0, keysym - 0x30);   // 0..9
    if (keysym >= 0xFFB0 && keysym <= 0xFFB9) return offset(Key::Num0, keysym - 0xFFB0);  // KP_0..KP_9
    if (keysym >= 0xFFBE && keysym <= 0xFFD5) return offset(Key::F1, keysym - 0xFFBE);    // F1..F24
    switch (keysym) {
        case 0xFF08: return Key::Backspace;
        case 0xFF09: return Key::Tab;
        case 0xFF0D: case 0xFF8D: return Key::Enter;  // Return, KP_Enter
        case 0xFF1B: return Key::Escape;
        case 0x20: return Key::Space;
        case 0xFF55: case 0xFF9A: return Key::PageUp;    // Prior, KP_Prior
        case 0xFF56: case 0xFF9B: return Key::PageDown;  // Next, KP_Next
        case 0xFF57: case 0xFF9C: return Key::End;
        case 0xFF50: case 0xFF95: return Key::Home;
        case 0xFF51: case 0xFF96: return Key::Left;
        case 0xFF52: case 0xFF97: return Key::Up;
        case 0xFF53: case 0xFF98: return Key::Right;
        case 0xFF54: case 0xFF99: return Key::Down;
        case 0xFF63: case 0xFF9E: return Key::Insert;
        case 0xFFFF: case 0xFF9F: return Key::Delete;
        case 0xFFAD: case 0x2D: return Key::Minus;   // KP_Subtract, minus
        case 0xFFAE: case 0x2E: return Key::Period;  // KP_Decimal, period
        case 0xFFAF: case 0x2F: return Key::Slash;   // KP_Divide, slash
        case 0x3B: return Key::Semicolon;
        case 0x3D: return Key::Equals;
        case 0x2C: return Key::Comma;
        case 0x60: return Key::Backtick;      // grave
        case 0x5B: return Key::OpenBracket;   // bracketleft
        case 0x5C: return Key::Backslash;
        case 0x5D: return Key::CloseBracket;  // bracketright
        case 0x27: return Key::Quote;         // apostrophe
        default: return std::nullopt;         // modifiers, KP_Multiply, KP_Add, ...
    }
}

// Only these four bits are read; others in the state, such as Caps Lock, are ignored.
Modifiers modifiers_of(std::uint32_t state) {
    Modifiers m = Modifiers::None;
    if ((state & platform::x11::kShiftMask) != 0) m = m | Modifiers::Shift;
    if ((state & platform::x11::kControlMask) != 0) m = m | Modifiers::Ctrl;
    if ((state & platform::x11::kMod1Mask) != 0) m = m | Modifiers::Alt;
    if ((state & platform::x11::kMod4Mask) != 0) m = m | Modifiers::Command;
    return m;
}

void queue_key(ChildInputQueue& queue, const platform::x11::ChildKey& key, bool keyboard_enabled) {
    const std::optional<Key> mapped = map_key(key.keysym);
    // Leaves before the queue is touched, so a key without a mapping, such as Shift alone, does
    // not update queue.modifiers; the next mapped key or pointer event does, from its own state.
    if (!mapped || !keyboard_enabled) return;
    reserve_input_events(queue, 1);
    queue.modifiers = modifiers_of(key.state);
    // A release is never marked as a repeat.
    push_event(queue, KeyEvent{*mapped, key.pressed, key.pressed && key.repeat, queue.modifiers});
}

// ---- pointer and focus ----
namespace {

// X numbers the middle button 2 and the right one 3. Numbers 4 to 7 are wheel steps, handled by
// wheel_delta_of.
std::optional<PointerButton> pointer_button_of(std::uint32_t button) {
    switch (button) {
        case 1: return PointerButton::Primary;
        case 2: return PointerButton::Middle;
        case 3: return PointerButton::Secondary;
        case 8: return PointerButton::Extra1;
        case 9: return PointerButton::Extra2;
        default: return std::nullopt;
    }
}

// Whole notches of X's wheel buttons: 4 up, 5 down, 7 the tilt of +120 and 6 its opposite.
std::optional<std::pair<float, float>> wheel_delta_of(std::uint32_t button) {
    switch (button) {
        case 4: return std::pair{0.0f, 1.0f};
        case 5: return std::pair{0.0f, -1.0f};
        case 6: return std::pair{1.0f, 0.0f};
        case 7: return std::pair{-1.0f, 0.0f};
        default: return std::nullopt;
    }
}

// Counts presses in a row: 1 for a single click, 2 for a double, 3 for a triple. Time and distance
// are measured from the previous press, not the first, and another button starts again at 1. Call
// it for presses only, as it records the press for the next count.
std::uint8_t count_click(ChildInputQueue& queue, PointerButton button, std::uint64_t time_ms, float x, float y) {
    std::uint8_t clicks = 1;
    // The times are unsigned: without the order test, an earlier time would wrap round to a huge
    // difference.
    if (const auto& last = queue.last_press; last && last->button == button && time_ms >= last->time_ms &&
                                             time_ms - last->time_ms < kDoubleClickMs) {
        const float dx = x - last->x;
        const float dy = y - last->y;
        // Squared distances spare a square root. After 255, the most the count can hold, it starts
        // again at 1.
        if (dx * dx + dy * dy < kDoubleClickPixels * kDoubleClickPixels && last->clicks < 255) {
            clicks = static_cast<std::uint8_t>(last->clicks + 1);
        }
    }
    queue.last_press = ChildInputQueue::Press{button, time_ms, x, y, clicks};
    return clicks;
}

// Updates the stored position and modifiers along with the event, so that later releases and wheel
// events carry them. The caller must have made room.
void place_pointer(ChildInputQueue& queue, float x, float y, std::uint32_t state) {
    queue.pointer_x = x;
    queue.pointer_y = y;
    queue.modifiers = modifiers_of(state);
    push_event(queue, PointerMoved{x, y});
}

}  // namespace

void queue_motion(ChildInputQueue& queue, float x, float y, std::uint32_t state) {
    reserve_input_events(queue, 1);
    place_pointer(queue, x, y, state);
}

// Both wheel steps and real buttons are preceded by a move to their position, hence room for two
// events. Button numbers known to neither table are dropped without moving the pointer.
void queue_button(ChildInputQueue& queue, const platform::x11::ChildButton& b) {
    const auto x = static_cast<float>(b.x);
    const auto y = static_cast<float>(b.y);
    if (const auto wheel = wheel_delta_of(b.button)) {
        if (!b.pressed) return;  // a notch is its press
        reserve_input_events(queue, 2);
        place_pointer(queue, x, y, b.state);
        push_event(queue, WheelEvent{wheel->first, wheel->second, WheelUnit::Line, queue.modifiers});
        return;
    }
    const std::optional<PointerButton> button = pointer_button_of(b.button);
    if (!button) return;
    reserve_input_events(queue, 2);
    place_pointer(queue, x, y, b.state);
    queue.buttons_down[static_cast<std::size_t>(*button)] = b.pressed;
    // A release repeats the count of its press, so both ends of a double click say 2. It falls
    // back to 1 when the last press was of another button.
    const std::uint8_t clicks = b.pressed ? count_click(queue, *button, b.time_ms, x, y)
                                          : (queue.last_press && queue.last_press->button == *button
                                                 ? queue.last_press->clicks
                                                 : std::uint8_t{1});
    push_event(queue, ButtonEvent{*button, b.pressed, x, y, queue.modifiers, clicks});
}

// Buttons held down stay recorded as down, so a drag that leaves the window can still end with its
// release.
void queue_pointer_gone(ChildInputQueue& queue) {
    reserve_input_events(queue, 1);
    push_event(queue, PointerLeft{});
}

void queue_focus(ChildInputQueue& queue, bool focused) {
    // Set before room is made, because an overflow reports focus from this field.
    queue.focused = focused;
    // The most a focus loss can queue: five button releases, one PointerLeft and the focus event.
    reserve_input_events(queue, 7);
    if (!focused) {
        release_all_buttons(queue);
        queue.pending_high_surrogate.reset();
        queue.modifiers = Modifiers::None;
    }
    push_event(queue, FocusEvent{focused});
}

}  // namespace detail

// ---- the frame's input ----
namespace {

// Tells whether dividing by the scale keeps both the size and any 16-bit pointer coordinate
// finite. A scale of 1e-38 is positive and finite, yet 32767 / 1e-38 overflows a float, so it is
// refused.
bool usable_scale(float scale, ChildSize size) {
    // Written as a negation so that NaN fails too.
    if (!(scale > 0.0f) || !std::isfinite(scale)) return false;
    for (const float extent : {-32768.0f, 32767.0f, static_cast<float>(size.width), static_cast<float>(size.height)}) {
        if (!std::isfinite(extent / scale)) return false;
    }
    return true;
}

}  // namespace

// Takes the queued input for one frame, turning pixels into points: at a scale of 1.5, a pointer
// at 300 comes out at 200. Thread and scale are checked first, so a failed call leaves the events
// queued.
std::expected<ChildFrameInput, ChildWindowError> take_child_frame_input(NativeChildWindow& window, float scale) {
    const auto id = check_window_thread(window);
    if (!id) return std::unexpected(id.error());
    const ChildSize size = child_window_size(window);
    if (!usable_scale(scale, size)) return std::unexpected(ChildWindowError::of(ChildWindowError::Kind::InvalidScale));
    ChildWindowShared& shared = *window.shared();
    ChildFrameInput input;
    {
        // Held just long enough to swap the list out; the conversion below works on the frame's
        // own copy. Modifiers and focus are copied, not cleared, as they last beyond the frame.
        const std::lock_guard lock(shared.input_lock);
        input.events = std::exchange(shared.input.events, {});
        input.modifiers = shared.input.modifiers;
        input.focused = shared.input.focused;
    }
    for (InputEvent& event : input.events) {
        if (auto* move = std::get_if<PointerMoved>(&event)) {
            move->x /= scale;
            move->y /= scale;
        } else if (auto* button = std::get_if<ButtonEvent>(&event)) {
            button->x /= scale;
            button->y /= scale;
        }
    }
    input.width_points = static_cast<float>(size.width) / scale;
    input.height_points = static_cast<float>(size.height) / scale;
    input.pixels_per_point = scale;
    input.time_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - shared.created_at).count();
    // A child inside a host's window: drags are handed over for the host's window.
    input.native_window = {shared.native->display(), *id, true};
    return input;
}

// Hands the frame's input to the kit. Events, display size and native window are all set before
// begin_frame, which opens the frame.
void begin_child_frame(KitContext& kit, ChildFrameInput input) {
    for (InputEvent& event : input.events) kit.events().push(std::move(event));
    // GetIO works on the current context, so the kit's is made current for these writes and the
    // caller's is put back.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(kit.imgui());
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {input.width_points, input.height_points};
    io.DisplayFramebufferScale = {input.pixels_per_point, input.pixels_per_point};
    ImGui::SetCurrentContext(previous);
    kit.set_native_window(input.native_window);
    kit.begin_frame(input.time_seconds);
}

}  // namespace kavri
