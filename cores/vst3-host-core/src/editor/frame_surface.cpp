/*
 * Carries frames from a plug-in to the host and input events the other way, through a table of
 * plain functions. The plug-in calls the functions in the descriptor with the state as context;
 * they check the arguments and forward to FrameSurfaceState, and no exception leaves them. Frames,
 * input and preferred size each have their own mutex, so a large frame copy does not block input.
 * Only the latest frame is kept, and a serial tells the host whether it is new.
 */
#include "vst3host/editor/frame_surface.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace vst3host {

namespace {

// Relies on the settings kinds being numbered without gaps from VST3_SURFACE_THEME to
// VST3_SURFACE_APPEARANCE; another kind numbered in between would be treated as a setting.
bool is_settings_kind(std::uint32_t kind) { return kind >= VST3_SURFACE_THEME && kind <= VST3_SURFACE_APPEARANCE; }

// Kinds a full queue gives up, most expendable first.
constexpr std::uint32_t kExpendableKinds[] = {VST3_SURFACE_POINTER_MOVED, VST3_SURFACE_WHEEL,
                                              VST3_SURFACE_POINTER_LEFT};

bool is_expendable(std::uint32_t kind) {
    return std::find(std::begin(kExpendableKinds), std::end(kExpendableKinds), kind) != std::end(kExpendableKinds);
}

// Makes room for `event` in a full queue; false when it is not to be queued.
// Presses, releases, keys and text are never dropped (a button would stay
// down, a key vanish): the oldest move, wheel step or pointer-left goes
// first; a settings or raise event replaces one of its own kind; with none
// of these queued, an expendable event is refused and the others are
// appended anyway.
bool make_room(std::vector<FrameSurfaceInputEvent>& queue, const FrameSurfaceInputEvent& event) {
    const auto erase_first = [&](std::uint32_t kind) {
        const auto found = std::find_if(queue.begin(), queue.end(), [&](const auto& e) { return e.kind == kind; });
        if (found == queue.end()) return false;
        queue.erase(found);
        return true;
    };
    // The older value is out of date once a newer one arrives. If none of this kind is queued, the
    // search for an expendable event below still applies.
    if (is_settings_kind(event.kind) && erase_first(event.kind)) return true;
    for (const std::uint32_t kind : kExpendableKinds) {
        if (erase_first(kind)) return true;
    }
    // Nothing could be removed. Returning true here lets the queue grow past kInputQueueLimit,
    // which is accepted so that a release or key is not lost.
    return !is_expendable(event.kind);
}

template <class R, class Body>
R guarded(void* context, R neutral, Body&& body) noexcept {
    // The callers are noexcept and are entered from plug-in code, so an exception that got past
    // this point would end the process. A null context or a throw gives the neutral value instead.
    if (context == nullptr) return neutral;
    try {
        return body(*static_cast<FrameSurfaceState*>(context));
    } catch (...) {
        return neutral;
    }
}

}  // namespace

FrameSurfaceState::FrameSurfaceState(RedrawWaker waker) : waker_(std::move(waker)) {
    input_slot_.queue.reserve(kInputQueueReserve);
}

// Called with no mutex held, so the waker may call back into the state, for instance to take the
// frame. What it throws is swallowed.
void FrameSurfaceState::wake_redraw() noexcept {
    try {
        if (waker_) waker_();
    } catch (...) {
    }
}

void FrameSurfaceState::store_frame(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height) {
    // At most 8192 x 8192 x 4 bytes: computed in 64 bits.
    const std::uint64_t bytes = std::uint64_t{width} * height * 4;
    {
        std::lock_guard lock(frame_mutex_);
        try {
            // Reuses the buffer when it is large enough. If growing fails, the vector is
            // unchanged, so the previous frame stays whole with its size and serial.
            frame_slot_.frame.pixels.resize(bytes);
        } catch (const std::bad_alloc&) {
            return;  // the frame is dropped
        }
        // Copies rows without gaps, four bytes a pixel, so pixels must hold width * height * 4
        // bytes; 640 x 480 needs 1228800.
        std::memcpy(frame_slot_.frame.pixels.data(), pixels, bytes);
        frame_slot_.frame.width = width;
        frame_slot_.frame.height = height;
        ++frame_slot_.serial;
    }
    wake_redraw();
}

std::optional<SurfaceFrame> FrameSurfaceState::take_frame(std::uint64_t& last_serial) {
    std::lock_guard lock(frame_mutex_);
    const SurfaceFrame& frame = frame_slot_.frame;
    if (frame_slot_.serial == last_serial || frame.width == 0 || frame.height == 0 || frame.pixels.empty()) {
        return std::nullopt;
    }
    // The copy is made before last_serial changes. If it throws for lack of memory, the caller
    // still counts the frame as unseen and can try again.
    SurfaceFrame copy = frame;
    last_serial = frame_slot_.serial;
    return copy;
}

