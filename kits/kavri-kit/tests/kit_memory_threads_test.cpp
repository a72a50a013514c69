// The UI memory shared by an editor's and a host's thread; run under
// ThreadSanitizer too.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "kavri/kit_memory.hpp"

namespace {

using kavri::KitId;
using kavri::KitMemory;

TEST(KitMemoryThreads, TwoThreadsUpdateOneEntry) {
    KitMemory memory;
    const KitId id = KitId::of("shared");
    constexpr int kSteps = 20000;
    const auto work = [&] {
        for (int i = 0; i < kSteps; ++i) {
            memory.update(id, std::int64_t{0}, [](std::int64_t& v) { return ++v; });
            (void)memory.read<std::int64_t>(id);
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_EQ(memory.read<std::int64_t>(id), 2 * kSteps) << "every update is one locked step";
}

}  // namespace
