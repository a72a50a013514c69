/*
 * Writes a build.json into made-up bundles and checks which product read_bundle_product takes from
 * it. One test varies the text of the file; the other varies what lies at its path: a link, a
 * folder, an oversized file or nothing. In both, whatever does not qualify gives nullopt.
 */
#include "vst3host/discovery/bundle_identity.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "fixture_bundles.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;

TEST(BundleIdentity, OnlyAStringProductUnderTheExactSchemaCounts) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> product;
    };
    // An empty product is still a string and so comes back as "", which differs from nullopt. The
    // schema is compared byte for byte, so a change of case alone loses the product.
    const Case cases[] = {
        {"the identity", R"({"schema": "quelor.vst3-bundle.v1", "product": "sorvint", "build": 7})", "sorvint"},
        {"an empty product", R"({"schema": "quelor.vst3-bundle.v1", "product": ""})", ""},
        {"schema in another case", R"({"schema": "Quelor.VST3-Bundle.v1", "product": "sorvint"})", std::nullopt},
        {"numeric product", R"({"schema": "quelor.vst3-bundle.v1", "product": 5})", std::nullopt},
        {"no product", R"({"schema": "quelor.vst3-bundle.v1"})", std::nullopt},
        {"no schema", R"({"product": "sorvint"})", std::nullopt},
        {"not an object", R"(["quelor.vst3-bundle.v1", "sorvint"])", std::nullopt},
        {"invalid JSON", R"({"schema": "quelor.vst3-bundle.v1", "product": "sorvint")", std::nullopt},
        {"invalid UTF-8", "{\"schema\": \"quelor.vst3-bundle.v1\", \"product\": \"\xff\"}", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        write_file(temp.path() / "B.vst3/Contents/Resources/build.json", c.text);
        EXPECT_EQ(read_bundle_product(temp.path() / "B.vst3"), c.product);
    }
}

TEST(BundleIdentity, OddFilesGiveNoProduct) {
    const std::string identity = R"({"schema": "quelor.vst3-bundle.v1", "product": "sorvint"})";
    TempFolder temp;
    const fs::path& root = temp.path();
    write_file(root / "Target.json", identity);
    fs::create_directories(root / "Link.vst3/Contents/Resources");
    // The link leads to a valid identity, so nullopt here means that a linked build.json is
    // refused, not that its text is bad.
    fs::create_symlink(root / "Target.json", root / "Link.vst3/Contents/Resources/build.json");
    fs::create_directories(root / "Folder.vst3/Contents/Resources/build.json");
    std::string large = identity;
    // The spaces go in before the closing brace, so the text stays valid JSON and the size alone,
    // kMaxBundleIdentityBytes plus the identity's own length, rules it out.
    large.insert(large.size() - 1, std::string(kMaxBundleIdentityBytes, ' '));
    write_file(root / "Large.vst3/Contents/Resources/build.json", large);
    fs::create_directories(root / "None.vst3/Contents");

    for (const char* bundle : {"Link.vst3", "Folder.vst3", "Large.vst3", "None.vst3", "Missing.vst3"}) {
        SCOPED_TRACE(bundle);
        EXPECT_EQ(read_bundle_product(root / bundle), std::nullopt);
    }
}

}  // namespace
}  // namespace vst3host
