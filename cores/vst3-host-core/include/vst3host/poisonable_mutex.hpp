#pragma once
// A mutex around a value that remembers a holder leaving by an exception, so
// that later holders can treat the value as unreliable.

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace vst3host {

template <class T>
class PoisonableMutex {
public:
    class Guard {
    public:
        Guard(Guard&&) noexcept = default;
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_start_) {
                owner_->poisoned_.store(true, std::memory_order_relaxed);
            }
        }

        // Whether an earlier holder left by an exception.
        bool poisoned() const { return poisoned_; }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class PoisonableMutex;
        Guard(PoisonableMutex& owner, std::unique_lock<std::mutex> lock)
            : owner_(&owner),
              lock_(std::move(lock)),
              exceptions_at_start_(std::uncaught_exceptions()),
              poisoned_(owner.poisoned_.load(std::memory_order_relaxed)) {}

        PoisonableMutex* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_start_;
        bool poisoned_;
    };

    PoisonableMutex() = default;
    explicit PoisonableMutex(T value) : value_(std::move(value)) {}

    // [any-thread] Waits for the lock.
    Guard lock() { return Guard(*this, std::unique_lock<std::mutex>(mutex_)); }

    // [any-thread] The lock when it is free at once, else none.
    std::optional<Guard> try_lock() {
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return std::nullopt;
        return Guard(*this, std::move(lock));
    }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_{};
};

}  // namespace vst3host
