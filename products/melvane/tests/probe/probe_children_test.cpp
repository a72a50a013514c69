// The probe modes run as the launcher runs them: this program's own
// executable started as a child on fixture plug-ins and the companion.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "build_paths.hpp"
#include "vst3host/bundle/shared_module.hpp"
#include "vst3host/discovery/probe_launcher.hpp"
#include "vst3host/discovery/probe_reply.hpp"
#include "vst3host/model/factory_classes.hpp"
#include "vst3host/runtime/hosted_processor.hpp"
#include "vst3host/runtime/program_lists.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vst3host::ScanError;

const fs::path kProgram = build_paths::kMelvaneProgram;
const fs::path kSorvint = build_paths::kSorvintBundle;

fs::path fixture(const std::string& stem) { return fs::path(build_paths::kProbeFixtureBundleDir) / (stem + ".vst3"); }
// The library carries the bundle's own name: ".../Prints.vst3" gives
// ".../Prints.vst3/Contents/x86_64-linux/Prints.so". A bundle folder under another name would lead
// to a path that does not exist.
fs::path module_of(const fs::path& bundle) {
    return bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
}

class ProbeChildren : public ::testing::Test {
protected:
    // What the child writes for "--vst3-probe" of `bundle`, byte for byte.
    std::expected<std::string, ScanError> raw_probe(const fs::path& bundle) {
        // Stops before the reply is parsed, so a test can compare the very bytes the child wrote.
        return vst3host::run_probe_child(options_, {kProgram, {"--vst3-probe", bundle.native(), module_of(bundle)}},
                                         cancel_);
    }
    std::vector<vst3host::ClassRecord> classes_of(const fs::path& bundle) {
        auto classes = vst3host::probe_bundle_classes(options_, bundle, cancel_);
        // A helper that returns a value cannot use ASSERT, so a failed probe is recorded here and
        // an empty list goes back. Callers assert the size before they index.
        EXPECT_TRUE(classes.has_value()) << classes.error().message();
        return classes ? *classes : std::vector<vst3host::ClassRecord>{};
    }

    // Each test gets its own fixture object, so a test that changes the time limit does not affect
    // the others.
    vst3host::ProbeOptions options_{kProgram, 8s};
    concurrency::CancelToken cancel_ = concurrency::new_cancel_token();
};

TEST_F(ProbeChildren, ClassesAreOneCompactReply) {
    auto bytes = raw_probe(fixture("GainWithoutIdentity"));
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    auto reply = vst3host::read_classes_reply(*bytes);
    ASSERT_TRUE(reply.has_value()) << reply.error().message();
    // Parsing the reply and writing it again must give the same bytes. Extra white space, a log
    // line or a second document would make the two differ.
    EXPECT_EQ(*bytes, vst3host::write_reply(*reply).value()) << "compact, one document, nothing after it";
    const auto& classes = std::get<std::vector<vst3host::FactoryClass>>(reply->result);
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0].name, "Fixture Gain");
    // A class without a product id says so with an explicit null; the key is not left out.
    EXPECT_NE(bytes->find(R"("quelor_product_id":null)"), std::string::npos);

    // A bundle with no audio classes is a success with an empty list, not an error.
    EXPECT_EQ(raw_probe(fixture("NoAudioClasses")).value(), R"({"version":1,"result":{"Ok":[]}})");

    const auto sorvint = classes_of(kSorvint);
    ASSERT_EQ(sorvint.size(), 1u);
    EXPECT_EQ(sorvint[0].name, "Sorvint");
    EXPECT_EQ(sorvint[0].product_id, "sorvint");
    EXPECT_EQ(sorvint[0].bundle_path, kSorvint);
}

