#pragma once
// A value that records in a ledger how often, and on which side, it was freed.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace test_support {

// Set on the thread that plays the audio callback.
inline thread_local bool on_audio_thread = false;

struct FreeLedger {
    explicit FreeLedger(std::size_t values) : values(values), frees(std::make_unique<std::atomic<std::uint32_t>[]>(values)) {}

    // Ids freed other than exactly once.
    std::size_t not_freed_once() const {
        std::size_t count = 0;
        for (std::size_t i = 0; i < values; ++i) count += frees[i].load() != 1;
        return count;
    }
    std::uint32_t freed(std::size_t id) const { return frees[id].load(); }

    std::size_t values;
    std::unique_ptr<std::atomic<std::uint32_t>[]> frees;
    std::atomic<std::size_t> audio_thread_frees{0};
};

// Moving leaves the source empty; only a non-empty value records its free.
class Tracked {
public:
    Tracked() = default;
    Tracked(FreeLedger& ledger, std::size_t id) : ledger_(&ledger), id_(id) {}
    Tracked(Tracked&& other) noexcept : ledger_(std::exchange(other.ledger_, nullptr)), id_(other.id_) {}
    Tracked& operator=(Tracked&& other) noexcept {
        if (this != &other) {
            record_free();
            ledger_ = std::exchange(other.ledger_, nullptr);
            id_ = other.id_;
        }
        return *this;
    }
    ~Tracked() { record_free(); }

    bool empty() const { return ledger_ == nullptr; }
    std::size_t id() const { return id_; }

private:
    void record_free() {
        if (!ledger_) return;
        ledger_->frees[id_].fetch_add(1, std::memory_order_relaxed);
        if (on_audio_thread) ledger_->audio_thread_frees.fetch_add(1, std::memory_order_relaxed);
        ledger_ = nullptr;
    }

    FreeLedger* ledger_ = nullptr;
    std::size_t id_ = 0;
};

}  // namespace test_support
