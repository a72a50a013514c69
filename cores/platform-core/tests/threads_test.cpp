#include "platform/threads.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace platform {
namespace {

TEST(ThreadsTest, AvailableParallelismIsWithinTheMachine) {
    const auto available = available_parallelism();
    ASSERT_TRUE(available.has_value());
    EXPECT_GE(*available, 1u);
    // The affinity mask never holds more CPUs than the machine has online.
    if (const unsigned online = std::thread::hardware_concurrency(); online != 0) {
        EXPECT_LE(*available, online);
    }
}

TEST(ThreadsTest, NamesReadBackAsTheOsKeepsThem) {
    const struct Case {
        const char* name;
        std::string given;
        std::string read_back;
    } cases[] = {
        {"render worker", "pitch-render-5", "pitch-render-5"},
        {"exactly 15 bytes", "abcdefghijklmno", "abcdefghijklmno"},
        {"cut at 15 bytes", "audio-core output worker", "audio-core outp"},
        // "é" is two bytes and would straddle the cut: it is dropped whole.
        {"no half character", "abcdefghijklmn\xC3\xA9", "abcdefghijklmn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::expected<std::string, IoError> seen;
        std::thread([&] {
            if (auto set = set_current_thread_name(c.given); !set) {
                seen = std::unexpected(set.error());
                return;
            }
            seen = current_thread_name();
        }).join();
        ASSERT_TRUE(seen) << seen.error().message();
        EXPECT_EQ(*seen, c.read_back);
    }
}

}  // namespace
}  // namespace platform