TEST_F(ProbeChildren, WhatAPluginPrintsStaysOutOfTheReply) {
    const auto classes = classes_of(fixture("Prints"));
    ASSERT_EQ(classes.size(), 1u);
    vst3host::ClassRecord record = classes[0];
    auto presets = vst3host::probe_plugin_presets(options_, record, "Melvane", 48000.0, 4096, cancel_);
    ASSERT_TRUE(presets.has_value()) << presets.error().message();
    EXPECT_TRUE(presets->presets.empty());
}

TEST_F(ProbeChildren, CompanionPresetsInThePluginsOrder) {
    const auto classes = classes_of(kSorvint);
    ASSERT_EQ(classes.size(), 1u);
    auto presets = vst3host::probe_plugin_presets(options_, classes[0], "Melvane", 48000.0, 4096, cancel_);
    ASSERT_TRUE(presets.has_value()) << presets.error().message();
    // Without this check, two empty lists would pass the comparison at the end.
    ASSERT_FALSE(presets->presets.empty());

    // The same list read in this process.
    auto module = vst3host::load_shared_module(classes[0].module_path);
    ASSERT_TRUE(module.has_value()) << module.error().message();
    // The arguments are those given to the child above, so a difference can only come from the way
    // the list was read.
    auto processor = vst3host::create_hosted_processor(*module, classes[0], "Melvane", 48000.0, 4096);
    ASSERT_TRUE(processor.has_value()) << processor.error().message();
    EXPECT_EQ(presets->presets,
              vst3host::list_insert_presets(processor->plugin->component(), processor->plugin->controller()));
}

TEST_F(ProbeChildren, FailuresOfTheChildAndOfThePlugin) {
    // at(0) throws on an empty list, so a failed probe ends the test here instead of reading past
    // the end.
    vst3host::ClassRecord unknown = classes_of(kSorvint).at(0);
    // Only the uid is changed. The module path stays valid, so the module is found and the lookup
    // of the class is what fails.
    unknown.uid = "000000000000000000000000000000AB";
    auto missing = vst3host::probe_plugin_presets(options_, unknown, "Melvane", 48000.0, 4096, cancel_);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(),
              "VST3 factory inspection failed: VST3 class 000000000000000000000000000000AB was not found in module");

    auto crashed = vst3host::probe_bundle_classes(options_, fixture("Crashes"), cancel_);
    ASSERT_FALSE(crashed.has_value());
    // The crash takes down the child alone and comes back as an error with its exit status.
    EXPECT_EQ(crashed.error().message(), "VST3 scanner exited with 139");
}

TEST_F(ProbeChildren, TheOutOfProcessScanSurvivesBadBundles) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/probe-scan-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    for (const fs::path& bundle : {fixture("GainWithoutIdentity"), fixture("Crashes"), fixture("Hangs"), kSorvint}) {
        // The links keep the bundles' file names, since the name of the library inside is derived
        // from them.
        fs::create_directory_symlink(bundle, root / bundle.filename());
    }
    // The hanging bundle uses up its whole limit, so a short one keeps the test quick. The same
    // value appears in the message expected below.
    options_.timeout = 1s;
    const vst3host::ClassScan scan = vst3host::scan_bundles_out_of_process(std::span(&root, 1), cancel_, options_);
    // Four bundles give two classes and two errors: a crash or a timeout costs only its own
    // bundle.
    ASSERT_EQ(scan.classes.size(), 2u);
    EXPECT_EQ(scan.classes[0].name, "Fixture Gain");
    EXPECT_EQ(scan.classes[1].name, "Sorvint");
    ASSERT_EQ(scan.errors.size(), 2u);
    // Errors name the path under the scanned root, not the target of the link.
    EXPECT_EQ(scan.errors[0], (root / "Crashes.vst3").string() + ": VST3 scanner exited with 139");
    EXPECT_EQ(scan.errors[1], (root / "Hangs.vst3").string() + ": VST3 scan timed out after 1s");
    // remove_all deletes the links without following them, so the fixture bundles stay.
    fs::remove_all(root);
}

}  // namespace
}  // namespace app
