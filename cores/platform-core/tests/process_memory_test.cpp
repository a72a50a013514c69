#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/process_memory.hpp"

namespace {

// Blocks freed below one still in use cannot shrink the heap from its top:
// they stay resident until released.
TEST(ProcessMemory, FreedHeapLeavesTheResidentSetWhenReleased) {
    constexpr std::size_t kBlock = 64 * 1024;   // below the threshold at which the heap maps blocks apart
    constexpr std::size_t kCount = 1024;        // 64 MiB in all
    const auto before = platform::resident_bytes();
    ASSERT_TRUE(before.has_value());
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < kCount; ++i) {
        void* block = std::malloc(kBlock);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, kBlock);
        blocks.push_back(block);
    }
    void* pin = std::malloc(kBlock);
    ASSERT_NE(pin, nullptr);
    const auto held = platform::resident_bytes();
    ASSERT_TRUE(held.has_value());
    EXPECT_GT(*held, *before + (48u << 20)) << "64 MiB touched";
    for (void* block : blocks) std::free(block);
    const auto freed = platform::resident_bytes();
    platform::release_free_memory();
    const auto after = platform::resident_bytes();
    std::free(pin);
    ASSERT_TRUE(freed.has_value());
    EXPECT_GT(*freed, *before + (48u << 20)) << "the freed blocks stay resident before the release";
    ASSERT_TRUE(after.has_value());
    // 16 MiB: the test runner's own allocations and the heap's bookkeeping.
    EXPECT_LT(*after, *before + (16u << 20));
}

// A freed block of 8 MiB would otherwise let the 4 MiB blocks after it come
// from the heap, where a block freed between two in use stays resident.
TEST(ProcessMemory, LargeBlocksLeaveTheResidentSetWhenFreed) {
    platform::release_large_blocks_when_freed();
    constexpr std::size_t kBlock = 4u << 20;
    void* volatile large = std::malloc(2 * kBlock);
    ASSERT_NE(large, nullptr);
    std::memset(large, 1, 2 * kBlock);
    std::free(large);
    std::vector<void*> blocks;
    std::vector<void*> kept;  // one between every two freed blocks
    for (std::size_t i = 0; i < 16; ++i) {
        for (std::vector<void*>* into : {&blocks, &kept}) {
            void* block = std::malloc(kBlock);
            ASSERT_NE(block, nullptr);
            std::memset(block, 1, kBlock);
            into->push_back(block);
        }
    }
    const auto held = platform::resident_bytes();
    for (void* block : blocks) std::free(block);
    const auto freed = platform::resident_bytes();
    for (void* block : kept) std::free(block);
    ASSERT_TRUE(held.has_value() && freed.has_value());
    EXPECT_LT(*freed + (48u << 20), *held) << "64 MiB freed";
}

}  // namespace
