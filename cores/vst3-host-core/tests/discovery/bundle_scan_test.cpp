/*
 * Runs scan_bundles_in_process over the fixture bundles, over temporary copies of one bundle and
 * over the folder beside the test program. Together the tests fix the order of the classes, the
 * text of the errors, which bundle wins when several offer the same UID, and where paths and
 * product ids come from. A broken bundle adds an error line and does not stop the scan.
 */
#include "vst3host/discovery/bundle_scan.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>

#include "fixture_bundles.hpp"
#include "vst3host/bundle/module_file.hpp"
#include "vst3host/bundle/module_registry.hpp"
#include "vst3host/discovery/search_roots.hpp"
#include "vst3host/model/class_uid.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;

std::vector<std::string> names(const ClassScan& scan) {
    std::vector<std::string> out;
    for (const ClassRecord& record : scan.classes) out.push_back(record.name);
    return out;
}

TEST(ScanBundles, ListsTheFixturesClassesAndOneLinePerBrokenBundle) {
    const fs::path root = fixture_bundle_dir();
    const ClassScan scan = scan_bundles_in_process(std::vector<fs::path>{root});
    // The name is exactly 64 characters, so a 64-byte field has no room for a terminating NUL and
    // the reader must stop at the field's end.
    const std::string long_name = "Long Name Filling Every Byte Of The Sixty-Four Byte Name Field!!";
    // The order ignores case: by bytes, "Fixture Gain" would come before "alpha".
    EXPECT_EQ(names(scan), (std::vector<std::string>{"Alpha", "alpha", "beta", "Fixture Gain", "Fixture Gain",
                                                     "Fixture Gain", "Fixture Gain", long_name}));
    // Equal names keep candidate order.
    ASSERT_EQ(scan.classes.size(), 8u);
    const char* gain_order[] = {"BasicFactory", "CallCounter", "FixtureGain", "NoModuleEntry"};
    for (std::size_t i = 0; i < std::size(gain_order); ++i) {
        // Three names sort ahead of the gains, so they take indexes 3 to 6; index 5 below is
        // therefore FixtureGain and index 4 CallCounter.
        EXPECT_EQ(scan.classes[3 + i].bundle_path, fixture_bundle(gain_order[i]));
    }
    EXPECT_EQ(scan.classes[5].module_path, fixture_module("FixtureGain"));
    EXPECT_EQ(scan.classes[5].product_id, "fixture-gain");
    EXPECT_EQ(scan.classes[4].product_id, std::nullopt);

    const auto line = [&](const char* stem, const std::string& message) {
        return fixture_bundle(stem).string() + ": " + message;
    };
    // A factory export that returns null is reported in the same words as a missing export.
    EXPECT_EQ(scan.errors,
              (std::vector<std::string>{
                  line("EntryRefuses", "failed to load VST3 library " + fixture_module("EntryRefuses").string() +
                                           ": InitDll returned false"),
                  line("NegativeClassCount", "VST3 factory reported an unsupported class count of -1"),
                  line("NoFactoryExport", "VST3 module does not export GetPluginFactory: " +
                                              fixture_module("NoFactoryExport").string()),
                  line("NullFactory", "VST3 module does not export GetPluginFactory: " +
                                          fixture_module("NullFactory").string()),
                  line("TooManyClasses", "VST3 factory reported an unsupported class count of 4097"),
              }));
    EXPECT_EQ(ModuleRegistry::instance().entry_count(), 0u) << "the scan keeps no module loaded";
}

TEST(ScanBundles, TheFirstBundleInRootAndPathOrderWinsAUid) {
    TempFolder first;
    TempFolder second;
    const fs::path gain = fixture_bundle("FixtureGain");
    const auto copy = [&](const fs::path& to) {
        // fs::copy does not create the missing parents of its target, so they are made first.
        fs::create_directories(to.parent_path());
        fs::copy(gain, to, fs::copy_options::recursive);
    };
    copy(first.path() / "b" / "FixtureGain.vst3");
    // "a" is made after "b", so its win below comes from path order and not from the order of
    // creation.
    copy(first.path() / "a" / "FixtureGain.vst3");
    copy(second.path() / "FixtureGain.vst3");
    // A second way to the same bundle is inspected once.
    fs::create_directory_symlink(first.path() / "a" / "FixtureGain.vst3", first.path() / "same.vst3");
    write_file(second.path() / "Broken.vst3/Contents/x86_64-linux/Broken.so", "not a library");

    // The second folder is passed first, so its copy must beat both copies in the other root,
    // whatever the folders are called.
    const ClassScan scan = scan_bundles_in_process(std::vector<fs::path>{second.path(), first.path()});
    ASSERT_EQ(scan.classes.size(), 1u);
    EXPECT_EQ(scan.classes[0].bundle_path, second.path() / "FixtureGain.vst3");
    ASSERT_EQ(scan.errors.size(), 1u);
    // Only the start is compared; the rest of the message is left open.
    EXPECT_TRUE(scan.errors[0].starts_with((second.path() / "Broken.vst3").string() +
                                           ": failed to load VST3 library "))
        << scan.errors[0];

    const ClassScan reversed = scan_bundles_in_process(std::vector<fs::path>{first.path()});
    ASSERT_EQ(reversed.classes.size(), 1u);
    EXPECT_EQ(reversed.classes[0].bundle_path, first.path() / "a" / "FixtureGain.vst3");
}

TEST(ScanBundles, FindsTheCompanionBesideTheProgram) {
    TempFolder data;
    ::setenv("SORVINT_DATA_HOME", data.path().c_str(), 1);
    // The plugins folder beside the program is the last root when the program's path is known;
    // taking it alone keeps bundles installed on the machine out of the result.
    const std::vector<fs::path> roots{vst3_search_roots().back()};
    const ClassScan scan = scan_bundles_in_process(roots);
    ::unsetenv("SORVINT_DATA_HOME");

    // The message after << is evaluated only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(scan.errors.empty()) << scan.errors.front();
    ASSERT_EQ(scan.classes.size(), 1u);
    const ClassRecord& sorvint = scan.classes[0];
    vst3::Tuid uid{};
    // The literal has 16 characters, which fill the UID; its terminating NUL is not copied.
    std::memcpy(uid.data(), "SorvintVoxEffect", uid.size());
    EXPECT_EQ(sorvint.name, "Sorvint");
    EXPECT_EQ(sorvint.uid, uid_to_text(uid));
    EXPECT_EQ(sorvint.product_id, "sorvint");
    EXPECT_EQ(sorvint.bundle_path, *companion_bundle_path("Sorvint"));
    EXPECT_EQ(sorvint.module_path, *resolve_module_file(sorvint.bundle_path));
}

}  // namespace
}  // namespace vst3host
