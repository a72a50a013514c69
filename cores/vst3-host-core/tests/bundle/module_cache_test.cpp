/*
 * Checks how a module cache hands out handles and when it forgets them. The tests load fixture
 * bundles through the cache, then compare handle pointers, the entry count and the log of entry
 * and exit calls. Together they show that the cache shares a live handle, does not keep a module
 * loaded by itself, and stores nothing for a failed load.
 */
#include "vst3host/bundle/module_cache.hpp"

#include <gtest/gtest.h>

#include "fixture_bundles.hpp"
#include "vst3host/bundle/module_registry.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;

TEST(ModuleCache, TheBundleAndItsModuleFileShareOneHandle) {
    CallLog log;
    auto cache = new_module_cache();
    auto by_bundle = get_or_load_module(*cache, fixture_bundle("CallCounter"));
    ASSERT_TRUE(by_bundle.has_value()) << by_bundle.error().message();
    auto by_file = get_or_load_module(*cache, fixture_module("CallCounter"));
    ASSERT_TRUE(by_file.has_value());
    EXPECT_EQ(by_bundle->get(), by_file->get());
    EXPECT_EQ(cache->entry_count(), 1u);

    // Without the cache: a handle of its own around the same shared module.
    auto uncached = load_module_uncached(fixture_module("CallCounter"));
    ASSERT_TRUE(uncached.has_value());
    EXPECT_NE(uncached->get(), by_bundle->get());
    EXPECT_EQ((*uncached)->shared_module(), (*by_bundle)->shared_module());
    // One entry for three loads: the uncached handle is new, but it joined the module that was
    // already loaded.
    EXPECT_EQ(log.text(), "entry 1\n");
}

TEST(ModuleCache, ADroppedModuleLoadsAgainAndItsDeadEntryGoes) {
    CallLog log;
    auto cache = new_module_cache();
    {
        auto handle = get_or_load_module(*cache, fixture_bundle("CallCounter"));
        ASSERT_TRUE(handle.has_value());
    }
    // The end of the handle's scope was enough to run the exit call, so the cache's entry does not
    // own the module.
    EXPECT_EQ(log.text(), "entry 1\nexit\n");
    EXPECT_EQ(cache->entry_count(), 1u) << "the dead entry stays until the next insert";

    auto other = get_or_load_module(*cache, fixture_bundle("FixtureGain"));
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(cache->entry_count(), 1u) << "the dead entry went with the insert";

    auto again = get_or_load_module(*cache, fixture_bundle("CallCounter"));
    ASSERT_TRUE(again.has_value());
    // FixtureGain is still held by `other`, so this insert adds a second entry instead of sweeping
    // the first.
    EXPECT_EQ(cache->entry_count(), 2u);
    EXPECT_EQ(log.text(), "entry 1\nexit\nentry 1\n");
}

TEST(ModuleCache, FailuresComeBackUnchangedAndStoreNothing) {
    auto cache = new_module_cache();
    TempFolder temp;
    const auto missing = get_or_load_module(*cache, temp.path() / "Missing.vst3");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), Vst3HostError::bundle_not_found(temp.path() / "Missing.vst3"));
    const auto refused = get_or_load_module(*cache, fixture_bundle("EntryRefuses"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), Vst3HostErrorKind::LibraryLoadFailed);
    EXPECT_EQ(cache->entry_count(), 0u);
}

}  // namespace
}  // namespace vst3host
