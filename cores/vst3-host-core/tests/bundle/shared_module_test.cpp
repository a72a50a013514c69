/*
 * Follows a shared module through its whole life: load, sharing, release and unload. The registry
 * gives loads of the same file one module while somebody holds it, and the fixtures log their
 * entry and exit calls, so the tests can tell a shared module from a reloaded one. Failed loads
 * must leave neither a registry entry nor a mapped library, and the last test races new loads
 * against the final release. Since the registry is one instance for the process, each test must
 * let go of its modules for the zero counts to hold.
 */
#include "vst3host/bundle/shared_module.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <vector>

#include "fixture_bundles.hpp"
#include "vst3host/bundle/module_registry.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;

TEST(SharedModule, EveryPathToOneModuleFileGivesOneModule) {
    CallLog log;
    TempFolder temp;
    const fs::path module = fixture_module("CallCounter");
    fs::create_symlink(module, temp.path() / "link.so");
    fs::create_directory_symlink(fixture_bundle("CallCounter"), temp.path() / "Linked.vst3");

    struct Case {
        const char* name;
        fs::path path;
    };
    const Case cases[] = {
        {"the bundle", fixture_bundle("CallCounter")},
        {"the module file", module},
        {"a relative path", fs::relative(module, fs::current_path())},
        {"a link to the module file", temp.path() / "link.so"},
        {"a link to the bundle", temp.path() / "Linked.vst3"},
    };
    // Keeps the modules alive across the loop. Without it each load would end before the next
    // began, and the rows would compare reloaded modules instead of a shared one.
    std::vector<std::shared_ptr<SharedModule>> held;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto loaded = load_bundle_module(c.path);
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
        if (!held.empty()) {
            EXPECT_EQ(loaded->get(), held.front().get());
        }
        held.push_back(*loaded);
    }
    // The path is the one resolved by the first load, through the bundle. The key is canonical,
    // which lets the links and the relative path meet at the same module.
    EXPECT_EQ(held.front()->module_path(), module);
    EXPECT_EQ(held.front()->key(), fs::canonical(module));
    EXPECT_TRUE(held.front()->initialized());
    EXPECT_EQ(held.front()->factory()->vtbl->count_classes(held.front()->factory()), 2);
    EXPECT_EQ(log.text(), "entry 1\n");

    // Drops the last references, because each `loaded` went with its pass through the loop; the
    // exit call must follow at once.
    held.clear();
    EXPECT_EQ(log.text(), "entry 1\nexit\n");
    EXPECT_EQ(ModuleRegistry::instance().entry_count(), 0u);

    // Unloaded: a new load maps a fresh copy whose count starts again.
    auto again = load_bundle_module(fixture_bundle("CallCounter"));
    ASSERT_TRUE(again.has_value());
    again->reset();
    EXPECT_EQ(log.text(), "entry 1\nexit\nentry 1\nexit\n");
}

TEST(SharedModule, AModuleWithoutEntriesLoadsUninitialised) {
    auto loaded = load_bundle_module(fixture_bundle("NoModuleEntry"));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    // Missing entry functions are no error: the module just reports that it was not initialised,
    // and its factory can still be used.
    EXPECT_FALSE((*loaded)->initialized());
    EXPECT_NE((*loaded)->factory(), nullptr);
    EXPECT_NE((*loaded)->library(), nullptr);
    loaded->reset();
    EXPECT_EQ(ModuleRegistry::instance().entry_count(), 0u);
}

TEST(SharedModule, FailedLoadsLeaveNothingLoaded) {
    TempFolder temp;
    write_file(temp.path() / "NotALibrary.so", "plain text");
    fs::create_directories(temp.path() / "Bare.vst3" / "Contents");
    struct Case {
        const char* name;
        fs::path path;
        std::string message;
        std::string calls_per_load;
    };
    // The logged calls depend on how far a load got. A refused entry is not paired with an exit,
    // while a null factory is found after a successful entry, which therefore has to be undone by
    // an exit.
    const Case cases[] = {
        {"ModuleEntry refuses", fixture_bundle("EntryRefuses"),
         "failed to load VST3 library " + fixture_module("EntryRefuses").string() + ": InitDll returned false",
         "entry 1\n"},
        {"null factory", fixture_bundle("NullFactory"),
         "VST3 module does not export GetPluginFactory: " + fixture_module("NullFactory").string(), "entry 1\nexit\n"},
        {"no factory export", fixture_bundle("NoFactoryExport"),
         "VST3 module does not export GetPluginFactory: " + fixture_module("NoFactoryExport").string(), ""},
        {"no architecture folder", temp.path() / "Bare.vst3",
         "VST3 bundle not found at " + (temp.path() / "Bare.vst3").string(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallLog log;
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto loaded = load_bundle_module(c.path);
            ASSERT_FALSE(loaded.has_value());
            EXPECT_EQ(loaded.error().message(), c.message);
        }
        // "entry 1" twice: the failed load was unloaded before the second.
        EXPECT_EQ(log.text(), c.calls_per_load + c.calls_per_load);
        EXPECT_EQ(ModuleRegistry::instance().entry_count(), 0u);
    }

    auto not_library = load_shared_module(temp.path() / "NotALibrary.so");
    ASSERT_FALSE(not_library.has_value());
    EXPECT_EQ(not_library.error().kind(), Vst3HostErrorKind::LibraryLoadFailed);
    // Just the start of this message is compared; the reason after the colon is left open.
    EXPECT_TRUE(not_library.error().message().starts_with("failed to load VST3 library " +
                                                          (temp.path() / "NotALibrary.so").string() + ": "))
        << not_library.error().message();
}

TEST(SharedModule, LoadsRacingTheLastReleaseAlwaysGetALiveModule) {
    CallLog log;
    constexpr int kRounds = 60;
    const fs::path bundle = fixture_bundle("CallCounter");
    for (int round = 0; round < kRounds; ++round) {
        auto first = load_bundle_module(bundle);
        ASSERT_TRUE(first.has_value());
        // Moved out so that `last` is the sole owner. A copy left in `first` would keep the module
        // loaded, and there would be no last release to race.
        std::shared_ptr<SharedModule> last = std::move(*first);
        // Three parties: the two loaders and the dropper leave the barrier together, which makes
        // the overlap likely.
        std::barrier start(3);
        std::atomic<int> live{0};
        auto loader = [&] {
            start.arrive_and_wait();
            auto module = load_bundle_module(bundle);
            // Calls into the factory rather than testing the pointer alone, so a module unmapped
            // too early would show.
            if (module && (*module)->factory()->vtbl->count_classes((*module)->factory()) == 2) live.fetch_add(1);
        };
        std::thread a(loader);
        std::thread b(loader);
        std::thread dropper([&] {
            start.arrive_and_wait();
            last.reset();
        });
        a.join();
        b.join();
        dropper.join();
        ASSERT_EQ(live.load(), 2) << "round " << round;
    }
    EXPECT_EQ(ModuleRegistry::instance().entry_count(), 0u);

    // Entries and exits alternate, each entry in a freshly mapped copy.
    std::istringstream lines(log.text());
    std::string line;
    int index = 0;
    while (std::getline(lines, line)) {
        ASSERT_EQ(line, index % 2 == 0 ? "entry 1" : "exit") << "line " << index;
        ++index;
    }
    EXPECT_EQ(index % 2, 0);
    // Each round ends with nothing held, because the loaders' modules go with their threads. That
    // gives at least one entry and one exit a round, 120 lines for 60 rounds, and more when a
    // loader came after the unload.
    EXPECT_GE(index, 2 * kRounds);
}

}  // namespace
}  // namespace vst3host
