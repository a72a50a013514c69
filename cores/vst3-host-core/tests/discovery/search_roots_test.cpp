/*
 * Checks the order of the plug-in search folders and the place of the companion bundle. The first
 * test passes home and program path as plain values, so it does not depend on the machine; the
 * second uses the running test program and needs the bundle that the build puts beside it.
 */
#include "vst3host/discovery/search_roots.hpp"

#include <gtest/gtest.h>

#include "platform/environment.hpp"
#include "vst3host/discovery/bundle_walk.hpp"

namespace vst3host {
namespace {

namespace fs = std::filesystem;

TEST(SearchRoots, LinuxFoldersInOrderWithoutUnknownBases) {
    struct Case {
        const char* name;
        std::optional<std::string> home;
        std::optional<fs::path> executable;
        std::vector<fs::path> roots;
    };
    // A base that is unknown drops only its own folder and the others keep their order. An empty
    // home counts as unknown; otherwise it would give the root "/.vst3" or a relative ".vst3".
    const Case cases[] = {
        {"all known", "/home/ann", fs::path("/opt/melvane/melvane"),
         {"/home/ann/.vst3", "/usr/local/lib/vst3", "/usr/lib/vst3", "/opt/melvane/plugins"}},
        {"no home", std::nullopt, fs::path("/opt/melvane/melvane"),
         {"/usr/local/lib/vst3", "/usr/lib/vst3", "/opt/melvane/plugins"}},
        {"empty home", "", fs::path("/opt/melvane/melvane"),
         {"/usr/local/lib/vst3", "/usr/lib/vst3", "/opt/melvane/plugins"}},
        {"no executable", "/home/ann", std::nullopt, {"/home/ann/.vst3", "/usr/local/lib/vst3", "/usr/lib/vst3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::vst3_search_roots_of(c.home, c.executable), c.roots);
    }
}

TEST(SearchRoots, TheCompanionLiesInThePluginsFolderBesideTheProgram) {
    const auto executable = platform::executable_path();
    ASSERT_TRUE(executable.has_value());
    const auto companion = companion_bundle_path("Sorvint");
    ASSERT_TRUE(companion.has_value());
    // The name gets the .vst3 extension, and the plugins folder must be the last search root.
    EXPECT_EQ(*companion, executable->parent_path() / "plugins" / "Sorvint.vst3");
    EXPECT_EQ(vst3_search_roots().back(), executable->parent_path() / "plugins");
    // The build links the built bundle there, beside this test program as beside melvane.
    EXPECT_TRUE(is_bundle_directory(*companion));
}

}  // namespace
}  // namespace vst3host
