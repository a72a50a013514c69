/*
 * Checks how a bundle path becomes the path of its module file, and how that path becomes a
 * registry key. The first test builds small bundle trees in a temporary folder and resolves each
 * of them; the second compares keys for a path through a link and for a file that does not exist.
 */
#include "vst3host/bundle/module_file.hpp"

#include <gtest/gtest.h>

#include "fixture_bundles.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;

TEST(ResolveModuleFile, FindsTheModuleOfABundle) {
    TempFolder temp;
    const fs::path& root = temp.path();
    const fs::path arch = "Contents/x86_64-linux";
    write_file(root / "Echo.vst3" / arch / "Other.SO", "x");
    write_file(root / "Echo.vst3" / arch / "notes.txt", "x");
    // Two modules side by side, so that the row for this bundle proves a preference for the file
    // named after the bundle.
    write_file(root / "Named.vst3" / arch / "Named.so", "x");
    write_file(root / "Named.vst3" / arch / "Zeta.so", "x");
    fs::create_directories(root / "Empty.vst3" / arch);
    fs::create_directories(root / "NoArch.vst3" / "Contents" / "x86_64-win");
    write_file(root / "Loose.txt", "x");

    struct Case {
        const char* name;
        fs::path input;
        std::optional<fs::path> module;  // none: bundle not found
    };
    // An existing plain file is returned whatever its extension, while a folder must hold a module
    // under its Linux architecture folder.
    const Case cases[] = {
        {"another name, upper-case extension", root / "Echo.vst3", root / "Echo.vst3" / arch / "Other.SO"},
        {"trailing separator", root / "Echo.vst3/", root / "Echo.vst3/" / arch / "Other.SO"},
        {"the stem's file first", root / "Named.vst3", root / "Named.vst3" / arch / "Named.so"},
        {"an existing file as it is", root / "Loose.txt", root / "Loose.txt"},
        {"no module in the folder", root / "Empty.vst3", std::nullopt},
        {"no Linux architecture folder", root / "NoArch.vst3", std::nullopt},
        {"nothing there", root / "Missing.vst3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto module = resolve_module_file(c.input);
        if (c.module) {
            ASSERT_TRUE(module.has_value()) << module.error().message();
            EXPECT_EQ(*module, *c.module);
        } else {
            ASSERT_FALSE(module.has_value());
            EXPECT_EQ(module.error().message(), "VST3 bundle not found at " + c.input.string());
        }
    }
}

TEST(ModuleRegistryKey, IsTheCanonicalPathOrThePathItself) {
    TempFolder temp;
    write_file(temp.path() / "real" / "m.so", "x");
    fs::create_directory_symlink(temp.path() / "real", temp.path() / "link");
    // Taken from the real file rather than spelled out, since the temporary folder may itself lie
    // behind a link.
    const fs::path canonical = fs::canonical(temp.path() / "real" / "m.so");
    EXPECT_EQ(module_registry_key(temp.path() / "link" / ".." / "link" / "m.so"), canonical);
    // A missing file has no canonical path, so the key falls back to the path as given.
    EXPECT_EQ(module_registry_key(temp.path() / "absent.so"), temp.path() / "absent.so");
}

}  // namespace
}  // namespace vst3host
