#pragma once
// A value behind a lock that a real-time thread may try without waiting and
// other threads may wait for. The lock is one atomic flag (no mutex of the
// C library), so a try never blocks and never enters the kernel; a waiter
// sleeps on the flag. A holder that leaves by an exception marks the lock
// broken: from then on every try and every wait reports it, as nothing can
// repair the value it was changing.

#include <atomic>
#include <exception>
#include <optional>
#include <utility>

namespace sorvint {

template <class T>
class BreakableLock {
public:
    template <class... Args>
    explicit BreakableLock(Args&&... args) : value_(std::forward<Args>(args)...) {}
    BreakableLock(const BreakableLock&) = delete;
    BreakableLock& operator=(const BreakableLock&) = delete;

    // Access to the value for the holder's scope.
    class Hold {
    public:
        Hold(Hold&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), depth_(other.depth_) {}
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        Hold& operator=(Hold&&) = delete;
        ~Hold() {
            if (owner_ == nullptr) return;
            if (std::uncaught_exceptions() > depth_) owner_->broken_.store(true, std::memory_order_release);
            owner_->locked_.store(false, std::memory_order_release);
            owner_->locked_.notify_one();
        }
        T& operator*() const noexcept { return owner_->value_; }
        T* operator->() const noexcept { return &owner_->value_; }

    private:
        friend class BreakableLock;
        explicit Hold(BreakableLock* owner) noexcept : owner_(owner), depth_(std::uncaught_exceptions()) {}
        BreakableLock* owner_;
        int depth_;
    };

    // [any-thread, real-time safe] nothing when the lock is held elsewhere or broken.
    std::optional<Hold> try_hold() noexcept {
        if (broken()) return std::nullopt;
        if (locked_.exchange(true, std::memory_order_acquire)) return std::nullopt;
        if (broken()) {
            release_unbroken();
            return std::nullopt;
        }
        return Hold(this);
    }

    // [any-thread, waits] nothing when the lock is broken.
    std::optional<Hold> hold() noexcept {
        for (;;) {
            if (broken()) return std::nullopt;
            if (!locked_.exchange(true, std::memory_order_acquire)) break;
            locked_.wait(true, std::memory_order_relaxed);
        }
        if (broken()) {
            release_unbroken();
            return std::nullopt;
        }
        return Hold(this);
    }

    bool broken() const noexcept { return broken_.load(std::memory_order_acquire); }

private:
    void release_unbroken() noexcept {
        locked_.store(false, std::memory_order_release);
        locked_.notify_one();
    }

    std::atomic<bool> locked_{false};
    std::atomic<bool> broken_{false};
    T value_;
    static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace sorvint
