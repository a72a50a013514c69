// The document envelope against its golden file, its refusals, and the
// schema-1 upgrade against pairs of golden files.
// MELVANE_UPDATE_GOLDEN=1 rewrites document.json and every *.upgraded.json.

#include "build_paths.hpp"
#include "engine/project/document.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>

#include "json/json.hpp"
#include "model/project_fixtures.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = build_paths::kGoldenDir;

// A file that cannot be opened records a failure and still gives an empty string, so the test goes
// on and its comparison fails as well. It is EXPECT because ASSERT needs a function returning
// void.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path << ": missing; MELVANE_UPDATE_GOLDEN=1 writes it";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Only the presence of the variable counts: set to 0 or to nothing, it still rewrites the golden
// files.
bool updating() { return std::getenv("MELVANE_UPDATE_GOLDEN") != nullptr; }

std::expected<std::string, json::Error> pretty(const Document& document) {
    return json::write_string(json::Style::Pretty, [&](json::Writer& w) { serialize_project_document(document, w); });
}

// A syntax error is wrapped as `SessionError::Json`, the same alternative that a refused field
// gives, so callers check one error type for both.
std::expected<Document, SessionError> read_document(std::string_view text) {
    auto tree = json::parse_value_tree(text);
    if (!tree) return std::unexpected(SessionError{SessionError::Json{std::move(tree.error())}});
    return read_project_document(tree->root());
}

// Schema 2, one asset, a track with one clip, one analysis, no recovery.
Document saved_document() {
    Document document;
    document.product = "melvane";
    document.schema_version = 2;
    // The refusal cases search the text for this number, so changing it means changing their
    // search strings too.
    document.revision = 41;
    document.project = testing::minimal_project();
    // The id of the first asset is also written out in the "no analyses" case below, which cuts
    // this list from the text.
    document.analyses = {document.project.assets[0].id};
    return document;
}

TEST(DocumentTest, WritesTheGoldenEnvelopeAndReadsItBackToTheSameBytes) {
    const fs::path path = kGoldenDir / "document.json";
    const auto written = pretty(saved_document());
    ASSERT_TRUE(written.has_value()) << written.error().message();
    // An updating run stops here and checks nothing further; a second run without the variable
    // does the comparisons and the read back.
    if (updating()) {
        std::ofstream(path, std::ios::binary) << *written;
        return;
    }
    const std::string stored = read_file(path);
    EXPECT_EQ(*written, stored);
    // A rewritten golden would agree with any new layout, so the end of the text is also held
    // against a literal that an update leaves alone.
    EXPECT_TRUE(stored.ends_with("\n  ],\n  \"recovery\": null\n}")) << "analyses, then recovery, no final break";

    const auto back = read_document(stored);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    // Equal values show that the reader lost no compared field; the equal bytes after it show that
    // writing the read document adds and reorders nothing.
    EXPECT_EQ(*back, saved_document());
    EXPECT_EQ(pretty(*back).value(), stored);
}

