#pragma once
// What sample histories need of memory, the limits a caller sets on it, and
// the failures of planning and charging that memory. Every function here is
// [any-thread] and allocates nothing.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace fx {

// Memory of a group of histories: bytes and separate allocations.
struct StorageSize {
    std::uint64_t bytes = 0;
    std::uint64_t allocations = 0;

    friend bool operator==(const StorageSize&, const StorageSize&) = default;
};

// A history layout that cannot be formed.
enum class StorageLayoutError : std::uint8_t {
    InvalidShape,
    CapacityOverflow,  // a size or a sum of sizes does not fit
};

std::string_view message(StorageLayoutError error) noexcept;

struct ResourceLimits {
    std::uint64_t maximum_bytes = 0;
    std::uint64_t maximum_allocations = 0;

    friend bool operator==(const ResourceLimits&, const ResourceLimits&) = default;
};

// Charging a layout against limits: the layout failed, or what it needs
// (`required`) beside what is already held (`retained`) exceeds `limits`.
struct StorageError {
    struct LimitExceeded {
        StorageSize required;
        StorageSize retained;
        ResourceLimits limits;

        friend bool operator==(const LimitExceeded&, const LimitExceeded&) = default;
    };

    std::variant<StorageLayoutError, LimitExceeded> value;

    std::string message() const;

    friend bool operator==(const StorageError&, const StorageError&) = default;
};

// Histories of 2^61 samples or more cannot be addressed in bytes.
inline constexpr std::uint64_t kMaximumHistorySamples = std::uint64_t{1} << 61;

// A history of `samples` f32 samples: 4 bytes each, one allocation unless
// empty. CapacityOverflow from 2^61 samples.
[[nodiscard]] std::expected<StorageSize, StorageLayoutError> history_storage(std::uint64_t samples) noexcept;

// Field by field; CapacityOverflow when either sum overflows.
[[nodiscard]] std::expected<StorageSize, StorageLayoutError> add_storage(StorageSize a, StorageSize b) noexcept;

// The sum of one history per length, added in order.
[[nodiscard]] std::expected<StorageSize, StorageLayoutError> history_group_storage(
    std::span<const std::uint64_t> lengths) noexcept;

}  // namespace fx
