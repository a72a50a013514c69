/*
 * Runs an editor on its own thread and joins it to a host-supplied surface through the callbacks
 * of a descriptor. Each turn of the loop applies queued view events, polls one batch of input
 * records, draws if a frame is due, hands the pixels to the host and then waits in the host's
 * wait_input callback. Whoever holds the editor handle talks to that thread through two shared
 * objects, a bounded event channel and a stop flag. Ending an editor means setting the flag,
 * closing the channel and then joining, in that order.
 */
#include "sorvint/shell/editor/embedded/surface_editor.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "kavri/hosted/editor_input.hpp"
#include "kavri/kit_context.hpp"
#include "platform/threads.hpp"
#include "sorvint/plugin/abi/text_fields.hpp"
#include "sorvint/state/editor/host_values.hpp"

namespace sorvint {

namespace {

constexpr double kFrameBudgetSeconds = 0.016;
constexpr double kIdleWaitSeconds = 0.025;
constexpr std::uint32_t kMaxWaitMilliseconds = 100;

// The kept bits are cast without translation, so kavri::Modifiers must use the same bit values as
// the surface constants. Bits outside the four are dropped before the cast.
kavri::Modifiers modifiers_of(std::uint32_t bits) {
    return static_cast<kavri::Modifiers>(
        bits & (VST3_SURFACE_SHIFT | VST3_SURFACE_CONTROL | VST3_SURFACE_ALT | VST3_SURFACE_COMMAND));
}

// The UTF-8 form of a scalar value; empty for surrogates and values past U+10FFFF.
std::string utf8_of(std::uint32_t scalar) {
    std::string text;
    if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) return text;
    append_utf8(text, scalar);
    return text;
}

// A number without a button gives nullopt, and poll_surface_input then drops the whole press or
// release.
std::optional<kavri::PointerButton> button_of(std::uint32_t detail) {
    switch (detail) {
        case 0:
            return kavri::PointerButton::Primary;
        case 1:
            return kavri::PointerButton::Secondary;
        case 2:
            return kavri::PointerButton::Middle;
        default:
            return std::nullopt;
    }
}

// Applies the view's waiting events; false when the loop is to end.
bool apply_view_events(EditorRuntime& runtime, ViewEventChannel& channel, const std::atomic<bool>& stop) {
    for (;;) {
        if (stop.load()) return false;
        std::optional<ViewEvent> event = channel.try_receive();
        // Events queued before the channel was closed are still applied, because closed() is asked
        // only once the queue is empty.
        if (!event) return !channel.closed();
        if (std::holds_alternative<view_event::Close>(*event)) return false;
        if (const auto* resize = std::get_if<view_event::Resize>(&*event)) {
            runtime.set_size({resize->width, resize->height});
        } else if (const auto* scale = std::get_if<view_event::Scale>(&*event)) {
            runtime.set_scale(scale->factor);
        } else if (const auto* focus = std::get_if<view_event::Focus>(&*event)) {
            runtime.set_focused(focus->focused);
        }
        runtime.redraw_now();
    }
}

// The wait after an iteration, in seconds; 0 starts the next one at once.
double pacing_wait(const EditorRuntime& runtime, bool drew, double iteration_seconds) {
    // After a 4 ms iteration that drew, the budget leaves 12 ms. A deadline 20 ms away stretches
    // that to 20 ms, and one 500 ms away is cut to 25 ms by the final min. An iteration of 20 ms
    // uses up the budget, so with no deadline the result is 0.
    const std::optional<double> to_deadline = runtime.seconds_to_deadline();
    double wait = 0.0;
    if (drew) {
        const double budget = std::max(0.0, kFrameBudgetSeconds - iteration_seconds);
        wait = to_deadline ? std::max(budget, *to_deadline) : budget;
    } else {
        // With nothing drawn the frame budget plays no part: the deadline alone sets the wait, or
        // the idle wait if there is none.
        wait = to_deadline.value_or(kIdleWaitSeconds);
    }
    return std::min(wait, kIdleWaitSeconds);
}

void run_surface_loop(EditorRuntime& runtime, ViewEventChannel& channel, const std::atomic<bool>& stop,
                      SurfaceInputState& state) {
    // Kept outside the loop so that its storage is reused from frame to frame.
    std::vector<std::uint32_t> straight;
    for (;;) {
        if (stop.load()) return;
        const auto iteration_start = std::chrono::steady_clock::now();
        // View events come first, so a resize or a new scale already holds for the frame drawn in
        // this same turn.
        if (!apply_view_events(runtime, channel, stop) || stop.load()) return;

        std::vector<kavri::InputEvent> events = poll_surface_input(state);
        const bool host_changed = state.host_dark || state.host_language;
        if (host_changed) {
            // The kit is written under the GUI mutex. Both values are reset afterwards, so each
            // host change is written once and does not ask for another frame on the next turn.
            std::lock_guard lock(editor_gui_mutex());
            if (state.host_dark) write_host_dark(runtime.kit(), *state.host_dark);
            if (state.host_language) write_host_language(runtime.kit(), *state.host_language);
            state.host_dark.reset();
            state.host_language.reset();
        }

        bool drew = false;
        // The polled events live for this turn only and reach the kit through the draw, which is
        // why frame_due is told whether there are any.
        if (runtime.frame_due(!events.empty(), host_changed)) {
            // Set before the outcome is known: a draw that returns false is still paced by the
            // frame budget.
            drew = true;
            const PixelSize size = runtime.size();
            const float scale = runtime.scale();
            const bool drawn = runtime.draw([&](kavri::KitContext& kit, double now) {
                // Events are queued before begin_frame so that the frame about to start can see
                // them.
                for (kavri::InputEvent& event : events) kit.events().push(std::move(event));
                // GetIO works on the current context, so the kit's context is made current for the
                // size update and the earlier one is put back.
                ImGuiContext* previous = ImGui::GetCurrentContext();
                ImGui::SetCurrentContext(kit.imgui());
                ImGuiIO& io = ImGui::GetIO();
                // ImGui gets the size in logical units and the scale separately: 1200 by 800
                // pixels at scale 2 become a display of 600 by 400.
                io.DisplaySize = {static_cast<float>(size.width) / scale, static_cast<float>(size.height) / scale};
                io.DisplayFramebufferScale = {scale, scale};
                ImGui::SetCurrentContext(previous);
                kit.begin_frame(now);
            });
            if (drawn) {
                // The conversion works in place, so it is done on a copy and the runtime's own
                // pixels stay premultiplied.
                straight.assign(runtime.pixels().begin(), runtime.pixels().end());
                unpremultiply_pixels(straight);
                surface_present(state.descriptor, straight, size.width, size.height);
                update_surface_cursor(state, runtime.cursor());
            }
        }
        // Checked again after the draw so that a stop request is not held up by another wait.
        if (stop.load()) return;

        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - iteration_start).count();
        const double wait = pacing_wait(runtime, drew, elapsed);
        if (wait > 0.0) {
            // Rounding up keeps a fraction of a millisecond from shortening the wait: 12.4 ms
            // becomes 13.
            surface_wait(state.descriptor, static_cast<std::uint32_t>(std::ceil(wait * 1000.0)));
        }
    }
}

}  // namespace