// A null recovery and a recovery whose base is null mean different things: the first reads back as
// no recovery, the second as a recovery without a saved file. Each must survive the round trip as
// itself.
TEST(DocumentTest, RecoveryBlocksWriteAndReadWithAndWithoutTheirBase) {
    struct Case {
        const char* name;
        std::optional<Recovery> recovery;
        std::string text;
    };
    const Case cases[] = {
        {"no recovery", std::nullopt, "\"recovery\":null"},
        {"unknown base", Recovery{}, "\"recovery\":{\"base\":null}"},
        {"saved base", Recovery{SavedFile{"/songs/take.melvane", 9, std::string(64, 'a')}},
         "\"recovery\":{\"base\":{\"path\":\"/songs/take.melvane\",\"revision\":9,\"sha256\":\"" +
             std::string(64, 'a') + "\"}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = saved_document();
        document.project.tracks.clear();
        document.recovery = c.recovery;
        const auto text =
            json::write_string(json::Style::Compact, [&](json::Writer& w) { serialize_project_document(document, w); });
        ASSERT_TRUE(text.has_value());
        // Recovery is the last key of the envelope, so the brace that closes the whole document
        // follows it directly.
        EXPECT_TRUE(text->ends_with(c.text + "}")) << *text;
        const auto back = read_document(*text);
        ASSERT_TRUE(back.has_value()) << back.error().message();
        EXPECT_EQ(back->recovery, c.recovery);
    }
}

// The compact text of saved_document() with `edit` applied to its top level.
std::string edited_text(const std::function<void(std::string&)>& edit) {
    Document document = saved_document();
    // The saved file has revision 9 while the document has 41, so a case can aim at either field
    // by its number.
    document.recovery = Recovery{SavedFile{"/songs/take.melvane", 9, std::string(64, 'b')}};
    // Compact style puts no space between key and value, which the search strings of the cases
    // rely on: `"revision":41` would not be found in the pretty text.
    std::string text = json::write_string(json::Style::Compact, [&](json::Writer& w) {
                           serialize_project_document(document, w);
                       }).value();
    edit(text);
    return text;
}

// Changes the first match only, so `from` must be long enough to single out its place. When
// nothing matches, ASSERT_NE leaves this helper but not the test: the text stays unedited and the
// case then fails for being read successfully.
void replace(std::string& text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

TEST(DocumentTest, RefusesEnvelopesOutsideTheirTables) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> edit;
        std::string message;
    };
    // Each case makes one change to a text that reads well, so its message belongs to that change.
    // A number of the right kind but out of range is an invalid value, as -1 is for a u64; one of
    // the wrong kind is an invalid type, and 3.0 counts as that although it has no fraction.
    const Case cases[] = {
        {"extra top-level key", [](std::string& t) { replace(t, "{\"product\"", "{\"comment\":1,\"product\""); },
         "unknown field `comment`, expected one of `product`, `schemaVersion`, `revision`, `project`, `analyses`, "
         "`recovery`"},
        {"extra key in recovery", [](std::string& t) { replace(t, "{\"base\"", "{\"note\":1,\"base\""); },
         "unknown field `note`, expected `base`"},
        {"extra key in base", [](std::string& t) { replace(t, "{\"path\":\"/songs", "{\"size\":1,\"path\":\"/songs"); },
         "unknown field `size`, expected one of `path`, `revision`, `sha256`"},
        {"no analyses",
         [](std::string& t) { replace(t, "\"analyses\":[\"6f9619ff-8b86-4d01-b42d-00cf4fc964ff\"],", ""); },
         "missing field `analyses`"},
        {"negative revision", [](std::string& t) { replace(t, "\"revision\":41", "\"revision\":-1"); },
         "invalid value: integer `-1`, expected u64"},
        {"revision as a float", [](std::string& t) { replace(t, "\"revision\":41", "\"revision\":3.0"); },
         "invalid type: floating point `3.0`, expected u64"},
        {"saved revision as a string", [](std::string& t) { replace(t, "\"revision\":9", "\"revision\":\"9\""); },
         "invalid type: string \"9\", expected u64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_document(edited_text(c.edit));
        ASSERT_FALSE(read.has_value());
        // The alternative is checked besides the text, since a malformed envelope must be reported
        // as a JSON error and not as an invalid project.
        ASSERT_TRUE(std::holds_alternative<SessionError::Json>(read.error().value)) << read.error().message();
        EXPECT_EQ(read.error().message(), c.message);
    }
}

// The edited text holds revision 41 and then 42 in one object; the reader accepts the repetition
// and gives 42.
TEST(DocumentTest, ARepeatedKeyKeepsItsLastValue) {
    const auto read = read_document(
        edited_text([](std::string& t) { replace(t, "\"revision\":41", "\"revision\":41,\"revision\":42"); }));
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(read->revision, 42u);
}

TEST(DocumentTest, APathThatIsNotUtf8FailsTheWholeWrite) {
    Document document = saved_document();
    // The byte 0xff occurs in no valid UTF-8 text. The dot after it ends the hex escape; a hex
    // digit in its place would be taken into the escape.
    document.recovery = Recovery{SavedFile{std::string("/songs/take\xff.melvane"), 1, std::string(64, 'c')}};
    const auto written = pretty(document);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message(), "path contains invalid UTF-8 characters");
}

