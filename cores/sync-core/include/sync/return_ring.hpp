#pragma once
// Bounded single-producer single-consumer ring of boxes guarded by a try-lock.
// The audio callback (producer) pushes boxes it has finished with; the control
// thread (consumer) pops and frees them. Neither side ever waits: a side that
// finds the lock taken gives up until its next turn.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace concurrency {

inline constexpr std::size_t kMaxReturnRingCapacity = std::size_t{1} << 16;

enum class RingPush : std::uint8_t {
    Pushed,  // the ring owns the box now
    Busy,    // the other side holds the lock; the caller keeps the box
    Full,    // capacity boxes wait to be drained; the caller keeps the box
};

namespace detail {
struct ReturnRingProbe;  // test access to the lock
}

template <class T>
class ReturnRing {
public:
    static_assert(std::atomic<bool>::is_always_lock_free);

    // [control-thread] `capacity` rounded up to a power of two in 1..65536.
    explicit ReturnRing(std::size_t capacity)
        : capacity_(std::bit_ceil(std::clamp<std::size_t>(capacity, 1, kMaxReturnRingCapacity))),
          mask_(capacity_ - 1), buffer_(std::make_unique<T*[]>(capacity_)) {}
    ReturnRing(const ReturnRing&) = delete;
    ReturnRing& operator=(const ReturnRing&) = delete;

    // Frees the boxes still in the ring; nobody else may use it by then.
    ~ReturnRing() {
        for (; read_ != write_; ++read_) delete buffer_[read_ & mask_];
    }

    // [audio-thread] Hands `box` to the ring (leaving it empty) or reports why
    // not. One lock attempt; never allocates, frees or waits.
    RingPush try_push(std::unique_ptr<T>& box) noexcept {
        if (lock_.exchange(true, std::memory_order_acquire)) return RingPush::Busy;
        if (write_ == read_ + capacity_) {
            lock_.store(false, std::memory_order_release);
            return RingPush::Full;
        }
        buffer_[write_ & mask_] = box.release();
        ++write_;
        lock_.store(false, std::memory_order_release);
        return RingPush::Pushed;
    }

    // [control-thread] Pops and frees boxes until the ring is empty or the
    // lock is busy; each box is freed outside the lock. Returns the count.
    std::size_t drain() noexcept {
        std::size_t freed = 0;
        while (!lock_.exchange(true, std::memory_order_acquire)) {
            if (read_ == write_) {
                lock_.store(false, std::memory_order_release);
                break;
            }
            T* box = buffer_[read_ & mask_];
            ++read_;
            lock_.store(false, std::memory_order_release);
            delete box;
            ++freed;
        }
        return freed;
    }

    std::size_t capacity() const noexcept { return capacity_; }

private:
    friend struct detail::ReturnRingProbe;

    const std::size_t capacity_;
    const std::size_t mask_;
    std::unique_ptr<T*[]> buffer_;
    // Indices only grow; both are touched only under the lock.
    std::uint64_t write_ = 0;
    std::uint64_t read_ = 0;
    std::atomic<bool> lock_{false};
};

}  // namespace concurrency
