#pragma once
// A mutex around a value that remembers a holder leaving by an exception, so
// that later holders can treat the value as unreliable.

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace vst3host {

template <class T>
class PoisonableMutex {
public:
    class Guard {
    public:
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (std::uncaught_exceptions() > exceptions_at_start_) owner_.poisoned_.store(true, std::memory_order_relaxed);
        }

        // Whether an earlier holder left by an exception.
        bool poisoned() const { return poisoned_; }
        T& operator*() const { return owner_.value_; }
        T* operator->() const { return &owner_.value_; }

    private:
        friend class PoisonableMutex;
        explicit Guard(PoisonableMutex& owner)
            : owner_(owner),
              lock_(owner.mutex_),
              exceptions_at_start_(std::uncaught_exceptions()),
              poisoned_(owner.poisoned_.load(std::memory_order_relaxed)) {}

        PoisonableMutex& owner_;
        std::lock_guard<std::mutex> lock_;
        int exceptions_at_start_;
        bool poisoned_;
    };

    PoisonableMutex() = default;
    explicit PoisonableMutex(T value) : value_(std::move(value)) {}

    // [any-thread] Waits for the lock.
    Guard lock() { return Guard(*this); }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_{};
};

}  // namespace vst3host