TEST(LegacyDocumentTest, UpgradesToTheGoldenSchemaTwoDocuments) {
    for (const char* name : {"bare", "two-takes"}) {
        SCOPED_TRACE(name);
        const std::string legacy_text = read_file(kGoldenDir / "schema1" / (std::string(name) + ".legacy.json"));
        auto tree = json::parse_value_tree(legacy_text);
        ASSERT_TRUE(tree.has_value()) << tree.error().message();
        // The schema number is an argument that selects the decoder, and the tree is then read by
        // that schema's fields.
        const auto document = decode_project_document(1, tree->root());
        ASSERT_TRUE(document.has_value()) << document.error().message();
        const auto written = pretty(*document);
        ASSERT_TRUE(written.has_value());
        const fs::path upgraded = kGoldenDir / "schema1" / (std::string(name) + ".upgraded.json");
        // Updating goes on to the next name, so one run rewrites both upgraded files and skips the
        // checks below.
        if (updating()) {
            std::ofstream(upgraded, std::ios::binary) << *written;
            continue;
        }
        EXPECT_EQ(*written, read_file(upgraded));

        // The golden comparison shows only that the output is the same as before. Reading the
        // legacy document from the same tree lets the carried-over fields be compared with their
        // source, so a rewritten golden cannot hide a lost one.
        const auto legacy = read_legacy_document(tree->root()).value();
        EXPECT_EQ(document->product, "melvane");
        EXPECT_EQ(document->schema_version, 2u);
        EXPECT_EQ(document->revision, legacy.revision);
        // A schema-1 document brings no analyses, so the upgraded one must list none.
        EXPECT_TRUE(document->analyses.empty());
        EXPECT_FALSE(document->recovery.has_value());
        EXPECT_EQ(document->project.id, legacy.id);
        EXPECT_EQ(document->project.assets, legacy.assets);
        EXPECT_EQ(document->project.tracks, legacy.tracks);
        // Settings as a new project of that rate starts with.
        const auto& project = document->project;
        // The rate is the one setting here taken from the legacy document; quality and engine are
        // fixed defaults.
        EXPECT_EQ(project.render_settings, (codec::RenderSettings{legacy.sample_rate, codec::RenderQuality::Final,
                                                                  codec::RenderEngine::Natural}));
        EXPECT_EQ(project.export_settings.sample_rate, legacy.sample_rate);
        EXPECT_EQ(project.export_settings.format, codec::ExportFormat::audio(codec::AudioEncoding::WavFloat));
        EXPECT_TRUE(std::holds_alternative<codec::NoDither>(project.export_settings.dither));
        EXPECT_EQ(project.correction.modulation, 1.0f);
        EXPECT_EQ(project.correction.limit_cents, 2400.0f);
        EXPECT_EQ(project.correction.vibrato_preserve, 1.0f);
        EXPECT_EQ(project.formant, (fx::FormantSettings{0.0f, 1.0f, 0.0f}));
        EXPECT_EQ(project.tuning, (TuningSettings{440.0, std::nullopt, true}));
    }
}

TEST(LegacyDocumentTest, RefusesWrongHeadersAndOtherSchemas) {
    LegacyDocument legacy;
    legacy.product = "melvane";
    legacy.schema_version = 1;
    legacy.name = "Take";
    legacy.sample_rate = 48000;
    // The unchanged header must pass first; otherwise the refusals below could come from some
    // other field of this document.
    ASSERT_TRUE(upgrade_legacy_document(legacy).has_value());

    struct Case {
        const char* name;
        const char* product;
        std::uint32_t schema;
    };
    // Each case changes product or schema alone, and the product is compared with its letter case.
    // All three share one message, so the case name in the trace tells them apart.
    const Case cases[] = {
        {"product in other letter case", "Melvane", 1}, {"schema 2", "melvane", 2}, {"another product", "sorvint", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LegacyDocument wrong = legacy;
        wrong.product = c.product;
        wrong.schema_version = c.schema;
        const auto upgraded = upgrade_legacy_document(wrong);
        ASSERT_FALSE(upgraded.has_value());
        EXPECT_EQ(upgraded.error().message(), "invalid project: invalid version-one header");
    }

    // This tree is a good schema-2 document, so in the loop below only the number passed in can be
    // the cause of the refusal: 0 lies just under the known schemas 1 and 2, and 3 just over them.
    const auto tree = json::parse_value_tree(read_file(kGoldenDir / "document.json")).value();
    for (const std::uint32_t schema : {0u, 3u}) {
        SCOPED_TRACE(schema);
        const auto decoded = decode_project_document(schema, tree.root());
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().message(), "invalid project: unsupported project schema");
    }
    // A schema-2 envelope is no legacy document.
    const auto as_legacy = decode_project_document(1, tree.root());
    ASSERT_FALSE(as_legacy.has_value());
    // The number 1 is accepted here and the failure comes from reading the fields, hence a JSON
    // error instead of the unsupported-schema one.
    EXPECT_TRUE(std::holds_alternative<SessionError::Json>(as_legacy.error().value));
    // The rate is refused while the field is read, before any upgrade, so a legacy document that
    // was read has a rate other than 0.
    const auto legacy_zero_rate = json::parse_value_tree(
        R"({"product":"melvane","schemaVersion":1,"revision":0,"id":"3a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",)"
        R"("name":"x","sampleRate":0,"assets":[],"tracks":[]})");
    const auto zero = read_legacy_document(legacy_zero_rate->root());
    ASSERT_FALSE(zero.has_value());
    EXPECT_EQ(zero.error().message(), "invalid value: integer `0`, expected a nonzero u32");
}

}  // namespace
}  // namespace engine
