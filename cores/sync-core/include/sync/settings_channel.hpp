#pragma once
// Newest-wins settings hand-over from one control thread (sender) to the
// audio callback (receiver). The sender boxes each record into `latest`; once
// per block the receiver applies the newest box and returns it through a
// ReturnRing, holding it for the next block when the ring is busy or full.
// The sender frees returned boxes before each publish. The receiver never
// allocates, frees or waits, except when it is destroyed.

#include "sync/return_ring.hpp"

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

namespace concurrency {

template <class T>
struct SettingsChannel;
template <class T>
SettingsChannel<T> new_settings_channel(std::size_t ring_capacity);

namespace detail {

template <class T>
struct SettingsState {
    static_assert(std::atomic<T*>::is_always_lock_free);

    explicit SettingsState(std::size_t capacity) : ring(capacity) {}
    SettingsState(const SettingsState&) = delete;
    SettingsState& operator=(const SettingsState&) = delete;
    // Frees an untaken box; the ring frees what it still holds.
    ~SettingsState() { delete latest.load(std::memory_order_acquire); }

    ReturnRing<T> ring;
    std::atomic<T*> latest{nullptr};
};

}  // namespace detail

// [control-thread] Move-only.
template <class T>
class SettingsSender {
public:
    SettingsSender(SettingsSender&&) noexcept = default;
    SettingsSender& operator=(SettingsSender&&) noexcept = default;
    SettingsSender(const SettingsSender&) = delete;
    SettingsSender& operator=(const SettingsSender&) = delete;

    // Boxes `settings`, frees returned boxes, makes the box the newest one and
    // frees a superseded box the receiver did not take.
    void publish(T settings) {
        T* box = new T(std::move(settings));
        drain_before_publish();
        delete state_->latest.exchange(box, std::memory_order_seq_cst);
    }

    // Frees returned boxes until the ring is empty or the receiver holds its
    // lock. Returns the count.
    std::size_t drain_before_publish() noexcept { return state_->ring.drain(); }

private:
    template <class U>
    friend SettingsChannel<U> new_settings_channel(std::size_t);
    friend struct detail::ReturnRingProbe;
    explicit SettingsSender(std::shared_ptr<detail::SettingsState<T>> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::SettingsState<T>> state_;
};

// [audio-thread] Move-only; holds at most one box the ring did not accept.
template <class T>
class SettingsReceiver {
public:
    SettingsReceiver(SettingsReceiver&&) noexcept = default;
    // Gives up this receiver's held box as the destructor does, then takes
    // over `other`'s channel and held box.
    SettingsReceiver& operator=(SettingsReceiver&& other) noexcept {
        if (this == &other) return *this;
        if (hold_) (void)state_->ring.try_push(hold_);
        state_ = std::move(other.state_);
        hold_ = std::move(other.hold_);
        return *this;
    }
    SettingsReceiver(const SettingsReceiver&) = delete;
    SettingsReceiver& operator=(const SettingsReceiver&) = delete;

    // Teardown: returns a held box, or frees it here when the ring is busy or full.
    ~SettingsReceiver() {
        if (hold_) (void)state_->ring.try_push(hold_);
    }

    // Once per block: returns the held box (giving up for this block when the
    // ring still refuses it), then takes the newest box, calls
    // `apply(const T&)` on it and returns or holds it. True when settings were
    // applied. At most two lock attempts and one exchange.
    template <class Apply>
    bool adopt_newest(Apply&& apply) {
        if (hold_) {
            if (state_->ring.try_push(hold_) != RingPush::Pushed) return false;
        }
        std::unique_ptr<T> box(state_->latest.exchange(nullptr, std::memory_order_seq_cst));
        if (!box) return false;
        std::forward<Apply>(apply)(std::as_const(*box));
        push_or_hold(std::move(box));
        return true;
    }

    // A box is waiting to be returned; newer settings are not taken meanwhile.
    bool held() const noexcept { return hold_ != nullptr; }

private:
    template <class U>
    friend SettingsChannel<U> new_settings_channel(std::size_t);
    explicit SettingsReceiver(std::shared_ptr<detail::SettingsState<T>> state) : state_(std::move(state)) {}

    // Returns `box` through the ring, or keeps it for the next block; called
    // only while nothing is held.
    void push_or_hold(std::unique_ptr<T> box) noexcept {
        if (state_->ring.try_push(box) != RingPush::Pushed) hold_ = std::move(box);
    }

    std::shared_ptr<detail::SettingsState<T>> state_;
    std::unique_ptr<T> hold_;
};

template <class T>
struct SettingsChannel {
    SettingsSender<T> sender;
    SettingsReceiver<T> receiver;
};

// [control-thread] A channel whose return ring holds `ring_capacity` boxes
// (rounded up to a power of two in 1..65536). Allocates the shared state once.
template <class T>
SettingsChannel<T> new_settings_channel(std::size_t ring_capacity) {
    auto state = std::make_shared<detail::SettingsState<T>>(ring_capacity);
    return SettingsChannel<T>{SettingsSender<T>(state), SettingsReceiver<T>(state)};
}

}  // namespace concurrency
