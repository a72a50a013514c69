// Sections: presenting and painting; the repaint timer.

#include <fmt/format.h>

#include <limits>
#include <new>

#include "shell/child_window/child_window_shared.hpp"

namespace kavri {

// ---- presenting and painting ----
std::expected<void, ChildWindowError> present_child_frame(NativeChildWindow& window,
                                                          std::span<const std::uint32_t> pixels) {
    if (const auto checked = check_window_thread(window); !checked) return std::unexpected(checked.error());
    const ChildSize size = child_window_size(window);
    const std::uint64_t expected = std::uint64_t{size.width} * size.height;
    if (size.width > kMaxChildSide || size.height > kMaxChildSide || expected > kMaxChildPixels) {
        return std::unexpected(ChildWindowError::of(ChildWindowError::Kind::InvalidSize));
    }
    if (pixels.size() != expected) {
        return std::unexpected(ChildWindowError{ChildWindowError::Kind::FrameSizeMismatch, expected, pixels.size(), {}});
    }
    if (expected == 0) return {};
    std::shared_ptr<PresentedFrame> frame;
    try {
        frame = std::make_shared<PresentedFrame>(
            PresentedFrame{std::vector<std::uint32_t>(pixels.begin(), pixels.end()), size.width, size.height});
    } catch (const std::bad_alloc&) {
        return std::unexpected(ChildWindowError::of(ChildWindowError::Kind::FrameAllocationFailed));
    }
    ChildWindowShared& shared = *window.shared();
    {
        const std::lock_guard lock(shared.frame_lock);
        shared.latest_frame = frame;
    }
    if (const auto put = shared.native->put_image(frame->pixels, frame->width, frame->height); !put) {
        return std::unexpected(detail::call_failed(put.error()));
    }
    return {};
}

namespace detail {

void paint_child_window(ChildWindowShared& shared) {
    std::shared_ptr<const PresentedFrame> frame;
    {
        const std::lock_guard lock(shared.frame_lock);
        frame = shared.latest_frame;
    }
    // An older size is drawn as it is, the rest black, until the next frame.
    if (frame) {
        (void)shared.native->put_image(frame->pixels, frame->width, frame->height);
    } else {
        (void)shared.native->fill_black();
    }
}

}  // namespace detail

// ---- the repaint timer ----
namespace {

constexpr std::uint64_t kLongestPeriodMs = 60'000;

std::optional<std::uint64_t> period_ms(std::uint64_t seconds, std::uint32_t nanoseconds) {
    const std::uint64_t from_nanoseconds = nanoseconds / 1'000'000u;
    if (seconds > (std::numeric_limits<std::uint64_t>::max() - from_nanoseconds) / 1000u) return std::nullopt;
    const std::uint64_t ms = seconds * 1000u + from_nanoseconds;
    if (ms == 0 || ms > kLongestPeriodMs) return std::nullopt;
    return ms;
}

Vst3ITimerHandler* timer_of(ChildWindowShared& shared) {
    return reinterpret_cast<Vst3ITimerHandler*>(shared.timer_handler);
}

}  // namespace

std::expected<void, ChildWindowError> start_child_timer(NativeChildWindow& window, std::uint64_t seconds,
                                                        std::uint32_t nanoseconds, std::function<void()> wake) {
    if (const auto checked = check_window_thread(window); !checked) return std::unexpected(checked.error());
    const std::optional<std::uint64_t> period = period_ms(seconds, nanoseconds);
    if (!period) return std::unexpected(ChildWindowError::message_of(kInvalidChildTimerPeriod));
    ChildWindowShared& shared = *window.shared();
    // A window that does not show holds its timer: registered once it shows again.
    if (shared.viewable) {
        Vst3IRunLoop* loop = shared.run_loop;
        const std::optional<std::uint64_t> old = shared.timer_registered ? shared.timer_period_ms : std::nullopt;
        if (old) loop->vtbl->unregister_timer(loop, timer_of(shared));
        shared.timer_registered = false;
        const vst3_tresult registered = loop->vtbl->register_timer(loop, timer_of(shared), *period);
        if (registered != VST3_RESULT_OK) {
            shared.timer_registered = old && loop->vtbl->register_timer(loop, timer_of(shared), *old) == VST3_RESULT_OK;
            if (!shared.timer_registered) shared.timer_period_ms.reset();
            return std::unexpected(ChildWindowError::message_of(fmt::format("registerTimer: {}", registered)));
        }
        shared.timer_registered = true;
    }
    shared.timer_period_ms = period;
    auto callback = std::make_shared<const std::function<void()>>(std::move(wake));
    {
        const std::lock_guard lock(shared.wake_lock);
        std::swap(shared.wake, callback);
    }
    return {};
}

std::expected<void, ChildWindowError> stop_child_timer(NativeChildWindow& window) {
    if (const auto checked = check_window_thread(window); !checked) return std::unexpected(checked.error());
    ChildWindowShared& shared = *window.shared();
    std::shared_ptr<const std::function<void()>> dropped;
    {
        const std::lock_guard lock(shared.wake_lock);
        dropped = std::move(shared.wake);
    }
    if (shared.timer_registered) {
        shared.run_loop->vtbl->unregister_timer(shared.run_loop, timer_of(shared));
        shared.timer_registered = false;
    }
    shared.timer_period_ms.reset();
    return {};
}

namespace detail {

void set_child_viewable(ChildWindowShared& shared, bool viewable) {
    if (shared.viewable == viewable) return;
    shared.viewable = viewable;
    if (!shared.timer_period_ms) return;
    Vst3IRunLoop* loop = shared.run_loop;
    if (!viewable && shared.timer_registered) {
        loop->vtbl->unregister_timer(loop, timer_of(shared));
        shared.timer_registered = false;
    } else if (viewable && !shared.timer_registered) {
        const vst3_tresult registered = loop->vtbl->register_timer(loop, timer_of(shared), *shared.timer_period_ms);
        shared.timer_registered = registered == VST3_RESULT_OK;
        if (!shared.timer_registered) log_caught_failure("registering the timer again");
    }
}

}  // namespace detail

namespace detail {

void tick_child_timer(const std::shared_ptr<ChildWindowShared>& shared) {
    dispatch_child_events(shared);
    if (shared->window.load() == 0) return;
    std::shared_ptr<const std::function<void()>> wake;
    {
        const std::lock_guard lock(shared->wake_lock);
        wake = shared->wake;
    }
    if (!wake || !*wake) return;
    // Inside the call the handle may be dropped: the module then stays loaded.
    ++shared->dispatch_depth;
    struct Leave {
        std::atomic<std::uint64_t>& depth;
        ~Leave() { --depth; }
    } leave{shared->dispatch_depth};
    (*wake)();
}

}  // namespace detail
}  // namespace kavri
