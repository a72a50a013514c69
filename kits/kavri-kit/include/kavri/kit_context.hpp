#pragma once
// The kit's state beside one ImGui context: UI memory, the frame's ordered
// input events, the pass number and frame clock, repaint and discard
// requests, accessibility nodes, keyboard focus, the installed style and the
// theme scopes. Found from ImGui's current context (current_kit_context).
//
// [UI thread] unless a member says otherwise.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kavri/accessibility.hpp"
#include "kavri/cursor_role.hpp"
#include "kavri/focus.hpp"
#include "kavri/font_table.hpp"
#include "kavri/input_event.hpp"
#include "kavri/kit_memory.hpp"
#include "kavri/kit_theme.hpp"
#include "kavri/persisted_store.hpp"
#include "kavri/shapes.hpp"
#include "platform/native_window.hpp"

struct ImGuiContext;
struct ImFontAtlas;

namespace kavri {

namespace detail {
struct RepaintLink;
}  // namespace detail

// One entry of the kit's region stack: a child region's style and, for a
// scoped theme, the theme it carries.
struct ThemeScope {
    std::shared_ptr<const ThemeStyle> style;
    std::optional<KitTheme> theme;
};

// What the window shell says of its window before each pass.
struct WindowState {
    bool maximized = false;
    bool fullscreen = false;
};

class KitContext {
public:
    // Creates an ImGui context on `shared_atlas` (null: an atlas of its own)
    // and binds to it. ImGui's keyboard navigation is off, its ini file unused.
    explicit KitContext(ImFontAtlas* shared_atlas = nullptr);
    ~KitContext();
    KitContext(const KitContext&) = delete;
    KitContext& operator=(const KitContext&) = delete;

    ImGuiContext* imgui() const { return imgui_; }

    // Starts a pass at `now_seconds` of the frame clock: makes this context
    // ImGui's current one, feeds ImGui's input state from the event list and
    // calls ImGui::NewFrame. The display size is set by the caller before.
    void begin_frame(double now_seconds);
    // Moves focus for an unconsumed Tab, ends ImGui's frame (ImGui::Render),
    // clears the event list and restores the previously current ImGui context.
    void end_frame();

    std::uint64_t pass() const { return pass_; }  // 1 in the first frame
    double now() const { return now_; }

    KitMemory& memory() { return memory_; }
    const KitMemory& memory() const { return memory_; }
    InputEventList& events() { return events_; }
    const InputEventList& events() const { return events_; }
    KitFocus& focus() { return focus_; }
    FontTable& fonts() { return fonts_; }
    const FontTable& fonts() const { return fonts_; }
    // Raised by every build of the context's font atlas
    // (build_font_definitions): a copy of the atlas is renewed when it differs.
    std::uint64_t atlas_generation() const { return atlas_generation_; }
    void mark_atlas_built() { ++atlas_generation_; }

    // The preferences kept across runs (the persisted part of UI memory):
    // null until the shell attaches them. The shell saves them.
    PersistedStore* persisted() { return persisted_ ? &*persisted_ : nullptr; }
    const PersistedStore* persisted() const { return persisted_ ? &*persisted_ : nullptr; }
    void attach_persisted(PersistedStore store) { persisted_.emplace(std::move(store)); }

    // Repaints: as soon as possible, or after `seconds` (negative or NaN: at
    // once). The shell sleeps until the earliest request or the next event.
    void request_repaint() { request_repaint_after(0.0); }
    void request_repaint_after(double seconds);
    // The frame-clock time of the earliest request since this pass began; none: wait for input.
    std::optional<double> repaint_deadline() const { return repaint_deadline_; }
    // [any-thread] Called by request_repaint_from_any_thread; the shell sets it to wake its loop.
    void set_wake(std::function<void()> wake);
    // [any-thread] Asks the shell for one more frame.
    void request_repaint_from_any_thread() const;
    // The link that RepaintHandle copies share; cut when this context ends.
    const std::shared_ptr<detail::RepaintLink>& repaint_link() const { return repaint_link_; }

    // Asks for another pass at once; `reason` is a diagnostic only.
    void request_discard(std::string reason);
    // Whether this pass will be thrown away: never with ImGui, which keeps
    // every pass; the test hook can say otherwise for chosen passes.
    bool will_discard() const;
    const std::vector<std::string>& discard_reasons() const { return discard_reasons_; }

    // Puts `text` on the clipboard: kept here (what a headless context
    // offers its readers) and handed to the shell's hooks when installed.
    void set_clipboard_text(std::string text);
    const std::string& clipboard_text() const { return clipboard_text_; }

    // The pointer shape of this pass; Default again at every begin_frame.
    void set_cursor_role(CursorRole role) { cursor_role_ = role; }
    CursorRole cursor_role() const { return cursor_role_; }

    void report_access_node(AccessNode node) { access_nodes_.push_back(std::move(node)); }
    const std::vector<AccessNode>& access_nodes() const { return access_nodes_; }
    // The texts shortened with "…" in this pass to fit their slots, in full.
    void report_elided_text(std::string text) { elided_texts_.push_back(std::move(text)); }
    const std::vector<std::string>& elided_texts() const { return elided_texts_; }
    // The node reported last under `id` in this pass; null when none was.
    AccessNode* find_access_node(KitId id);

