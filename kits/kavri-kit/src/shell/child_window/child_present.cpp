// Sections: presenting and painting; the repaint timer.

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "shell/child_window/child_window_shared.hpp"

namespace kavri {

namespace {

using platform::x11::PixelRect;

// Changes are looked for in tiles of this side; a run of changed tiles in a
// band of rows becomes one part.
constexpr std::uint32_t kChangeTile = 64;

// The parts that differ between two frames of width x height pixels: per
// band of kChangeTile rows, each run of tiles with a changed pixel. Tiles
// whose `candidates` value is zero are taken as unchanged, when it holds one
// value per tile.
std::vector<PixelRect> changed_parts(std::span<const std::uint32_t> before, std::span<const std::uint32_t> after,
                                     std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> candidates) {
    std::vector<PixelRect> parts;
    const std::uint32_t tiles = (width + kChangeTile - 1) / kChangeTile;
    const bool hinted = candidates.size() == std::size_t{tiles} * ((height + kChangeTile - 1) / kChangeTile);
    for (std::uint32_t top = 0; top < height; top += kChangeTile) {
        const std::uint32_t rows = std::min(kChangeTile, height - top);
        std::optional<std::uint32_t> run;  // the run's first column
        for (std::uint32_t tile = 0; tile <= tiles; ++tile) {
            // One step past the last tile ends an open run.
            const std::uint32_t left = std::min(tile * kChangeTile, width);
            const std::uint32_t columns =
                hinted && tile < tiles && candidates[std::size_t{top / kChangeTile} * tiles + tile] == 0
                    ? 0
                    : std::min(kChangeTile, width - left);
            bool changed = false;
            for (std::uint32_t row = top; row < top + rows && columns > 0 && !changed; ++row) {
                const std::size_t at = std::size_t{row} * width + left;
                changed = std::memcmp(before.data() + at, after.data() + at, std::size_t{columns} * 4) != 0;
            }
            if (changed && !run) run = left;
            if (!changed && run) {
                parts.push_back({*run, top, left - *run, rows});
                run.reset();
            }
        }
    }
    return parts;
}

}  // namespace

// ---- presenting and painting ----
std::expected<void, ChildWindowError> present_child_frame(NativeChildWindow& window,
                                                          std::span<const std::uint32_t> pixels,
                                                          std::span<const std::uint8_t> changed_tiles) {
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
    ChildWindowShared& shared = *window.shared();
    std::shared_ptr<PresentedFrame> frame;
    {
        const std::lock_guard lock(shared.frame_lock);
        frame = shared.latest_frame;
    }
    std::optional<std::vector<PixelRect>> changed;
    if (frame && frame.use_count() == 2 && frame->width == size.width && frame->height == size.height) {
        // The slot alone holds the last frame of this size: it takes the
        // changed parts in place, and only they go to the window.
        changed = changed_parts(frame->pixels, pixels, size.width, size.height, changed_tiles);
        for (const PixelRect& r : *changed) {
            for (std::uint32_t row = r.y; row < r.y + r.height; ++row) {
                const std::size_t at = std::size_t{row} * size.width + r.x;
                std::copy_n(pixels.begin() + at, r.width, frame->pixels.begin() + at);
            }
        }
    } else {
        try {
            frame = std::make_shared<PresentedFrame>(
                PresentedFrame{std::vector<std::uint32_t>(pixels.begin(), pixels.end()), size.width, size.height});
        } catch (const std::bad_alloc&) {
            return std::unexpected(ChildWindowError::of(ChildWindowError::Kind::FrameAllocationFailed));
        }
        const std::lock_guard lock(shared.frame_lock);
        shared.latest_frame = frame;
    }
    const auto parts = changed ? std::optional<std::span<const PixelRect>>(*changed) : std::nullopt;
    if (const auto put = shared.native->put_image(frame->pixels, frame->width, frame->height, parts); !put) {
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
        (void)shared.native->put_image(frame->pixels, frame->width, frame->height, std::nullopt);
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
    {
        ++shared->dispatch_depth;
        struct Leave {
            std::atomic<std::uint64_t>& depth;
            ~Leave() { --depth; }
        } leave{shared->dispatch_depth};
        (*wake)();
    }
    // What the frame's requests read into the queue: a held timer would not take it.
    dispatch_child_events(shared);
}

}  // namespace detail
}  // namespace kavri
