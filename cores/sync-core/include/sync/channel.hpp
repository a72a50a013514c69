#pragma once
// Bounded blocking channel between threads: many senders, one receiver.
// Sending blocks while the channel is full and fails once the receiver is
// gone; receiving fails once every sender is gone and the queue is empty.
// Not for the audio callback (it locks).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace concurrency {

// Why a receive gave no value.
enum class RecvError {
    Timeout,       // the deadline passed first
    Disconnected,  // every sender is gone and the queue is empty
};

namespace detail {

template <class T>
struct ChannelState {
    explicit ChannelState(std::size_t capacity) : capacity(capacity == 0 ? 1 : capacity) {}

    std::mutex lock;
    std::condition_variable readable;
    std::condition_variable writable;
    std::deque<T> queue;
    std::size_t capacity;
    std::uint64_t pushed = 0;  // values queued so far
    std::uint64_t taken = 0;   // values the receiver took so far
    std::size_t senders = 1;
    bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    Sender(const Sender& other) : state_(other.state_) {
        if (state_) {
            std::lock_guard guard(state_->lock);
            ++state_->senders;
        }
    }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() { close(); }

    // [any-thread] Blocks while full. False (value dropped) when the receiver is gone.
    bool send(T value) {
        if (!state_) return false;
        std::unique_lock guard(state_->lock);
        state_->writable.wait(guard, [&] { return !state_->receiver_alive || state_->queue.size() < state_->capacity; });
        if (!state_->receiver_alive) return false;
        state_->queue.push_back(std::move(value));
        ++state_->pushed;
        state_->readable.notify_one();
        return true;
    }

    // [any-thread] Sends `value` and waits until the receiver has taken it.
    // False when the receiver is gone first; the value is then dropped.
    bool send_and_wait_taken(T value) {
        if (!state_) return false;
        std::unique_lock guard(state_->lock);
        state_->writable.wait(guard, [&] { return !state_->receiver_alive || state_->queue.size() < state_->capacity; });
        if (!state_->receiver_alive) return false;
        state_->queue.push_back(std::move(value));
        const std::uint64_t ticket = ++state_->pushed;
        state_->readable.notify_one();
        state_->writable.wait(guard, [&] { return !state_->receiver_alive || state_->taken >= ticket; });
        return state_->taken >= ticket;
    }

    // [any-thread] Never blocks. False when full or the receiver is gone.
    bool try_send(T value) {
        if (!state_) return false;
        std::lock_guard guard(state_->lock);
        if (!state_->receiver_alive || state_->queue.size() >= state_->capacity) return false;
        state_->queue.push_back(std::move(value));
        ++state_->pushed;
        state_->readable.notify_one();
        return true;
    }

    // Drops this sender; the receiver sees the end once every sender is closed.
    void close() {
        if (!state_) return;
        {
            std::lock_guard guard(state_->lock);
            if (--state_->senders == 0) state_->readable.notify_all();
        }
        state_.reset();
    }

private:
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        close();
        state_ = std::move(other.state_);
        return *this;
    }
    ~Receiver() { close(); }

    // [receiver-thread] Waits for a value; none once every sender is gone.
    std::optional<T> recv() { return value_of(recv_before(std::nullopt)); }

    // [receiver-thread] Waits at most `timeout`.
    std::optional<T> recv_timeout(std::chrono::steady_clock::duration timeout) {
        return value_of(recv_before(std::chrono::steady_clock::now() + timeout));
    }

    // [receiver-thread] Never blocks.
    std::optional<T> try_recv() { return value_of(recv_before(std::chrono::steady_clock::time_point::min())); }

    // [receiver-thread] Never blocks: everything queued now, in arrival order.
    std::vector<T> drain() {
        std::vector<T> values;
        if (!state_) return values;
        std::lock_guard guard(state_->lock);
        values.reserve(state_->queue.size());
        for (T& value : state_->queue) values.push_back(std::move(value));
        state_->taken += state_->queue.size();
        state_->queue.clear();
        state_->writable.notify_all();
        return values;
    }

    // [receiver-thread] Waits until `deadline` (without one, for as long as a
    // sender lives) and says why no value came. A value already queued is
    // returned even when every sender is gone.
    std::expected<T, RecvError> recv_before(std::optional<std::chrono::steady_clock::time_point> deadline) {
        if (!state_) return std::unexpected(RecvError::Disconnected);
        std::unique_lock guard(state_->lock);
        auto ready = [&] { return !state_->queue.empty() || state_->senders == 0; };
        if (!deadline) {
            state_->readable.wait(guard, ready);
        } else if (!state_->readable.wait_until(guard, *deadline, ready)) {
            return std::unexpected(RecvError::Timeout);
        }
        if (state_->queue.empty()) return std::unexpected(RecvError::Disconnected);
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        ++state_->taken;
        // Both a blocked sender and one waiting for its value to be taken wait here.
        state_->writable.notify_all();
        return value;
    }

    void close() {
        if (!state_) return;
        {
            std::lock_guard guard(state_->lock);
            state_->receiver_alive = false;
            state_->queue.clear();
            state_->writable.notify_all();
        }
        state_.reset();
    }

private:
    static std::optional<T> value_of(std::expected<T, RecvError> received) {
        if (!received) return std::nullopt;
        return std::move(*received);
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

// A channel holding at most `capacity` queued values (at least 1).
template <class T>
std::pair<Sender<T>, Receiver<T>> make_bounded_channel(std::size_t capacity) {
    auto state = std::make_shared<detail::ChannelState<T>>(capacity);
    return {Sender<T>(state), Receiver<T>(state)};
}

// Sends the output worker's start-up result as a hand-over and drops the
// sender. True once the receiver has taken it; false (report dropped) when the
// receiver is gone before, whether or not the report was queued.
template <class T>
bool send_startup_report(Sender<T> sender, T report) {
    return sender.send_and_wait_taken(std::move(report));
}

}  // namespace concurrency
