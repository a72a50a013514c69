// text-tables --function NAME --header INCLUDE --out FILE.cpp --english en.json
//             [--language N FILE.json]...
// Checks the language files against the English one and writes the C++
// tables; any fault is printed and fails the build.

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text_tables/text_tables.hpp"

namespace {

// Returns 1 so that main can end with `return fail(...)` and give the build a non-zero exit
// status.
int fail(const std::string& message) {
    fmt::print(stderr, "text-tables: {}\n", message);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string function, header, out_path, english_path;
    std::vector<std::pair<int, std::string>> language_paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that stands last has no value, fails each test below and is reported as an
        // unexpected argument.
        const bool has_value = i + 1 < argc;
        if (arg == "--function" && has_value) {
            function = argv[++i];
        } else if (arg == "--header" && has_value) {
            header = argv[++i];
        } else if (arg == "--out" && has_value) {
            out_path = argv[++i];
        } else if (arg == "--english" && has_value) {
            english_path = argv[++i];
        } else if (arg == "--language" && i + 2 < argc) {
            // atoi gives 0 for text that does not start with a number, so the range check refuses
            // "de" as well as 0 and 10.
            const int language = std::atoi(argv[i + 1]);
            if (language < 1 || language > 9) return fail(fmt::format("language {} is not 1 to 9", argv[i + 1]));
            language_paths.emplace_back(language, argv[i + 2]);
            // Skips the number and the path; the loop's own step then leaves the last of them
            // behind.
            i += 2;
        } else {
            return fail(fmt::format("unexpected argument \"{}\"", arg));
        }
    }
    if (function.empty() || header.empty() || out_path.empty() || english_path.empty()) {
        return fail("--function, --header, --out and --english are needed");
    }

    // Puts the path in front of both kinds of error, so the message names the file at fault.
    const auto load = [](const std::string& path, bool nulls_allowed) -> std::expected<std::vector<text_tables::TextRow>, std::string> {
        const auto bytes = text_tables::read_file(path);
        if (!bytes) return std::unexpected(fmt::format("{}: cannot be read", path));
        auto rows = text_tables::parse_text_rows(*bytes, nulls_allowed);
        if (!rows) return std::unexpected(fmt::format("{}: {}", path, rows.error()));
        return rows;
    };
    const auto english = load(english_path, false);
    if (!english) return fail(english.error());
    std::vector<text_tables::LanguageRows> languages;
    for (const auto& [language, path] : language_paths) {
        auto rows = load(path, true);
        if (!rows) return fail(rows.error());
        if (const auto same = text_tables::check_same_keys(*english, *rows); !same) {
            return fail(fmt::format("{}: {}", path, same.error()));
        }
        languages.push_back({language, std::move(*rows)});
    }

    // Opening truncates the file, so it waits until the inputs have been read and checked; a fault
    // in one of them leaves the earlier output as it was.
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out << text_tables::generate_source(function, header, *english, languages);
    // The stream keeps its failed state, so this one check covers the open and the write as well
    // as the flush.
    if (!out.flush()) return fail(fmt::format("{}: cannot be written", out_path));
    return 0;
}
