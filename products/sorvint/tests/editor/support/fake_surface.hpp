#pragma once
// A host's frame surface for tests: a descriptor whose callbacks serve a
// scripted list of input records and record every presented frame, wait
// time-out and cursor. wait_input returns early when records are added.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "vst3/frame_surface.h"

namespace sorvint::testing {

struct SurfaceFrame {
    std::vector<std::uint8_t> pixels;  // R, G, B, A
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class FakeSurface {
public:
    FakeSurface() = default;
    FakeSurface(const FakeSurface&) = delete;
    FakeSurface& operator=(const FakeSurface&) = delete;

    FrameSurfaceDescriptor descriptor() {
        return {VST3_FRAME_SURFACE_VERSION, VST3_FRAME_SURFACE_DESCRIPTOR_SIZE, this, submit, poll, wait, cursor};
    }

    void push(std::vector<FrameSurfaceInputEvent> records) {
        {
            std::lock_guard lock(mutex_);
            for (const auto& r : records) queued_.push_back(r);
        }
        changed_.notify_all();
    }

    // After this, any callback counts as late.
    void detach() {
        std::lock_guard lock(mutex_);
        detached_ = true;
    }

    // Waits (at most 20 s) until `done` holds over the recorded calls.
    bool wait_until(const std::function<bool(const FakeSurface&)>& done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return done(*this); });
    }

    // Read inside wait_until, or after the editor ended.
    std::vector<SurfaceFrame> frames;
    std::vector<std::uint32_t> waits;         // each wait's time-out
    std::vector<std::uint32_t> cursors;       // each set_cursor value
    std::vector<std::uint32_t> poll_answers;  // each non-empty poll's count
    std::vector<std::uint32_t> poll_capacities;
    std::vector<std::string> calls;  // "poll", "wait", "present", "cursor" in order
    std::uint32_t polls = 0;
    std::uint32_t late_calls = 0;
    // Called inside submit_frame, with no lock held.
    std::function<void()> on_submit;

private:
    static FakeSurface& self(void* p) { return *static_cast<FakeSurface*>(p); }
    void note(std::unique_lock<std::mutex>&) {
        if (detached_) ++late_calls;
    }
    static void submit(void* p, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height) {
        FakeSurface& s = self(p);
        {
            std::unique_lock lock(s.mutex_);
            s.note(lock);
            s.calls.emplace_back("present");
            s.frames.push_back(
                {std::vector<std::uint8_t>(pixels, pixels + std::size_t{width} * height * 4), width, height});
        }
        s.changed_.notify_all();
        if (s.on_submit) s.on_submit();
    }
    static std::uint32_t poll(void* p, FrameSurfaceInputEvent* events, std::uint32_t capacity) {
        FakeSurface& s = self(p);
        std::uint32_t n = 0;
        {
            std::unique_lock lock(s.mutex_);
            s.note(lock);
            ++s.polls;
            s.calls.emplace_back("poll");
            s.poll_capacities.push_back(capacity);
            while (n < capacity && !s.queued_.empty()) {
                events[n++] = s.queued_.front();
                s.queued_.pop_front();
            }
            if (n > 0) s.poll_answers.push_back(n);
        }
        s.changed_.notify_all();
        return n;
    }
    static std::uint8_t wait(void* p, std::uint32_t timeout_ms) {
        FakeSurface& s = self(p);
        std::unique_lock lock(s.mutex_);
        s.note(lock);
        s.waits.push_back(timeout_ms);
        s.calls.emplace_back("wait");
        s.changed_.notify_all();
        const bool woke =
            s.changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !s.queued_.empty(); });
        return woke ? 1 : 0;
    }
    static void cursor(void* p, std::uint32_t value) {
        FakeSurface& s = self(p);
        {
            std::unique_lock lock(s.mutex_);
            s.note(lock);
            s.cursors.push_back(value);
            s.calls.emplace_back("cursor");
        }
        s.changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FrameSurfaceInputEvent> queued_;
    bool detached_ = false;
};

inline FrameSurfaceInputEvent surface_record(std::uint32_t kind, std::uint32_t detail = 0, std::uint32_t code = 0,
                                             float x = 0.0f, float y = 0.0f, std::uint32_t modifiers = 0) {
    return {kind, detail, modifiers, code, x, y};
}

}  // namespace sorvint::testing
