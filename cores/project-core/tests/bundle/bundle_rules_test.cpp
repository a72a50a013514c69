/*
 * Checks the bundle rules that need no archive: error texts, the limits in a BundleSpec, the
 * manifest's JSON form and its validation, and the rules for entry names, digests and media types.
 * Most tests are tables in which a row changes one thing in a valid starting value and names the
 * expected message, or "ok". The starting values come from project_bundle_spec and
 * two_asset_manifest, so a change to either shifts the meaning of many rows. The manifest's JSON
 * tests also compare against golden files read from the build's golden folder.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "build_paths.hpp"
#include "project/bundle/bundle_error.hpp"
#include "project/bundle/bundle_manifest.hpp"
#include "project/bundle/bundle_spec.hpp"
#include "project/bundle/entry_rules.hpp"

namespace project {
namespace {

using E = BundleError;

std::string read_golden(const std::string& name) {
    // A missing golden file gives an empty string, not an error, so a caller has to check for that
    // itself.
    std::ifstream in(std::string(build_paths::kGoldenDir) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Folds a result into one string so that a table can hold success and failure alike. An error of
// another kind gets the prefix "other: ", which keeps it from matching an expected reason by
// accident.
std::string reason_of(const std::expected<void, BundleError>& r) {
    if (r) return "ok";
    if (auto* s = std::get_if<E::InvalidSpec>(&r.error().value)) return s->reason;
    return "other: " + r.error().message();
}

TEST(BundleError, EveryCasePrintsItsTemplate) {
    struct Case {
        BundleError error;
        std::string text;
    };
    // The order of the values inside a case matters, as several are plain numbers. SizeMismatch
    // takes the expected size before the actual one: 10, 12 prints "has 12 bytes; expected 10".
    // CompressionRatioExceeded takes the expanded size before the compressed one, although the
    // text names them the other way round. UnsupportedSchema takes the found version, then the
    // lowest and highest accepted.
    const Case cases[] = {
        {{E::InvalidSpec{"r"}}, "invalid bundle specification: r"},
        {{E::InvalidDocument{"missing string field 'product'"}}, "invalid project document: missing string field 'product'"},
        {{E::WrongProduct{"melvane", "other"}}, "project belongs to 'other', expected 'melvane'"},
        {{E::UnsupportedSchema{3, 1, 2}}, "project schema version 3 is unsupported; expected 1 through 2"},
        {{E::UnsupportedBundleVersion{2, 1}}, "bundle format version 2 is unsupported; expected 1"},
        {{E::UnsafeEntryPath{"../a"}}, "unsafe ZIP entry path '../a'"},
        {{E::ReservedEntry{"manifest.JSON"}}, "ZIP entry 'manifest.JSON' is reserved by the project bundle format"},
        {{E::DuplicateEntry{"A"}}, "duplicate ZIP entry 'A'"},
        {{E::InvalidOriginalName{".."}}, "unsafe original asset name '..'"},
        {{E::InvalidMediaType{"a", "x\ty"}}, "asset 'a' has invalid media type 'x\ty'"},
        {{E::InvalidSha256{"a"}}, "entry 'a' has an invalid SHA-256 digest"},
        {{E::TooManyEntries{2051, 2050}}, "bundle has 2051 entries; maximum is 2050"},
        {{E::EntryTooLarge{"a", 11, 10}}, "entry 'a' has 11 bytes; maximum is 10"},
        {{E::TotalSizeExceeded{5000000000, 4294967296}}, "bundle expands to 5000000000 bytes; maximum is 4294967296"},
        {{E::CompressionRatioExceeded{"project.json", 300000, 1000, 200}},
         "entry 'project.json' expands from 1000 to 300000 bytes, above the 200:1 limit"},
        {{E::UnsupportedCompression{"a"}}, "entry 'a' uses unsupported ZIP compression"},
        {{E::CompressedAsset{"a"}}, "asset entry 'a' must be stored without ZIP compression"},
        {{E::NonRegularEntry{"a"}}, "ZIP entry 'a' is not a regular file"},
        {{E::MissingEntry{"project.json"}}, "bundle is missing entry 'project.json'"},
        {{E::UnexpectedEntry{"notes.txt"}}, "bundle contains unreferenced entry 'notes.txt'"},
        {{E::SizeMismatch{"a", 10, 12}}, "entry 'a' has 12 bytes; expected 10"},
        {{E::DigestMismatch{"a"}}, "entry 'a' failed SHA-256 verification"},
        {{E::AssetNotFound{"a"}}, "bundle has no declared asset 'a'"},
        {{E::SizeOverflow{}}, "bundle size calculation overflowed"},
        {{E::Io{"opening the project bundle", "/p/x.melvane", platform::IoError::from_errno(ENOENT, "open")}},
         "I/O error while opening the project bundle at /p/x.melvane: No such file or directory"},
        {{E::Io{"writing a declared asset", "analysis/a.json", platform::IoError::other("disk full")}},
         "I/O error while writing a declared asset at analysis/a.json: disk full"},
        {{E::Zip{"opening the project bundle", ZipError{ZipError::Kind::Zip64, {}}}},
         "ZIP error while opening the project bundle: ZIP64 archives are not supported"},
        {{E::Json{"deserializing the bundle manifest", json::Error{json::Error::MissingField{"assets"}}}},
         "JSON error while deserializing the bundle manifest: " + json::Error{json::Error::MissingField{"assets"}}.message()},
    };
    for (const Case& c : cases) {
        // The trace names the row, as a failure inside the loop would otherwise show only the
        // shared line.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

// Pins the project's limits as literal numbers, so that changing one is a deliberate edit in two
// places. Other tests here rely on the same values, for instance 2050 entries and schemas 1
// through 2.
TEST(BundleSpec, ProjectSpecValues) {
    const BundleSpec s = project_bundle_spec();
    EXPECT_EQ(s.product, "melvane");
    EXPECT_EQ(s.extension, "melvane");
    EXPECT_EQ(s.current_schema, 2u);
    EXPECT_EQ(s.minimum_schema, 1u);
    // Two of these are the reserved manifest.json and project.json, which leaves room for 2048
    // assets.
    EXPECT_EQ(s.max_entries, 2050u);
    // The byte limits are powers of two: 2 MiB for the manifest, 32 MiB for the document, 256 MiB
    // for an entry and 4 GiB for the whole bundle.
    EXPECT_EQ(s.max_manifest_bytes, 2097152u);
    EXPECT_EQ(s.max_document_bytes, 33554432u);
    EXPECT_EQ(s.max_entry_bytes, 268435456u);
    EXPECT_EQ(s.max_total_bytes, 4294967296u);
    EXPECT_EQ(s.max_compression_ratio, 200u);
    EXPECT_EQ(s.max_entry_name_bytes, 255u);
    EXPECT_EQ(s.max_original_name_bytes, 255u);
    // The values the project uses must themselves pass the validation tested below.
    EXPECT_TRUE(validate_bundle_spec(s).has_value());
}

// Each reason is a fixed text shared by a group of rules, so a row shows which group refused the
// spec but not which field did.
TEST(BundleSpec, ValidationRulesInOrder) {
    const std::string product = "product must be a non-empty kebab-case identifier";
    const std::string extension = "extension must contain only ASCII letters, digits, or hyphens";
    const std::string schema = "schema range must be non-zero and ordered";
    const std::string limits = "all limits must be non-zero and max_entries must include two reserved entries";
    struct Case {
        const char* name;
        std::function<void(BundleSpec&)> change;
        std::string expected;
    };
    // Pairs of rows sit on both sides of a limit: 128 and 129 letters for the product, 32 and 33
    // bytes for the extension, 1 and 2 for max_entries. One leading dot in the extension is
    // accepted, but a second dot is not. The "minimum 3 current 2" row sets only the minimum,
    // because the project's current schema is already 2. The last row breaks two rules at once and
    // expects the product's reason, which fixes the order of the checks.
    const Case cases[] = {
        {"a", [](BundleSpec& s) { s.product = "a"; }, "ok"},
        {"a-b", [](BundleSpec& s) { s.product = "a-b"; }, "ok"},
        {"a--b", [](BundleSpec& s) { s.product = "a--b"; }, "ok"},
        {"128 letters", [](BundleSpec& s) { s.product = std::string(128, 'p'); }, "ok"},
        {"empty product", [](BundleSpec& s) { s.product = ""; }, product},
        {"-a", [](BundleSpec& s) { s.product = "-a"; }, product},
        {"a-", [](BundleSpec& s) { s.product = "a-"; }, product},
        {"A", [](BundleSpec& s) { s.product = "A"; }, product},
        {"a_b", [](BundleSpec& s) { s.product = "a_b"; }, product},
        {"a.b", [](BundleSpec& s) { s.product = "a.b"; }, product},
        {"129 letters", [](BundleSpec& s) { s.product = std::string(129, 'p'); }, product},
        {".melvane", [](BundleSpec& s) { s.extension = ".melvane"; }, "ok"},
        {"..melvane", [](BundleSpec& s) { s.extension = "..melvane"; }, extension},
        {"Melvane-2", [](BundleSpec& s) { s.extension = "Melvane-2"; }, "ok"},
        {"empty extension", [](BundleSpec& s) { s.extension = ""; }, extension},
        {"lone dot", [](BundleSpec& s) { s.extension = "."; }, extension},
        {"32-byte extension", [](BundleSpec& s) { s.extension = std::string(32, 'e'); }, "ok"},
        {"33-byte extension", [](BundleSpec& s) { s.extension = std::string(33, 'e'); }, extension},
        {"schema 0", [](BundleSpec& s) { s = new_bundle_spec("melvane", "melvane", 0); }, schema},
        {"minimum 1 current 1", [](BundleSpec& s) { s.minimum_schema = 1; s.current_schema = 1; }, "ok"},
        {"minimum 3 current 2", [](BundleSpec& s) { s.minimum_schema = 3; }, schema},
        {"max_entries 1", [](BundleSpec& s) { s.max_entries = 1; }, limits},
        {"max_entries 2", [](BundleSpec& s) { s.max_entries = 2; }, "ok"},
        {"zero ratio", [](BundleSpec& s) { s.max_compression_ratio = 0; }, limits},
        {"zero original name", [](BundleSpec& s) { s.max_original_name_bytes = 0; }, limits},
        {"bad product and zero limit", [](BundleSpec& s) { s.product = "A"; s.max_total_bytes = 0; }, product},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row, so that one row's change cannot leak into the next.
        BundleSpec spec = project_bundle_spec();
        c.change(spec);
        EXPECT_EQ(reason_of(validate_bundle_spec(spec)), c.expected);
    }
    // The leading dot that validation tolerates is dropped by normalizing, so both spellings lead
    // to the same extension.
    BundleSpec dotted = project_bundle_spec();
    dotted.extension = ".melvane";
    EXPECT_EQ(normalize_bundle_extension(dotted).value(), "melvane");
}

TEST(BundleSpec, SizeAndRatioChecks) {
    // The limit is inclusive: 10 bytes under a maximum of 10 pass, 11 do not.
    EXPECT_TRUE(check_entry_size("a", 10, 10).has_value());
    auto big = check_entry_size("a", 11, 10);
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error().message(), "entry 'a' has 11 bytes; maximum is 10");

    struct Case {
        std::uint64_t size, compressed, ratio;
        bool ok;
    };
    // The ratio limit is inclusive too. 1000 bytes from 5 is exactly 200:1 and passes, while 1000
    // from 4 is 250:1 and fails. An empty entry with no compressed bytes passes, but one byte out
    // of none is refused. In the last row the true ratio is just under 4:1, yet compressed size
    // times 200 does not fit in 64 bits, and that must not count as a failure.
    const Case cases[] = {
        {1000, 5, 200, true}, {1000, 4, 200, false}, {0, 0, 200, true}, {1, 0, 200, false},
        {~0ull, 1ull << 62, 200, true},  // the product overflows: passes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(check_compression_ratio("x", c.size, c.compressed, c.ratio).has_value(), c.ok);
    }

    BundleSpec spec = project_bundle_spec();
    spec.max_total_bytes = 100;
    BundleManifest m;
    // The second argument of check_total_size is added to the document and the assets: 10 + 40 +
    // 30 + 20 makes exactly 100, and 11 in its place makes 101.
    m.document.size_bytes = 40;
    m.assets.resize(2);
    m.assets[0].size_bytes = 30;
    m.assets[1].size_bytes = 20;
    EXPECT_TRUE(check_total_size(spec, 10, m).has_value());  // exactly the maximum
    auto over = check_total_size(spec, 11, m);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().message(), "bundle expands to 101 bytes; maximum is 100");
    // The other parts add up to 80, so this sum would wrap round to 79 and look smaller than the
    // maximum. It has to be reported as an overflow instead.
    m.assets[1].size_bytes = ~0ull;
    EXPECT_EQ(check_total_size(spec, 10, m).error().message(), "bundle size calculation overflowed");
}

// The valid manifest that the golden file records and the validation rows alter. bundle_version is
// left at its default, which must be 1 for the "valid" row to pass. The first digest is in lower
// case and the second in upper case, and the second asset is empty, so both spellings and a size
// of zero go through writing, parsing and validation.
BundleManifest two_asset_manifest() {
    BundleManifest m;
    m.product = "melvane";
    m.document_schema_version = 2;
    m.document = {"project.json", 1234, "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"};
    m.assets = {
        {"analysis/6f9619ff-8b86-4d01-b42d-00cf4fc964ff.json", "analysis-6f9619ff-8b86-4d01-b42d-00cf4fc964ff.json",
         "application/json", 70000, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"analysis/a1b2c3d4-0000-4000-8000-000000000001.json", "analysis-a1b2c3d4-0000-4000-8000-000000000001.json",
         "application/json", 0, "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
    };
    return m;
}

TEST(BundleManifest, WriterMatchesGoldenTextsAndReadingRoundTrips) {
    BundleManifest empty = two_asset_manifest();
    empty.assets.clear();
    // The two manifests differ only in their assets, so the empty list's layout is pinned as well
    // as the filled one.
    for (const auto& [name, manifest] : {std::pair{"manifest-empty.json", empty},
                                         std::pair{"manifest-two-assets.json", two_asset_manifest()}}) {
        SCOPED_TRACE(name);
        const std::string golden = read_golden(name);
        // Stops here when the golden file is missing or empty, instead of going on with misleading
        // differences.
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(serialize_bundle_manifest(manifest).value(), golden);
        auto parsed = parse_bundle_manifest(golden);
        ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
        EXPECT_EQ(*parsed, manifest);
        // Writing the parsed manifest again must give the same bytes, so parsing may not lose or
        // normalize anything that the text shows.
        EXPECT_EQ(serialize_bundle_manifest(*parsed).value(), golden);
    }
}

TEST(BundleManifest, ParsingRefusesWhatIsNotExactlyAManifest) {
    const std::string golden = read_golden("manifest-two-assets.json");
    // Replaces the first match only, so the extra media type field lands in the first asset alone.
    // If the golden text no longer contains the wanted part, find returns npos and replace throws
    // std::out_of_range, so a row cannot silently test the unchanged text.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string s = golden;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // The first three rows add an unknown field at each level: top, document and asset. Then come
    // a repeated key, 4294967296, which is one more than 32 bits can hold, and a number given as a
    // string. The next row cuts the text before "assets" and closes the object again, so it is
    // still valid JSON and only the field is missing. The last two put text after the manifest and
    // wrap it in an array.
    const std::string cases[] = {
        replaced("\"bundleVersion\": 1,", "\"bundleVersion\": 1, \"extra\": 0,"),
        replaced("\"entry\": \"project.json\",", "\"entry\": \"project.json\", \"extra\": 0,"),
        replaced("\"mediaType\": \"application/json\",", "\"mediaType\": \"application/json\", \"extra\": 0,"),
        replaced("\"bundleVersion\": 1,", "\"bundleVersion\": 1, \"bundleVersion\": 1,"),
        replaced("\"bundleVersion\": 1,", "\"bundleVersion\": 4294967296,"),
        replaced("\"documentSchemaVersion\": 2,", "\"documentSchemaVersion\": \"2\","),
        golden.substr(0, golden.find(",\n  \"assets\"")) + "\n}",
        golden + " x",
        "[" + golden + "]",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_bundle_manifest(text).has_value());
    }
    // White space after the closing brace is the one addition that is accepted.
    EXPECT_TRUE(parse_bundle_manifest(golden + " \n\t").has_value());
}

TEST(BundleManifest, ValidationRules) {
    const BundleSpec spec = project_bundle_spec();
    struct Case {
        const char* name;
        std::function<void(BundleManifest&)> change;
        std::string expected;  // message, or "ok"
    };
    // Makes a change that replaces the assets with n distinct ones. The number is captured by
    // value because the returned function runs long after this call has ended.
    const auto many = [](std::size_t n) {
        return [n](BundleManifest& m) {
            m.assets.clear();
            for (std::size_t i = 0; i < n; ++i)
                m.assets.push_back({"analysis/" + std::to_string(i) + ".json", "a.json", "application/json", 1,
                                    std::string(64, 'a')});
        };
    };
    // A row breaks one rule and expects the full message, so the entry's name and the numbers are
    // checked too. With the two reserved entries, 2048 assets make 2050 and pass, while 2049 make
    // 2051. The document's entry name is compared exactly, so Project.json counts as missing.
    // Duplicates, however, are found regardless of letter case, and the message shows the later
    // spelling. Sizes are tried one byte above their limits, such as 33554433 against 33554432.
    const Case cases[] = {
        {"valid", [](BundleManifest&) {}, "ok"},
        {"version 2", [](BundleManifest& m) { m.bundle_version = 2; }, "bundle format version 2 is unsupported; expected 1"},
        {"other product", [](BundleManifest& m) { m.product = "other"; }, "project belongs to 'other', expected 'melvane'"},
        {"schema 0", [](BundleManifest& m) { m.document_schema_version = 0; },
         "project schema version 0 is unsupported; expected 1 through 2"},
        {"schema 3", [](BundleManifest& m) { m.document_schema_version = 3; },
         "project schema version 3 is unsupported; expected 1 through 2"},
        {"Project.json", [](BundleManifest& m) { m.document.entry = "Project.json"; }, "bundle is missing entry 'project.json'"},
        {"huge document", [](BundleManifest& m) { m.document.size_bytes = 33554433; },
         "entry 'project.json' has 33554433 bytes; maximum is 33554432"},
        {"document digest", [](BundleManifest& m) { m.document.sha256 = "abc"; },
         "entry 'project.json' has an invalid SHA-256 digest"},
        {"2048 assets", many(2048), "ok"},
        {"2049 assets", many(2049), "bundle has 2051 entries; maximum is 2050"},
        {"case duplicate", [](BundleManifest& m) { m.assets[1].entry = "Analysis/6F9619FF-8b86-4d01-b42d-00cf4fc964ff.json"; },
         "duplicate ZIP entry 'Analysis/6F9619FF-8b86-4d01-b42d-00cf4fc964ff.json'"},
        {"reserved", [](BundleManifest& m) { m.assets[0].entry = "manifest.JSON"; },
         "ZIP entry 'manifest.JSON' is reserved by the project bundle format"},
        {"original name with slash", [](BundleManifest& m) { m.assets[0].original_name = "a/b"; },
         "unsafe original asset name 'a/b'"},
        {"media type 256", [](BundleManifest& m) { m.assets[0].media_type = std::string(256, 'm'); },
         "asset 'analysis/6f9619ff-8b86-4d01-b42d-00cf4fc964ff.json' has invalid media type '" + std::string(256, 'm') + "'"},
        {"asset too large", [](BundleManifest& m) { m.assets[0].size_bytes = 268435457; },
         "entry 'analysis/6f9619ff-8b86-4d01-b42d-00cf4fc964ff.json' has 268435457 bytes; maximum is 268435456"},
        {"asset digest with g", [](BundleManifest& m) { m.assets[0].sha256 = std::string(63, 'a') + "g"; },
         "entry 'analysis/6f9619ff-8b86-4d01-b42d-00cf4fc964ff.json' has an invalid SHA-256 digest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BundleManifest m = two_asset_manifest();
        c.change(m);
        auto r = validate_bundle_manifest(spec, m);
        // Success has no message, so it is turned into "ok" to compare with the table.
        EXPECT_EQ(r ? std::string("ok") : r.error().message(), c.expected);
    }
}

TEST(EntryRules, NamesDigestsAndMediaTypes) {
    // Both tables share this type; in the second one entry_ok tells whether the original name is
    // accepted.
    struct Case {
        std::string name;
        bool entry_ok;
    };
    // The name with a zero byte needs its length spelled out, or the string would end after "a".
    // C2 85 is valid UTF-8 for the control character U+0085, while a lone FF is not valid UTF-8 at
    // all; both are refused. Length is limited to 255 bytes inclusive.
    const Case entries[] = {
        {"a", true}, {"analysis/x.json", true}, {"a name with inner spaces", true}, {"/a", false}, {"a/", false},
        {"a//b", false}, {"a/./b", false}, {"../a", false}, {"a\\b", false}, {"c:a", false}, {"a\tb", false},
        {std::string("a\0b", 3), false}, {"a\xC2\x85", false}, {"bad\xFF", false}, {"", false}, {std::string(255, 'n'), true},
        {std::string(256, 'n'), false},
    };
    for (const Case& c : entries) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validate_entry_path(c.name, 255).has_value(), c.entry_ok);
    }
    // Original names are single file names: a slash, which entry paths may contain, is refused
    // here.
    const Case originals[] = {
        {".", false}, {"..", false}, {"a/b", false}, {"analysis-x.json", true}, {std::string(255, 'o'), true},
        {std::string(256, 'o'), false}, {"", false}, {"c:x", false},
    };
    for (const Case& c : originals) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validate_original_name(c.name, 255).has_value(), c.entry_ok);
    }
    // Reserved names match in any letter case, but only as the whole path, so the same file name
    // inside a folder is free to use.
    EXPECT_TRUE(is_reserved_entry("Manifest.JSON"));
    EXPECT_TRUE(is_reserved_entry("PROJECT.json"));
    EXPECT_FALSE(is_reserved_entry("analysis/manifest.json"));
    // A digest is exactly 64 hexadecimal digits, and upper case is allowed.
    EXPECT_TRUE(check_sha256_text("e", std::string(64, 'F')).has_value());
    EXPECT_FALSE(check_sha256_text("e", std::string(63, 'a')).has_value());
    EXPECT_FALSE(check_sha256_text("e", std::string(65, 'a')).has_value());
    EXPECT_TRUE(validate_media_type("e", "application/json").has_value());
    EXPECT_FALSE(validate_media_type("e", "").has_value());
}

}  // namespace
}  // namespace project
