#pragma once
// Shared cancellation flag of one job or render, with callbacks that run once
// when it is cancelled. Every call is [any-thread].

#include <cstdint>
#include <functional>
#include <memory>

namespace concurrency {

namespace detail {
struct CancelTokenState;
}

class CancelRegistration;

// Cheap handle; copies share one state, which lives until the last handle.
class CancelToken {
public:
    // One atomic load; lock-free, the only call made from tight loops.
    bool is_cancelled() const noexcept;

    // Sets the flag and runs the registered callbacks once, outside any lock.
    // True only for the call that changed the flag from clear to set.
    bool cancel() const;

    // Registers `callback` to run on cancellation; on a cancelled token it runs
    // before this returns. An exception escaping a callback is discarded.
    [[nodiscard]] CancelRegistration on_cancel(std::function<void()> callback) const;

private:
    friend CancelToken new_cancel_token();
    explicit CancelToken(std::shared_ptr<detail::CancelTokenState> state);
    std::shared_ptr<detail::CancelTokenState> state_;
};

// A fresh token: flag clear, no callbacks.
CancelToken new_cancel_token();

// Unregisters its callback when destroyed; does not keep the token alive.
// Destroying it while `cancel` is running its callback on another thread waits
// until that callback returned; from the cancelling thread itself (inside a
// callback) it does not wait, and a callback already taken by `cancel` still runs.
class CancelRegistration {
public:
    CancelRegistration() = default;
    CancelRegistration(CancelRegistration&& other) noexcept;
    CancelRegistration& operator=(CancelRegistration&& other) noexcept;
    CancelRegistration(const CancelRegistration&) = delete;
    CancelRegistration& operator=(const CancelRegistration&) = delete;
    ~CancelRegistration();

    // False when the callback ran at registration because the token was cancelled.
    bool registered() const noexcept { return registered_; }

private:
    friend class CancelToken;
    CancelRegistration(std::weak_ptr<detail::CancelTokenState> state, std::uint64_t id, bool registered);
    void release() noexcept;

    std::weak_ptr<detail::CancelTokenState> state_;
    std::uint64_t id_ = 0;
    bool registered_ = false;
};

}  // namespace concurrency
