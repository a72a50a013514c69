#pragma once
// Single-slot mailbox from one control thread (producer) to the audio callback
// (consumer). The newest published value wins; the consumer takes it under a
// lease that claims one of at most 64 lease slots, and dropping the lease puts
// the value back into its slot. Values are boxed and freed only by the
// producer (at its next publish) or when the last handle goes away.
//
// Producer: the control thread that publishes. Consumer: the audio callback.
// Consumer calls take no lock, do not wait, and neither allocate nor free,
// except the last reference drop at teardown.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

namespace concurrency {

inline constexpr std::size_t kMaxLeaseSlots = 64;
inline constexpr std::size_t kDefaultLeaseSlots = 8;

namespace detail {

template <class T>
struct LeaseSlot {
    std::atomic<T*> returned{nullptr};
    // Bit i set: clear the busy flag of slot i when `returned` is reclaimed.
    // Written by the lease holder before `returned`, read by the producer after.
    std::uint64_t mask = 0;
    std::atomic<bool> busy{false};
};

template <class T>
struct MailboxState {
    static_assert(std::atomic<T*>::is_always_lock_free);
    static_assert(std::atomic<bool>::is_always_lock_free);
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

    explicit MailboxState(std::size_t slots) : slot_count(slots) {}
    MailboxState(const MailboxState&) = delete;
    MailboxState& operator=(const MailboxState&) = delete;

    ~MailboxState() {
        delete pending.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < slot_count; ++i) delete lease_slots[i].returned.load(std::memory_order_acquire);
    }

    void add_ref() noexcept { refs.fetch_add(1, std::memory_order_relaxed); }

    static void release(MailboxState* state) noexcept {
        if (state && state->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete state;
    }

    std::array<LeaseSlot<T>, kMaxLeaseSlots> lease_slots;
    std::size_t slot_count;
    std::atomic<T*> pending{nullptr};
    std::atomic<bool> closed{false};
    std::atomic<std::uint32_t> refs{1};
};

}  // namespace detail

// A value taken from the mailbox. Its holder may read and replace the value;
// dropping the lease stores whatever it then holds into the lease's slot for
// the producer to free. Move-only; [consumer-thread] in practice.
template <class T>
class MailboxLease {
public:
    MailboxLease(MailboxLease&& other) noexcept
        : state_(std::exchange(other.state_, nullptr)), value_(std::exchange(other.value_, nullptr)),
          slot_(other.slot_), mask_(other.mask_) {}
    MailboxLease& operator=(MailboxLease&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::exchange(other.state_, nullptr);
            value_ = std::exchange(other.value_, nullptr);
            slot_ = other.slot_;
            mask_ = other.mask_;
        }
        return *this;
    }
    MailboxLease(const MailboxLease&) = delete;
    MailboxLease& operator=(const MailboxLease&) = delete;
    ~MailboxLease() { release(); }

    T& operator*() const noexcept { return *value_; }
    T* operator->() const noexcept { return value_; }
    std::size_t slot_index() const noexcept { return slot_; }

private:
    template <class>
    friend class MailboxConsumer;

    MailboxLease(detail::MailboxState<T>* state, T* value, std::size_t slot) noexcept
        : state_(state), value_(value), slot_(slot), mask_(std::uint64_t{1} << slot) {}

    // Mask first, then the pointer: a producer that sees the pointer sees the mask.
    void release() noexcept {
        if (!state_) return;
        detail::LeaseSlot<T>& slot = state_->lease_slots[slot_];
        slot.mask = mask_;
        slot.returned.store(std::exchange(value_, nullptr), std::memory_order_release);
        detail::MailboxState<T>::release(std::exchange(state_, nullptr));
    }

    detail::MailboxState<T>* state_;
    T* value_;
    std::size_t slot_;
    std::uint64_t mask_;
};

