/*
 * Builds small folder trees and checks which paths collect_bundle_candidates gathers and how
 * is_bundle_directory and is_module_file judge single paths. The walk tests compare whole lists,
 * so an extra candidate fails them just as a missing one does.
 */
#include "vst3host/discovery/bundle_walk.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "fixture_bundles.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;

// Sorting is needed because directory iteration has no fixed order. The walk starts at depth 0,
// the root itself.
std::vector<fs::path> sorted_candidates(const fs::path& root) {
    std::vector<fs::path> found;
    collect_bundle_candidates(root, 0, found);
    std::sort(found.begin(), found.end());
    return found;
}

TEST(BundleWalk, FindsBundlesDownToFourFoldersAndLooseModulesOnlyInTheRoot) {
    TempFolder temp;
    const fs::path& root = temp.path();
    // Deep4 lies under four folders and is found; Deep5 lies under a fifth, e, and is not.
    fs::create_directories(root / "a/b/c/d/Deep4.vst3/Contents");
    fs::create_directories(root / "a/b/c/d/e/Deep5.vst3");
    // A bundle is not searched further, so Inner.vst3 must not appear.
    fs::create_directories(root / "MyPlugin.VST3/Contents/Inner.vst3");
    write_file(root / "Root.so", "x");
    write_file(root / "Upper.SO", "x");
    write_file(root / "Loose.vst3", "x");
    write_file(root / "sub/Nested.so", "x");
    write_file(root / "readme.txt", "x");
    write_file(root / "Plugin.dll", "x");
    fs::create_directories(root / "locked/Hidden.vst3");
    // A folder that cannot be read is passed over and the rest of the walk still counts.
    fs::permissions(root / "locked", fs::perms::none);
    // The link has a bundle's extension but no target, so it is neither a folder nor a file.
    fs::create_symlink(root / "nowhere", root / "Dangling.vst3");

    std::vector<fs::path> expected = {root / "Loose.vst3", root / "MyPlugin.VST3", root / "Root.so",
                                      root / "Upper.SO", root / "a/b/c/d/Deep4.vst3"};
    std::sort(expected.begin(), expected.end());
    auto found = sorted_candidates(root);
    if (::geteuid() == 0) {
        // Permissions do not stop the superuser; the locked folder is then walked.
        std::erase(found, root / "locked/Hidden.vst3");
    }
    EXPECT_EQ(found, expected);
}

TEST(BundleWalk, ARootThatIsABundleIsTheOnlyCandidate) {
    TempFolder temp;
    fs::create_directories(temp.path() / "Only.vst3/Contents/x86_64-linux");
    write_file(temp.path() / "Only.vst3/Contents/x86_64-linux/Only.so", "x");
    // The .so inside the bundle is not listed on its own, though the root is where loose modules
    // count.
    EXPECT_EQ(sorted_candidates(temp.path() / "Only.vst3"), std::vector<fs::path>{temp.path() / "Only.vst3"});
    EXPECT_TRUE(sorted_candidates(temp.path() / "missing").empty());
}

TEST(BundleWalk, CandidateTestsIgnoreAsciiCaseAndFollowLinks) {
    TempFolder temp;
    const fs::path& root = temp.path();
    fs::create_directories(root / "Real.Vst3");
    write_file(root / "x.So", "x");
    fs::create_directory_symlink(root / "Real.Vst3", root / "Link.vst3");
    fs::create_symlink(root / "x.So", root / "link.so");
    write_file(root / "file.vst3", "x");
    fs::create_directories(root / "folder.so");
    write_file(root / "bad\xff.vst3", "x");
    EXPECT_TRUE(is_bundle_directory(root / "Real.Vst3"));
    EXPECT_TRUE(is_bundle_directory(root / "Link.vst3"));
    // The kind of entry decides along with the extension: a plain file named .vst3 is a module, a
    // folder of that name is a bundle, and a folder named .so is neither.
    EXPECT_FALSE(is_bundle_directory(root / "file.vst3"));
    EXPECT_TRUE(is_module_file(root / "file.vst3"));
    EXPECT_TRUE(is_module_file(root / "x.So"));
    EXPECT_TRUE(is_module_file(root / "link.so"));
    EXPECT_FALSE(is_module_file(root / "folder.so"));
    EXPECT_TRUE(is_module_file(root / "bad\xff.vst3")) << "only the extension must be UTF-8";
    write_file(root / "name.s\xff", "x");
    EXPECT_FALSE(is_module_file(root / "name.s\xff"));
}

}  // namespace
}  // namespace vst3host