    // The style installed through the kit (shared), and a counter bumped
    // whenever it is replaced. replace_style also writes ImGui's style.
    const std::shared_ptr<const ThemeStyle>& style() const { return style_; }
    std::uint64_t style_generation() const { return style_generation_; }
    void replace_style(std::shared_ptr<const ThemeStyle> style);
    // ImGui's live style with the kit settings of the innermost region.
    ThemeStyle region_style() const;
    // ImGui's live style with the context's kit settings.
    ThemeStyle context_style() const;

    // The context's light/dark theme preference.
    bool dark_preference() const { return dark_preference_; }
    void set_dark_preference(bool dark) { dark_preference_ = dark; }
    // What the operating system says of its theme: none when unknown.
    std::optional<bool> system_dark() const { return system_dark_; }
    void set_system_dark(std::optional<bool> dark) { system_dark_ = dark; }

    // The region stack of scoped themes, innermost last.
    const std::vector<ThemeScope>& scopes() const { return scopes_; }
    void push_scope(ThemeScope scope);
    void pop_scope();
    // Makes the innermost region (or the context outside every scope) draw
    // with `style` from now on.
    void set_region_style(std::shared_ptr<const ThemeStyle> style);

    // Whether the window holds the input focus: follows the focus events of
    // the event list; true until the first one.
    bool window_focused() const { return window_focused_; }
    const WindowState& window_state() const { return window_state_; }
    void set_window_state(WindowState state) { window_state_ = state; }
    // The native window the shell runs this context in; empty headless.
    const platform::NativeWindow& native_window() const { return native_window_; }
    void set_native_window(platform::NativeWindow window) { native_window_ = window; }
    // Forgets the pointer buttons held, for a press the window manager took
    // over: its release never reaches this window.
    void release_pointer_buttons();
    // Where the event list last put the pointer; none after it left or
    // before it was known.
    std::optional<Point> pointer_position() const { return pointer_; }

    // The test hook behind will_discard (kavri-kit-testing sets it).
    void set_discard_hook(std::function<bool(std::uint64_t pass)> hook) { discard_hook_ = std::move(hook); }

private:
    ImGuiContext* imgui_ = nullptr;
    ImGuiContext* previous_ = nullptr;
    KitMemory memory_;
    InputEventList events_;
    KitFocus focus_;
    FontTable fonts_;
    std::uint64_t atlas_generation_ = 0;
    std::optional<PersistedStore> persisted_;
    std::uint64_t pass_ = 0;
    double now_ = 0.0;
    bool frame_started_ = false;
    std::optional<double> repaint_deadline_;
    mutable std::mutex wake_lock_;  // guards wake_ against the shell replacing it
    std::function<void()> wake_;
    std::shared_ptr<detail::RepaintLink> repaint_link_;
    std::vector<std::string> discard_reasons_;
    std::function<bool(std::uint64_t)> discard_hook_;
    std::vector<AccessNode> access_nodes_;
    std::vector<std::string> elided_texts_;
    CursorRole cursor_role_ = CursorRole::Default;
    std::string clipboard_text_;
    std::shared_ptr<const ThemeStyle> style_;
    std::uint64_t style_generation_ = 0;
    bool dark_preference_ = true;
    std::optional<bool> system_dark_;
    std::vector<ThemeScope> scopes_;
    bool window_focused_ = true;
    WindowState window_state_;
    platform::NativeWindow native_window_;
    std::uint8_t buttons_down_ = 0;  // pointer buttons held at the end of the last pass
    std::optional<Point> pointer_;  // where the event list last put the pointer; none: it left
    std::vector<bool> keys_down_;
};

// The kit context bound to ImGui's current context; null when there is none.
KitContext* current_kit_context();

// The pointer's latest position on `context` (see KitContext::pointer_position).
inline std::optional<Point> latest_pointer_position(const KitContext& context) { return context.pointer_position(); }

// The five UI-memory operations on a context.
template <class T>
std::optional<T> read_ui_state(const KitContext& context, KitId id) {
    return context.memory().read<T>(id);
}
template <class T>
void write_ui_state(KitContext& context, KitId id, T value) {
    context.memory().write<T>(id, std::move(value));
}
template <class T>
std::optional<T> take_ui_state(KitContext& context, KitId id) {
    return context.memory().take<T>(id);
}
template <class T>
void clear_ui_state(KitContext& context, KitId id) {
    context.memory().clear<T>(id);
}
template <class T, class Step>
auto update_ui_state(KitContext& context, KitId id, T fallback, Step&& step) {
    return context.memory().update<T>(id, std::move(fallback), std::forward<Step>(step));
}

// Whether the focused kit control `id` got the simulated primary click
// (Enter or Space); this frame's Enter and Space presses are then consumed.
bool take_activation(KitContext& context, KitId id);

}  // namespace kavri
