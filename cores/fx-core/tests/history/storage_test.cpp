/*
 * Checks the arithmetic that tells how much memory histories need before they are allocated. A
 * size is a pair of bytes and allocations: one function derives it from a sample count, another
 * adds two sizes, and a third does both over a group. Each reports overflow as an error value
 * instead of wrapping. The last test fixes the wording of the error messages.
 */
#include "fx/history/storage.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace fx {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(HistoryStorage, CountsFourBytesPerSampleAndOneAllocationWhenNotEmpty) {
    struct Case {
        const char* name;
        std::uint64_t samples;
        std::expected<StorageSize, StorageLayoutError> expected;
    };
    // The largest accepted count, 2^61 - 1 samples, takes 2^63 - 4 bytes, so the limit is reached
    // well before the 64-bit byte count itself would wrap.
    const Case cases[] = {
        {"empty", 0, StorageSize{0, 0}},
        {"one sample", 1, StorageSize{4, 1}},
        {"6000 ms at 48 kHz", 288003, StorageSize{1152012, 1}},
        {"largest addressable", (std::uint64_t{1} << 61) - 1, StorageSize{((std::uint64_t{1} << 61) - 1) * 4, 1}},
        {"2^61 samples", std::uint64_t{1} << 61, std::unexpected(StorageLayoutError::CapacityOverflow)},
        {"largest count", kMax, std::unexpected(StorageLayoutError::CapacityOverflow)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(history_storage(c.samples), c.expected);
    }
}

TEST(HistoryStorage, SumsDetectOverflowInEitherField) {
    struct Case {
        const char* name;
        StorageSize a;
        StorageSize b;
        std::expected<StorageSize, StorageLayoutError> expected;
    };
    // A sum of exactly kMax is still valid. One more byte, kMax - 3 + 4, would wrap to 0 and must
    // fail, as must a wrapping allocation count even when the bytes fit.
    const Case cases[] = {
        {"plain", {8, 1}, {12, 2}, StorageSize{20, 3}},
        {"bytes at the top", {kMax - 4, 0}, {4, 1}, StorageSize{kMax, 1}},
        {"bytes overflow", {kMax - 3, 1}, {4, 1}, std::unexpected(StorageLayoutError::CapacityOverflow)},
        {"allocations overflow", {4, kMax}, {4, 1}, std::unexpected(StorageLayoutError::CapacityOverflow)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(add_storage(c.a, c.b), c.expected);
        // The order of the operands must not matter, so an overflow check that looks at only one
        // of them fails here.
        EXPECT_EQ(add_storage(c.b, c.a), c.expected);
    }
}

TEST(HistoryStorage, GroupsAddTheirHistoriesAndFailOnAnyOverflow) {
    const std::vector<std::uint64_t> room{12003, 2624, 0, 3047};
    // The empty history adds neither bytes nor an allocation, hence 3 allocations for four
    // entries.
    EXPECT_EQ(history_group_storage(room), (StorageSize{(12003 + 2624 + 3047) * 4, 3}));
    // Each of these fits on its own; together their bytes do not.
    const std::uint64_t big = (std::uint64_t{1} << 61) - 1;
    // Each takes 2^63 - 4 bytes. Two add up to 2^64 - 8, which still fits, so only the third
    // addition overflows.
    const std::vector<std::uint64_t> too_big{big, big, big};
    EXPECT_EQ(history_group_storage(too_big), std::unexpected(StorageLayoutError::CapacityOverflow));
    // Here the second entry fails by itself, before any sum is too large, and the group has to
    // pass that error on.
    const std::vector<std::uint64_t> unaddressable{1, std::uint64_t{1} << 61};
    EXPECT_EQ(history_group_storage(unaddressable), std::unexpected(StorageLayoutError::CapacityOverflow));
}

TEST(HistoryStorage, EveryErrorHasItsText) {
    struct Case {
        StorageError error;
        const char* text;
    };
    // LimitExceeded takes the requested size, the size already held and the limit, in the order
    // the message names them. Here 4096 + 1024 bytes exceed 4000, though the 3 allocations are
    // within 8.
    const Case cases[] = {
        {{StorageLayoutError::InvalidShape}, "history layout has an invalid shape"},
        {{StorageLayoutError::CapacityOverflow}, "history storage size overflows"},
        {{StorageError::LimitExceeded{{4096, 2}, {1024, 1}, {4000, 8}}},
         "history storage of 4096 bytes in 2 allocations, beside 1024 bytes in 1 allocations already held, "
         "exceeds the limit of 4000 bytes in 8 allocations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

}  // namespace
}  // namespace fx
