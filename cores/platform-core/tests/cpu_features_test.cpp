#include "platform/cpu_features.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace platform {
namespace {

// The flags of the first processor as the kernel lists them.
std::set<std::string> proc_cpuinfo_flags() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::set<std::string> flags;
        for (std::string w; words >> w;) flags.insert(w);
        return flags;
    }
    return {};
}

TEST(CpuFeaturesTest, AgreeWithTheKernelsFlags) {
    const auto flags = proc_cpuinfo_flags();
    if (flags.empty()) GTEST_SKIP() << "/proc/cpuinfo lists no flags here";
    const CpuFeatures f = cpu_features();
    EXPECT_EQ(f.sse41, flags.contains("sse4_1"));
    // The kernel lists avx2 only when it also saves the YMM state.
    EXPECT_EQ(f.avx2, flags.contains("avx2"));
}

}  // namespace
}  // namespace platform