// [producer-thread] The publishing side. Move-only.
template <class T>
class MailboxProducer {
public:
    MailboxProducer(MailboxProducer&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
    MailboxProducer& operator=(MailboxProducer&& other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    MailboxProducer(const MailboxProducer&) = delete;
    MailboxProducer& operator=(const MailboxProducer&) = delete;
    ~MailboxProducer() { detail::MailboxState<T>::release(state_); }

    // Frees values returned by leases, then boxes `value` as the newest one and
    // frees a pending value the consumer did not take. When the consumer is
    // gone the error carries `value` back unboxed.
    [[nodiscard]] std::expected<void, T> publish(T value) {
        reclaim_returned_values();
        if (state_->closed.load(std::memory_order_acquire)) return std::unexpected(std::move(value));
        T* box = new T(std::move(value));
        delete state_->pending.exchange(box, std::memory_order_seq_cst);
        return {};
    }

    // Frees every value returned into a slot and frees the slots it names.
    // Returns how many values were freed.
    std::size_t reclaim_returned_values() noexcept {
        std::size_t count = 0;
        for (std::size_t i = 0; i < state_->slot_count; ++i) {
            detail::LeaseSlot<T>& slot = state_->lease_slots[i];
            T* value = slot.returned.exchange(nullptr, std::memory_order_seq_cst);
            if (!value) continue;
            const std::uint64_t mask = slot.mask;
            delete value;
            for (std::size_t bit = 0; bit < state_->slot_count; ++bit) {
                if (mask & (std::uint64_t{1} << bit)) state_->lease_slots[bit].busy.store(false, std::memory_order_release);
            }
            ++count;
        }
        return count;
    }

    std::size_t slot_count() const noexcept { return state_->slot_count; }

private:
    template <class U>
    friend struct OwnedMailbox;
    explicit MailboxProducer(detail::MailboxState<T>* state) noexcept : state_(state) {}
    detail::MailboxState<T>* state_;
};

// [consumer-thread] The audio callback's side; dropping it closes the mailbox.
// Move-only.
template <class T>
class MailboxConsumer {
public:
    MailboxConsumer(MailboxConsumer&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
    MailboxConsumer& operator=(MailboxConsumer&& other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    MailboxConsumer(const MailboxConsumer&) = delete;
    MailboxConsumer& operator=(const MailboxConsumer&) = delete;
    ~MailboxConsumer() {
        if (!state_) return;
        state_->closed.store(true, std::memory_order_release);
        detail::MailboxState<T>::release(state_);
    }

    // Once per audio block: claims the first free slot and takes the pending
    // value under it. None when nothing is pending or every slot is busy (the
    // value then stays pending). At most slot-count compare-and-swaps and one
    // exchange; never allocates, frees or waits.
    std::optional<MailboxLease<T>> take_newest_lease() noexcept {
        if (state_->closed.load(std::memory_order_acquire)) return std::nullopt;
        for (std::size_t i = 0; i < state_->slot_count; ++i) {
            std::atomic<bool>& busy = state_->lease_slots[i].busy;
            bool expected = false;
            if (!busy.compare_exchange_strong(expected, true, std::memory_order_acquire, std::memory_order_relaxed))
                continue;
            T* value = state_->pending.exchange(nullptr, std::memory_order_seq_cst);
            if (!value) {
                busy.store(false, std::memory_order_release);
                return std::nullopt;
            }
            state_->add_ref();
            return MailboxLease<T>(state_, value, i);
        }
        return std::nullopt;
    }

private:
    template <class U>
    friend struct OwnedMailbox;
    explicit MailboxConsumer(detail::MailboxState<T>* state) noexcept : state_(state) {}
    detail::MailboxState<T>* state_;
};

template <class T>
struct OwnedMailbox {
    MailboxProducer<T> producer;
    MailboxConsumer<T> consumer;

    // [any-thread] `slots` lease slots: 8 when 0, at most 64. Allocates the
    // shared state once.
    static OwnedMailbox create(std::size_t slots) {
        const std::size_t count = slots == 0 ? kDefaultLeaseSlots : std::min(slots, kMaxLeaseSlots);
        auto* state = new detail::MailboxState<T>(count);
        state->add_ref();  // one reference per handle
        return OwnedMailbox{MailboxProducer<T>(state), MailboxConsumer<T>(state)};
    }
};

// A mailbox with `slots` lease slots (8 when 0, at most 64).
template <class T>
OwnedMailbox<T> new_owned_mailbox(std::size_t slots) {
    return OwnedMailbox<T>::create(slots);
}

}  // namespace concurrency
