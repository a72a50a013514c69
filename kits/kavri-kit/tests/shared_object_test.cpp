#include <gtest/gtest.h>

#include "build_paths.hpp"
#include "platform/dynamic_library.hpp"
#include "platform/regular_file.hpp"

namespace {

// The kit linked into a shared object as the plug-in links it: loads and draws.
TEST(KitSharedObject, LoadsAndDrawsAHeadlessFrame) {
    auto file = platform::RegularFile::open(build_paths::kProbeLibrary);
    ASSERT_TRUE(file.has_value());
    auto library = platform::DynamicLibrary::load(*file);
    ASSERT_TRUE(library.has_value()) << library.error();
    auto entry = library->symbol("kavri_probe_draw_frame");
    ASSERT_TRUE(entry.has_value()) << entry.error();
    const auto draw = reinterpret_cast<int (*)()>(*entry);
    EXPECT_GT(draw(), 0);
    EXPECT_GT(draw(), 0) << "a second context in the same object works as well";
}

}  // namespace
