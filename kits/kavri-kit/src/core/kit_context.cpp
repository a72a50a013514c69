/*
 * Owns one ImGui context and drives it from the kit's own event list, pass by pass. begin_frame
 * turns the queued events into ImGui's input state and starts the frame; end_frame renders, drops
 * the events and puts the earlier context back. Between the two, widgets read and consume the same
 * events and leave repaint requests, discard reasons and access nodes, which the next begin_frame
 * clears. Methods that touch the ImGui style switch to this context and back, as ImGui works on a
 * global current one. Other threads reach the context only to wake it, through a lock-guarded
 * link.
 */
#include "kavri/kit_context.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "kavri/repaint_handle.hpp"
#include "kavri/window_hooks.hpp"

namespace kavri {

namespace {

constexpr int kKeySlots = static_cast<int>(Key::Count);

int key_slot(Key key) { return static_cast<int>(key); }

// ImGui looks up KeysDown through KeyMap, so each entry holds the slot begin_frame writes for that
// key. Both Enter keys share the slot of Key::Enter, and ImGui cannot tell them apart.
void map_keys(ImGuiIO& io) {
    static constexpr std::pair<ImGuiKey_, Key> kMap[] = {
        {ImGuiKey_Tab, Key::Tab},         {ImGuiKey_LeftArrow, Key::Left},   {ImGuiKey_RightArrow, Key::Right},
        {ImGuiKey_UpArrow, Key::Up},      {ImGuiKey_DownArrow, Key::Down},   {ImGuiKey_PageUp, Key::PageUp},
        {ImGuiKey_PageDown, Key::PageDown}, {ImGuiKey_Home, Key::Home},      {ImGuiKey_End, Key::End},
        {ImGuiKey_Insert, Key::Insert},   {ImGuiKey_Delete, Key::Delete},    {ImGuiKey_Backspace, Key::Backspace},
        {ImGuiKey_Space, Key::Space},     {ImGuiKey_Enter, Key::Enter},      {ImGuiKey_Escape, Key::Escape},
        {ImGuiKey_KeyPadEnter, Key::Enter}, {ImGuiKey_A, Key::A},            {ImGuiKey_C, Key::C},
        {ImGuiKey_V, Key::V},             {ImGuiKey_X, Key::X},              {ImGuiKey_Y, Key::Y},
        {ImGuiKey_Z, Key::Z},
    };
    for (const auto& [imgui_key, key] : kMap) {
        io.KeyMap[imgui_key] = key_slot(key);
    }
}

// ImGui counts the wheel in lines: 40 points become 2 lines, one page becomes 10.
float wheel_lines(float delta, WheelUnit unit) {
    switch (unit) {
        case WheelUnit::Line: return delta;
        case WheelUnit::Point: return delta / 20.0f;  // ImGui scrolls about 20 points per line at default sizes
        case WheelUnit::Page: return delta * 10.0f;
    }
    return delta;
}

void set_modifiers(ImGuiIO& io, Modifiers m) {
    io.KeyShift = any(m & Modifiers::Shift);
    io.KeyCtrl = any(m & Modifiers::Ctrl);
    io.KeyAlt = any(m & Modifiers::Alt);
    io.KeySuper = any(m & Modifiers::Command);
}

}  // namespace

KitContext::KitContext(ImFontAtlas* shared_atlas)
    : repaint_link_(std::make_shared<detail::RepaintLink>()), keys_down_(kKeySlots, false) {
    repaint_link_->context = this;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    imgui_ = ImGui::CreateContext(shared_atlas);
    // CreateContext leaves another current context current.
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    // current_kit_context finds its way back from the ImGui context through this pointer.
    io.UserData = this;
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    map_keys(io);
    // A context that was already current stays so; the new one is left current only when there was
    // none.
    ImGui::SetCurrentContext(previous != nullptr ? previous : imgui_);
}

KitContext::~KitContext() {
    {
        // RepaintHandle::request holds this lock while it calls the context. Destruction therefore
        // waits for a request in progress, and later ones find null instead of a dead context. The
        // link itself lives on in the handles that share it.
        const std::scoped_lock cut(repaint_link_->lock);
        repaint_link_->context = nullptr;
    }
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::DestroyContext(imgui_);
    // When the destroyed context was the current one, setting it again would leave ImGui with a
    // dangling pointer.
    if (previous != imgui_) {
        ImGui::SetCurrentContext(previous);
    }
}

// Must be paired with end_frame, which restores the context saved here in previous_. The time is
// expected in seconds on a running clock, as the frame step is the difference from the last call.
void KitContext::begin_frame(double now_seconds) {
    previous_ = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    io.UserData = this;
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    map_keys(io);  // a backend's init may have written its own map
    // The first pass has no earlier time and assumes 1/60 s. ImGui requires a positive step, so a
    // clock that stands still, runs back or is not finite gives 0.0001 s.
    const double step = pass_ == 0 ? 1.0 / 60.0 : now_seconds - now_;
    io.DeltaTime = static_cast<float>(std::isfinite(step) && step > 1e-4 ? step : 1e-4);
    now_ = now_seconds;
    ++pass_;
    // Reset before the events are read, so that the repaint requested further down for an unseen
    // release survives.
    repaint_deadline_.reset();
    discard_reasons_.clear();
    access_nodes_.clear();
    elided_texts_.clear();
    cursor_role_ = CursorRole::Default;
    focus_.begin_frame();

    // ImGui keeps only the state of a frame: a button or key pressed and
    // released within one frame counts as down in this one, up in the next.
    std::uint8_t pressed_now = 0;
    // Notes each key that went down in this pass, even if a later event released it; keys_down_
    // holds only the final state and carries it over to the next pass.
    std::vector<bool> keys_pressed(kKeySlots, false);
    // The pointer stays where the event list last put it: a backend's own
    // polling of the system pointer must not move it in a pass without events.
    for (const InputEvent& event : events_.events()) {
        if (const auto* move = std::get_if<PointerMoved>(&event)) {
            pointer_ = Point{move->x, move->y};
        } else if (std::holds_alternative<PointerLeft>(event)) {
            pointer_.reset();
        } else if (const auto* button = std::get_if<ButtonEvent>(&event)) {
            // One bit per button: a button of value 2 uses mask 4.
            const auto bit = static_cast<std::uint8_t>(1u << static_cast<int>(button->button));
            pointer_ = Point{button->x, button->y};
            set_modifiers(io, button->modifiers);
            if (button->pressed) {
                buttons_down_ |= bit;
                pressed_now |= bit;
            } else {
                buttons_down_ &= static_cast<std::uint8_t>(~bit);
            }
        } else if (const auto* wheel = std::get_if<WheelEvent>(&event)) {
            io.MouseWheel += wheel_lines(wheel->dy, wheel->unit);
            io.MouseWheelH += wheel_lines(wheel->dx, wheel->unit);
            set_modifiers(io, wheel->modifiers);
        } else if (const auto* key = std::get_if<KeyEvent>(&event)) {
            const int slot = key_slot(key->key);
            // Slot 0 is never fed to ImGui; the copy loop below starts at 1 as well.
            if (slot > 0 && slot < kKeySlots) {
                keys_down_[slot] = key->pressed;
                if (key->pressed) {
                    keys_pressed[slot] = true;
                }
            }
            set_modifiers(io, key->modifiers);
        } else if (const auto* text = std::get_if<TextEvent>(&event)) {
            io.AddInputCharactersUTF8(text->text.c_str());
        } else if (const auto* focus = std::get_if<FocusEvent>(&event)) {
            io.AddFocusEvent(focus->gained);
            window_focused_ = focus->gained;
        }
    }
    // ImGui takes -FLT_MAX in both coordinates to mean that there is no mouse, so nothing is
    // hovered after the pointer leaves.
    io.MousePos = pointer_ ? ImVec2{pointer_->x, pointer_->y} : ImVec2{-FLT_MAX, -FLT_MAX};
    for (int b = 0; b < kPointerButtonCount; ++b) {
        // A button pressed and released in this pass has its bit in pressed_now but not in
        // buttons_down_, so ImGui sees it down now and up in the next pass.
        io.MouseDown[b] = ((buttons_down_ | pressed_now) >> b) & 1u;
    }
    // A press released within this pass is seen as up only in the next one,
    // which an idle window would otherwise never draw.
    bool released_unseen = (pressed_now & ~buttons_down_) != 0;
    for (int k = 1; k < kKeySlots; ++k) {
        io.KeysDown[k] = keys_down_[k] || keys_pressed[k];
        released_unseen = released_unseen || (keys_pressed[k] && !keys_down_[k]);
    }
    if (released_unseen) {
        request_repaint();
    }
    ImGui::NewFrame();
    frame_started_ = true;
}

void KitContext::end_frame() {
    // Without a begun frame there is nothing to render, so a stray or repeated call does nothing.
    if (!frame_started_) {
        return;
    }
    // Focus handling needs what the widgets left in the event list, so it runs before the list is
    // cleared.
    focus_.end_frame(events_);
    ImGui::Render();
    events_.clear();
    frame_started_ = false;
    if (previous_ != nullptr && previous_ != imgui_) {
        ImGui::SetCurrentContext(previous_);
    }
}

// Takes effect from the next pass, whose ImGui state is fed from buttons_down_.
void KitContext::release_pointer_buttons() { buttons_down_ = 0; }

void KitContext::request_repaint_after(double seconds) {
    // NaN, zero and negative waits mean at once, while an infinite wait of either sign means no
    // request.
    const double wait = std::isfinite(seconds) && seconds > 0.0 ? seconds : (std::isinf(seconds) ? -1.0 : 0.0);
    if (wait < 0.0) {
        return;  // never
    }
    const double at = now_ + wait;
    // The earliest request wins: at time 5, waits of 2 and 0.5 seconds leave a deadline of 5.5.
    repaint_deadline_ = repaint_deadline_ ? std::min(*repaint_deadline_, at) : at;
}

void KitContext::set_wake(std::function<void()> wake) {
    const std::scoped_lock guard(wake_lock_);
    wake_ = std::move(wake);
}

// The callback runs with wake_lock_ held, so set_wake on another thread returns only once a
// running wake has finished, and the old callback is not called after that.
void KitContext::request_repaint_from_any_thread() const {
    const std::scoped_lock guard(wake_lock_);
    if (wake_) {
        wake_();
    }
}

void KitContext::set_clipboard_text(std::string text) {
    clipboard_text_ = std::move(text);
    if (const auto hooks = window_hooks(*this)) {
        hooks->set_clipboard_text(clipboard_text_);
    }
}

// The repaint makes sure another pass follows the one being given up.
void KitContext::request_discard(std::string reason) {
    discard_reasons_.push_back(std::move(reason));
    request_repaint();
}

AccessNode* KitContext::find_access_node(KitId id) {
    // Searches from the back, so of several nodes with one id the latest is found. begin_frame
    // clears the list, so the pointer must not be kept beyond the pass.
    const auto it = std::find_if(access_nodes_.rbegin(), access_nodes_.rend(),
                                 [&](const AccessNode& node) { return node.id == id; });
    return it == access_nodes_.rend() ? nullptr : &*it;
}

bool KitContext::will_discard() const { return discard_hook_ ? discard_hook_(pass_) : false; }

void KitContext::replace_style(std::shared_ptr<const ThemeStyle> style) {
    if (!style) {
        return;
    }
    style_ = std::move(style);
    // Counts up with each replaced style, so a holder of an older number can tell that the style
    // has changed.
    ++style_generation_;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(imgui_);
    ImGui::GetStyle() = style_->imgui;
    ImGui::SetCurrentContext(previous);
}

// The ImGui half comes from the live context, where set_region_style has already written it; only
// the kit half has to be taken from the innermost scope.
ThemeStyle KitContext::region_style() const {
    ThemeStyle s = context_style();
    if (!scopes_.empty() && scopes_.back().style) {
        s.kit = scopes_.back().style->kit;
    }
    return s;
}

ThemeStyle KitContext::context_style() const {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(imgui_);
    ThemeStyle s{ImGui::GetStyle(), style_ ? style_->kit : default_kit_style(true)};
    ImGui::SetCurrentContext(previous);
    return s;
}

void KitContext::push_scope(ThemeScope scope) { scopes_.push_back(std::move(scope)); }

void KitContext::set_region_style(std::shared_ptr<const ThemeStyle> style) {
    if (!style) {
        return;
    }
    if (scopes_.empty()) {
        // Compares pointers, not contents: setting the same shared style again leaves
        // style_generation_ alone.
        if (style != style_) {
            replace_style(std::move(style));
        }
        return;
    }
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(imgui_);
    // Within a scope only the live ImGui style and the scope's entry change; style_ and its
    // generation stay. The pointer is moved into the scope last because it is still read here.
    ImGui::GetStyle() = style->imgui;
    ImGui::SetCurrentContext(previous);
    scopes_.back().style = std::move(style);
}

void KitContext::pop_scope() {
    if (!scopes_.empty()) {
        scopes_.pop_back();
    }
}

// The cast relies on UserData of the current context being null or a KitContext, as the
// constructor and begin_frame set it.
KitContext* current_kit_context() {
    if (ImGui::GetCurrentContext() == nullptr) {
        return nullptr;
    }
    return static_cast<KitContext*>(ImGui::GetIO().UserData);
}

// A focused widget is activated by Enter or Space without Ctrl or Command. The answer is true once
// per call, however many such presses are queued.
bool take_activation(KitContext& context, KitId id) {
    InputEventList& events = context.events();
    if (!context.focus().has(id) || !(events.key_pressed(Key::Enter) || events.key_pressed(Key::Space))) {
        return false;
    }
    // Takes all the queued presses of both keys, so that none of them activates another widget
    // later in the pass.
    while (events.consume_key(Key::Enter) || events.consume_key(Key::Space)) {
    }
    return true;
}

RepaintHandle::RepaintHandle(const KitContext& context) : link_(context.repaint_link()) {}

void RepaintHandle::request() const {
    if (!link_) return;
    // Held during the call as well, since the destructor of KitContext takes the same lock before
    // it clears the pointer.
    const std::scoped_lock guard(link_->lock);
    if (link_->context != nullptr) link_->context->request_repaint_from_any_thread();
}

}  // namespace kavri
