// glyph-ranges --function NAME --header INCLUDE --out FILE.cpp --inputs LIST
// LIST names one file a line: text-table files (.json), whose texts count,
// and C++ sources, whose string literals count. Writes the ranges of their
// characters from U+0080 up; a file that cannot be read fails the build.

#include <fmt/format.h>

#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "text_tables/glyph_ranges.hpp"
#include "text_tables/text_tables.hpp"

int main(int argc, char** argv) {
    const auto fail = [](const std::string& message) {
        fmt::print(stderr, "glyph-ranges: {}\n", message);
        return 1;
    };
    std::string function, header, out_path, inputs_path;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--function") {
            function = argv[i + 1];
        } else if (arg == "--header") {
            header = argv[i + 1];
        } else if (arg == "--out") {
            out_path = argv[i + 1];
        } else if (arg == "--inputs") {
            inputs_path = argv[i + 1];
        } else {
            return fail(fmt::format("unexpected argument \"{}\"", arg));
        }
    }
    if (function.empty() || header.empty() || out_path.empty() || inputs_path.empty()) {
        return fail("--function, --header, --out and --inputs are needed");
    }
    const auto list = text_tables::read_file(inputs_path);
    if (!list) return fail(fmt::format("{}: cannot be read", inputs_path));

    std::set<char32_t> points;
    std::istringstream lines(*list);
    for (std::string path; std::getline(lines, path);) {
        if (path.empty()) continue;
        const auto bytes = text_tables::read_file(path);
        if (!bytes) return fail(fmt::format("{}: cannot be read", path));
        if (path.ends_with(".json")) {
            const auto rows = text_tables::parse_text_rows(*bytes, true);
            if (!rows) return fail(fmt::format("{}: {}", path, rows.error()));
            for (const text_tables::TextRow& row : *rows) {
                if (row.text) text_tables::add_code_points(*row.text, points);
            }
        } else {
            text_tables::add_literal_code_points(*bytes, points);
        }
    }

    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out << text_tables::generate_glyph_source(function, header, text_tables::code_point_ranges(points));
    if (!out.flush()) return fail(fmt::format("{}: cannot be written", out_path));
    return 0;
}