void FrameSurfaceState::push_input(const FrameSurfaceInputEvent& event) {
    {
        std::lock_guard lock(input_mutex_);
        std::vector<FrameSurfaceInputEvent>& queue = input_slot_.queue;
        // Only a move directly after another move is replaced, so moves on either side of a press
        // keep their place. This needs no room and works on a full queue too.
        if (event.kind == VST3_SURFACE_POINTER_MOVED && !queue.empty() &&
            queue.back().kind == VST3_SURFACE_POINTER_MOVED) {
            queue.back() = event;  // consecutive moves coalesce
        } else if (queue.size() < kInputQueueLimit || make_room(queue, event)) {
            queue.push_back(event);
        }
        // Set even if the event was refused, so the plug-in still wakes and can empty the full
        // queue.
        input_slot_.wake = true;
    }
    input_changed_.notify_one();
}

void FrameSurfaceState::wake_input() {
    {
        std::lock_guard lock(input_mutex_);
        input_slot_.wake = true;
    }
    input_changed_.notify_one();
}

void FrameSurfaceState::close_input() {
    {
        std::lock_guard lock(input_mutex_);
        input_slot_.wake = true;
        input_slot_.closed = true;
    }
    input_changed_.notify_all();
}

// Hands out the oldest events first: with 10 queued and a capacity of 4, the first 4 are copied
// and 6 remain. The events array must have room for capacity entries.
std::uint32_t FrameSurfaceState::poll_input(FrameSurfaceInputEvent* events, std::uint32_t capacity) {
    std::lock_guard lock(input_mutex_);
    std::vector<FrameSurfaceInputEvent>& queue = input_slot_.queue;
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(capacity, queue.size()));
    std::copy_n(queue.begin(), count, events);
    queue.erase(queue.begin(), queue.begin() + count);
    return count;
}

// Returns true for a queued event, a wake or a close, so a poll afterwards may well find nothing.
// Once closed it never blocks again, because closed is not cleared.
bool FrameSurfaceState::wait_input(std::uint32_t timeout_ms) {
    std::unique_lock lock(input_mutex_);
    const auto ready = [this] { return input_slot_.closed || input_slot_.wake || !input_slot_.queue.empty(); };
    if (!ready()) {
        input_changed_.wait_for(lock, std::chrono::milliseconds(std::min(timeout_ms, kMaxInputWaitMs)), ready);
    }
    const bool woken = ready();
    // Uses up the wake but not the queue: events left behind by a small poll make the next wait
    // return at once.
    input_slot_.wake = false;
    return woken;
}

void FrameSurfaceState::set_preferred_size(LogicalSize size) {
    {
        std::lock_guard lock(size_mutex_);
        preferred_ = size;
    }
    wake_redraw();
}

LogicalSize FrameSurfaceState::preferred_size() {
    std::lock_guard lock(size_mutex_);
    return preferred_;
}

void submit_frame(void* context, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height) noexcept {
    guarded(context, 0, [&](FrameSurfaceState& state) {
        // Sizes are checked here because store_frame trusts them for its allocation and copy. A
        // frame that fails is ignored without a redraw.
        if (pixels == nullptr || width == 0 || width > kMaxSurfaceSide || height == 0 || height > kMaxSurfaceSide) {
            return 0;
        }
        state.store_frame(pixels, width, height);
        return 0;
    });
}

std::uint32_t poll_input(void* context, FrameSurfaceInputEvent* events, std::uint32_t capacity) noexcept {
    return guarded(context, std::uint32_t{0}, [&](FrameSurfaceState& state) {
        return events == nullptr || capacity == 0 ? 0 : state.poll_input(events, capacity);
    });
}

std::uint8_t wait_input(void* context, std::uint32_t timeout_ms) noexcept {
    return guarded(context, std::uint8_t{0},
                   [&](FrameSurfaceState& state) { return static_cast<std::uint8_t>(state.wait_input(timeout_ms)); });
}

void set_cursor(void* context, std::uint32_t value) noexcept {
    guarded(context, 0, [&](FrameSurfaceState& state) {
        state.set_cursor(value);
        return 0;
    });
}

// The descriptor holds a plain pointer to the state and does not own it, so the state must outlive
// each use of the descriptor and must not move.
FrameSurfaceDescriptor frame_surface_descriptor(FrameSurfaceState& state) {
    return FrameSurfaceDescriptor{VST3_FRAME_SURFACE_VERSION, VST3_FRAME_SURFACE_DESCRIPTOR_SIZE, &state,
                                  submit_frame, poll_input, wait_input, set_cursor};
}

}  // namespace vst3host