// Blocks while the queue is full. A return of false means the channel is closed and the event was
// dropped, even if there was room.
bool ViewEventChannel::send(ViewEvent event) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return closed_ || events_.size() < kViewEventCapacity; });
    if (closed_) return false;
    events_.push_back(std::move(event));
    return true;
}

std::optional<ViewEvent> ViewEventChannel::try_receive() {
    std::lock_guard lock(mutex_);
    if (events_.empty()) return std::nullopt;
    ViewEvent event = std::move(events_.front());
    events_.pop_front();
    // One event taken frees one place, so a single waiting sender is enough to wake.
    room_.notify_one();
    return event;
}

void ViewEventChannel::close() {
    {
        // The flag changes under the mutex, otherwise a sender that has just tested it could go to
        // sleep after the notification and stay there.
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    room_.notify_all();
}

bool ViewEventChannel::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::uint32_t surface_poll_events(const FrameSurfaceDescriptor& descriptor,
                                  std::span<FrameSurfaceInputEvent, kSurfacePollCapacity> events) {
    // Records the callback leaves unwritten keep default values, and the cap below keeps a larger
    // answer from leading the caller past the end of the array.
    std::fill(events.begin(), events.end(), FrameSurfaceInputEvent{});
    const std::uint32_t answered = descriptor.poll_input(descriptor.context, events.data(), kSurfacePollCapacity);
    return std::min(answered, kSurfacePollCapacity);
}

std::vector<kavri::InputEvent> poll_surface_input(SurfaceInputState& state) {
    std::array<FrameSurfaceInputEvent, kSurfacePollCapacity> records{};
    const std::uint32_t count = surface_poll_events(state.descriptor, records);
    std::vector<kavri::InputEvent> events;
    for (std::uint32_t i = 0; i < count; ++i) {
        const FrameSurfaceInputEvent& r = records[i];
        // Taken from each record whatever its kind, so the state keeps the modifiers of the latest
        // one.
        state.modifiers = modifiers_of(r.modifiers);
        switch (r.kind) {
            case VST3_SURFACE_POINTER_MOVED:
                events.emplace_back(kavri::PointerMoved{r.x, r.y});
                break;
            case VST3_SURFACE_BUTTON_PRESSED:
            case VST3_SURFACE_BUTTON_RELEASED:
                if (const auto button = button_of(r.detail)) {
                    events.emplace_back(kavri::ButtonEvent{*button, r.kind == VST3_SURFACE_BUTTON_PRESSED, r.x, r.y,
                                                           state.modifiers, 1});
                }
                break;
            case VST3_SURFACE_POINTER_LEFT:
                events.emplace_back(kavri::PointerLeft{});
                break;
            case VST3_SURFACE_WHEEL:
                events.emplace_back(kavri::WheelEvent{r.x, r.y, kavri::WheelUnit::Line, state.modifiers});
                break;
            case VST3_SURFACE_KEY_PRESSED:
            case VST3_SURFACE_KEY_RELEASED:
                if (const auto key = kavri::editor_key_of_code(r.code)) {
                    events.emplace_back(
                        kavri::KeyEvent{*key, r.kind == VST3_SURFACE_KEY_PRESSED, false, state.modifiers});
                }
                break;
            case VST3_SURFACE_TEXT:
                if (std::string text = utf8_of(r.code); !text.empty())
                    events.emplace_back(kavri::TextEvent{std::move(text)});
                break;
            case VST3_SURFACE_THEME:
                // Either field can say dark: detail 0 with x 1.0 is dark, detail 0 with x 0.0 is
                // light. If a batch holds several theme records, the last one counts.
                state.host_dark = r.detail != 0 || r.x > 0.5f;
                break;
            case VST3_SURFACE_LANGUAGE:
                // Details 1 to 9 are cast directly, so they must match the UiLanguage values; 0 or
                // 10 gives English.
                state.host_language = r.detail >= 1 && r.detail <= 9 ? static_cast<kavri::UiLanguage>(r.detail)
                                                                     : kavri::UiLanguage::English;
                break;
            default:
                break;  // raise, appearance and unknown kinds
        }
    }
    return events;
}

void update_surface_cursor(SurfaceInputState& state, kavri::CursorRole role) {
    const std::uint32_t code = kavri::editor_cursor_code(role);
    // The host is called only when the code changes. The state starts with no code sent, so the
    // first role goes out.
    if (state.cursor_sent == code) return;
    state.cursor_sent = code;
    state.descriptor.set_cursor(state.descriptor.context, code);
}

void surface_present(const FrameSurfaceDescriptor& descriptor, std::span<const std::uint32_t> pixels,
                     std::uint32_t width, std::uint32_t height) {
    // The product is formed in 64 bits, since 65536 by 65536 would wrap to 0 in 32. The callback
    // gets no buffer length, so a frame larger than the span must be refused here.
    const std::uint64_t area = std::uint64_t{width} * height;
    if (area == 0 || area > pixels.size()) return;
    descriptor.submit_frame(descriptor.context, reinterpret_cast<const std::uint8_t*>(pixels.data()), width, height);
}

// The clamp turns 0 into 1 and 500 into 100, which bounds the time asked for before the loop looks
// at its stop flag again.
void surface_wait(const FrameSurfaceDescriptor& descriptor, std::uint32_t milliseconds) {
    (void)descriptor.wait_input(descriptor.context, std::clamp<std::uint32_t>(milliseconds, 1, kMaxWaitMilliseconds));
}

// Divides each colour by alpha, rounding to nearest: a channel of 64 at alpha 128 gives (16320 +
// 64) / 128 = 128. Opaque pixels are unchanged, and alpha 0 is handled apart because it cannot be
// a divisor.
void unpremultiply_pixels(std::span<std::uint32_t> pixels) noexcept {
    for (std::uint32_t& pixel : pixels) {
        const std::uint32_t alpha = pixel >> 24;
        if (alpha == 255) continue;
        if (alpha == 0) {
            pixel = 0;
            continue;
        }
        std::uint32_t out = alpha << 24;
        for (int shift = 0; shift < 24; shift += 8) {
            const std::uint32_t channel = (pixel >> shift) & 0xFF;
            // A channel above its alpha would exceed 255 and spill into the next one: 200 at alpha
            // 100 gives 510 before the cap.
            out |= std::min<std::uint32_t>(255, (channel * 255 + alpha / 2) / alpha) << shift;
        }
        pixel = out;
    }
}

// Each step has its own catch, so a failure in one does not skip the next, and no exception
// reaches the noexcept boundary, where it would end the process. The runtime is closed and
// destroyed on this thread. Closing the channel comes last and releases senders still blocked in
// send.
void editor_thread_main(SurfaceEditorStart start) noexcept {
    SurfaceInputState state{start.descriptor, std::nullopt, std::nullopt, std::nullopt, kavri::Modifiers::None};
    try {
        if (!start.stop->load()) run_surface_loop(*start.runtime, *start.channel, *start.stop, state);
    } catch (...) {
        // The editor ends; the host's next attach starts a new one.
    }
    try {
        start.runtime->close();
    } catch (...) {
    }
    try {
        start.runtime.reset();
    } catch (...) {
    }
    start.channel->close();
}

std::optional<SurfaceEditor> start_surface_thread(const FrameSurfaceDescriptor& descriptor,
                                                  std::unique_ptr<EditorRuntime> runtime, std::uint64_t number) {
    SurfaceEditor editor{std::make_shared<ViewEventChannel>(), std::make_shared<std::atomic<bool>>(false), {}};
    // The thread takes sole ownership of the runtime, while channel and stop flag are shared with
    // the returned handle. If the thread cannot be created, the runtime is destroyed here and the
    // caller gets nullopt.
    SurfaceEditorStart start{descriptor, std::move(runtime), editor.channel, editor.stop};
    try {
        editor.thread = std::thread([start = std::move(start), number]() mutable {
            (void)platform::set_current_thread_name(fmt::format("sorvint-ed-{}", number));
            editor_thread_main(std::move(start));
        });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    return editor;
}

// Must not run on the editor thread itself, which cannot join itself. A second call on the same
// handle does nothing more, as the channel is gone and the thread no longer joinable.
void close_surface_editor(SurfaceEditor& editor) noexcept {
    if (editor.stop) editor.stop->store(true);
    if (editor.channel) {
        editor.channel->close();
        editor.channel.reset();
    }
    if (editor.thread.joinable()) editor.thread.join();
}

}  // namespace sorvint
