/*
 * Works out the bytes and allocations that histories take, without allocating, and puts the errors
 * into words. A group is sized length by length into a running total, and the first failure ends
 * the sum and is returned.
 */
#include "fx/history/storage.hpp"

#include <fmt/format.h>

namespace fx {

std::string_view message(StorageLayoutError error) noexcept {
    switch (error) {
    case StorageLayoutError::InvalidShape: return "history layout has an invalid shape";
    case StorageLayoutError::CapacityOverflow: return "history storage size overflows";
    }
    // Reached when the enum holds a value that no case names.
    return "unknown history layout error";
}

std::string StorageError::message() const {
    if (const auto* layout = std::get_if<StorageLayoutError>(&value)) return std::string(fx::message(*layout));
    const auto& e = std::get<LimitExceeded>(value);
    return fmt::format(
        "history storage of {} bytes in {} allocations, beside {} bytes in {} allocations already held, "
        "exceeds the limit of {} bytes in {} allocations",
        e.required.bytes, e.required.allocations, e.retained.bytes, e.retained.allocations, e.limits.maximum_bytes,
        e.limits.maximum_allocations);
}

std::expected<StorageSize, StorageLayoutError> history_storage(std::uint64_t samples) noexcept {
    // Refusing long histories first also keeps the multiplication by four in range.
    if (samples >= kMaximumHistorySamples) return std::unexpected(StorageLayoutError::CapacityOverflow);
    // 480 samples take 1920 bytes in one allocation; an empty history takes none.
    return StorageSize{samples * 4, samples > 0 ? 1u : 0u};
}

std::expected<StorageSize, StorageLayoutError> add_storage(StorageSize a, StorageSize b) noexcept {
    StorageSize sum;
    // The builtins store a wrapped result on overflow, so the sum must be dropped when either
    // reports one.
    if (__builtin_add_overflow(a.bytes, b.bytes, &sum.bytes) ||
        __builtin_add_overflow(a.allocations, b.allocations, &sum.allocations)) {
        return std::unexpected(StorageLayoutError::CapacityOverflow);
    }
    return sum;
}

std::expected<StorageSize, StorageLayoutError> history_group_storage(std::span<const std::uint64_t> lengths) noexcept {
    StorageSize total;
    for (const std::uint64_t length : lengths) {
        const auto one = history_storage(length);
        if (!one) return one;
        const auto sum = add_storage(total, *one);
        if (!sum) return sum;
        total = *sum;
    }
    return total;
}

}  // namespace fx
