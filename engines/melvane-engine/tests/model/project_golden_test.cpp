// The project and analysis writers against their golden files, and the
// stored texts read back to the same records and the same bytes.
// MELVANE_UPDATE_GOLDEN=1 rewrites the files from the writers instead.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "build_paths.hpp"
#include "engine/model/project_json.hpp"
#include "json/json.hpp"
#include "model/project_fixtures.hpp"

namespace engine {
namespace {

// The file's text without its final line break.
std::string read_golden(const std::filesystem::path& path) {
    // Binary mode keeps line endings as stored, since the text is compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A file that does
    // not open goes on as empty text.
    EXPECT_TRUE(in) << path << ": no golden file; MELVANE_UPDATE_GOLDEN=1 writes it";
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Takes off one line break, the one the update branch adds. A second one would stay and fail
    // the comparison.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Holds the writer and reader as functions, so that one check serves both record types.
template <class T>
struct Golden {
    std::string file;
    T record;
    json::Style style;
    std::function<void(json::Writer&, const T&)> write;
    // Reads the stored text on the path that record is stored on.
    std::function<std::expected<T, json::Error>(const std::string&)> read;
};

template <class T>
void expect_golden(const Golden<T>& g) {
    SCOPED_TRACE(g.file);
    const std::filesystem::path path = std::filesystem::path(build_paths::kGoldenDir) / g.file;
    const auto written = json::write_string(g.style, [&](json::Writer& w) { g.write(w, g.record); });
    ASSERT_TRUE(written) << written.error().message();
    // The variable counts as set whatever its value, even empty or 0. The test then writes the
    // file and returns without comparing anything.
    if (std::getenv("MELVANE_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << *written << '\n';
        return;
    }
    const std::string stored = read_golden(path);
    EXPECT_EQ(*written, stored);

    const auto back = g.read(stored);
    ASSERT_TRUE(back) << back.error().message();
    // Finds what a text comparison cannot: a field the writer leaves out would be missing from the
    // record read back.
    EXPECT_TRUE(*back == g.record);
    // Writes the record that was read, not the original. Paths that differ by a doubled separator
    // compare equal, so equal records alone do not prove equal bytes.
    const auto again = json::write_string(g.style, [&](json::Writer& w) { g.write(w, *back); });
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(*again, stored);
}

// The value tree ends with this function, so the returned project has to own its data.
std::expected<Project, json::Error> read_project_text(const std::string& text) {
    auto doc = json::parse_value_tree(text);
    if (!doc) return std::unexpected(doc.error());
    return read_project(doc->root());
}

TEST(ProjectJson, ProjectsMatchTheirGoldenFiles) {
    const Golden<Project> cases[] = {
        {"project-minimal.json", testing::minimal_project(), json::Style::Pretty, write_project, read_project_text},
        {"project-full.json", testing::full_project(), json::Style::Pretty, write_project, read_project_text},
    };
    for (const auto& c : cases) expect_golden(c);
}

TEST(ProjectJson, AnalysisMatchesItsGoldenFile) {
    // Analysis entries are read straight from the text, without the value tree that projects go
    // through.
    expect_golden(Golden<AnalysisResult>{"analysis-compact.json", testing::lead_analysis(), json::Style::Compact,
                                         write_analysis_result,
                                         [](const std::string& text) { return parse_analysis_result(text); }});
}

}  // namespace
}  // namespace engine
