#pragma once
// The engine's neural pitch detector, opened on first use and then kept for
// the engine's life, and whether its runtime was found.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/service/engine_fault.hpp"
#include "pitch/analysis/pitch_detector.hpp"

namespace engine {

class DetectorRegistry {
public:
    using Opener = std::function<std::expected<std::shared_ptr<pitch::PitchDetector>, EngineFault>()>;

    DetectorRegistry() = default;
    DetectorRegistry(const DetectorRegistry&) = delete;
    DetectorRegistry& operator=(const DetectorRegistry&) = delete;

    // [any-thread] The kept detector, or the one `open` returns, which is then
    // kept. A failed open keeps nothing, so the next request tries again. The
    // registry's lock is held while opening: concurrent first requests open
    // once. Whoever opens decides what is kept, so a caller may hand an opener
    // of its own detector (a test's stand-in, say) to put it in. An opener that
    // throws poisons the registry: that request and every later one fail with
    // InvalidInput "detector registry is poisoned".
    [[nodiscard]] std::expected<std::shared_ptr<pitch::PitchDetector>, EngineFault> neural(const Opener& open) const {
        std::lock_guard lock(mutex_);
        if (poisoned_) return std::unexpected(poisoned());
        if (neural_ != nullptr) return neural_;
        try {
            auto opened = open();
            if (opened && *opened != nullptr) neural_ = *opened;
            return opened;
        } catch (...) {
            poisoned_ = true;
            return std::unexpected(poisoned());
        }
    }

    // [any-thread] The kept detector, or null; never opens one.
    [[nodiscard]] std::shared_ptr<pitch::PitchDetector> kept() const {
        std::lock_guard lock(mutex_);
        return neural_;
    }

    // [any-thread] What the latest search for the neural detector's runtime
    // found; none before the first search.
    [[nodiscard]] std::optional<bool> runtime_found() const {
        const std::int8_t found = runtime_found_.load(std::memory_order_acquire);
        if (found < 0) return std::nullopt;
        return found != 0;
    }
    // [any-thread] Keeps the outcome of a runtime search.
    void record_runtime_search(bool found) const {
        runtime_found_.store(found ? 1 : 0, std::memory_order_release);
    }

private:
    static EngineFault poisoned() { return EngineFault::invalid_input("detector registry is poisoned"); }

    mutable std::mutex mutex_;
    mutable std::shared_ptr<pitch::PitchDetector> neural_;
    mutable bool poisoned_ = false;
    mutable std::atomic<std::int8_t> runtime_found_{-1};  // -1: not searched yet
    static_assert(std::atomic<std::int8_t>::is_always_lock_free);
};

}  // namespace engine
