/*
 * Runs the registered callbacks once, on the thread whose cancel call wins, and lets a
 * registration withdraw its callback before that. Registrations point to the shared state only
 * weakly, so they do not keep it alive. Under the lock, cancel moves the ids from the registry to
 * the taken set, then runs the callbacks unlocked. A release on another thread that finds its id
 * taken waits until that callback has ended.
 */
#include "sync/cancel_token.hpp"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace concurrency {

namespace detail {

struct CancelTokenState {
    std::atomic<std::uint64_t> next_id{1};
    std::mutex lock;
    std::map<std::uint64_t, std::function<void()>> registry;
    std::atomic<bool> cancelled{false};

    // Callbacks taken by `cancel` that have not returned yet, the thread that
    // runs them, and the signal for registrations waiting on one of them.
    std::set<std::uint64_t> taken;
    // Set together with `taken` under the lock and reset when cancel ends. A default id equals no
    // running thread.
    std::thread::id cancelling_thread;
    std::condition_variable callback_done;
};

}  // namespace detail

namespace {

void run_discarding_exceptions(const std::function<void()>& callback) noexcept {
    try {
        callback();
    } catch (...) {
    }
}

}  // namespace

CancelToken::CancelToken(std::shared_ptr<detail::CancelTokenState> state) : state_(std::move(state)) {}

CancelToken new_cancel_token() { return CancelToken(std::make_shared<detail::CancelTokenState>()); }

bool CancelToken::is_cancelled() const noexcept { return state_->cancelled.load(std::memory_order_acquire); }

bool CancelToken::cancel() const {
    detail::CancelTokenState& state = *state_;
    // Picks one winner; a losing caller returns at once, possibly while the winner's callbacks
    // still run. The flag must be set before the lock is taken, because on_cancel relies on that
    // order.
    if (state.cancelled.exchange(true, std::memory_order_seq_cst)) return false;

    std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
    {
        std::lock_guard guard(state.lock);
        auto registry = std::move(state.registry);
        state.registry.clear();
        for (auto& [id, callback] : registry) {
            state.taken.insert(id);
            callbacks.emplace_back(id, std::move(callback));
        }
        state.cancelling_thread = std::this_thread::get_id();
    }
    for (auto& [id, callback] : callbacks) {
        run_discarding_exceptions(callback);
        // Destroys the captures before the id leaves `taken`, so a waiting release returns only
        // once they are gone. It also keeps their destructors outside the lock.
        callback = nullptr;
        std::lock_guard guard(state.lock);
        state.taken.erase(id);
        state.callback_done.notify_all();
    }
    std::lock_guard guard(state.lock);
    state.cancelling_thread = {};
    return true;
}

CancelRegistration CancelToken::on_cancel(std::function<void()> callback) const {
    detail::CancelTokenState& state = *state_;
    const std::uint64_t id = state.next_id.fetch_add(1);
    {
        std::lock_guard guard(state.lock);
        // Tested under the lock: if the flag is still false here, cancel has yet to sweep the
        // registry and will find this entry.
        if (!state.cancelled.load(std::memory_order_seq_cst)) {
            state.registry.emplace(id, std::move(callback));
            return CancelRegistration(state_, id, true);
        }
    }
    run_discarding_exceptions(callback);
    return CancelRegistration({}, id, false);
}

CancelRegistration::CancelRegistration(std::weak_ptr<detail::CancelTokenState> state, std::uint64_t id,
                                       bool registered)
    : state_(std::move(state)), id_(id), registered_(registered) {}

CancelRegistration::CancelRegistration(CancelRegistration&& other) noexcept
    : state_(std::move(other.state_)), id_(other.id_), registered_(std::exchange(other.registered_, false)) {}

CancelRegistration& CancelRegistration::operator=(CancelRegistration&& other) noexcept {
    if (this != &other) {
        // Drops the old callback first, which can block while another thread runs it.
        release();
        state_ = std::move(other.state_);
        id_ = other.id_;
        registered_ = std::exchange(other.registered_, false);
    }
    return *this;
}

CancelRegistration::~CancelRegistration() { release(); }

void CancelRegistration::release() noexcept {
    if (!registered_) return;
    registered_ = false;
    const std::shared_ptr<detail::CancelTokenState> state = state_.lock();
    state_.reset();
    if (!state) return;
    std::function<void()> removed;
    std::unique_lock guard(state->lock);
    if (auto it = state->registry.find(id_); it != state->registry.end()) {
        removed = std::move(it->second);
        state->registry.erase(it);
        guard.unlock();
        return;  // `removed` is released outside the lock
    }
    // Taken by `cancel`: wait for it unless this thread is the one running it.
    if (std::this_thread::get_id() == state->cancelling_thread) return;
    // An id whose callback has already ended is no longer in `taken`, so this returns without
    // blocking.
    state->callback_done.wait(guard, [&] { return !state->taken.contains(id_); });
}

}  // namespace concurrency
