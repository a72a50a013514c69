#pragma once
// Golden texts of stored records, for the codec tests of every core.
//
// A record written pretty and compact must equal, byte for byte, the files
// <name>.pretty.json and <name>.compact.json in the tests/golden/ folder of
// the core under test, and each stored text must read back, on the text path
// and on the value-tree path, to a record that writes the same bytes again.
// With MELVANE_UPDATE_GOLDEN=1 in the environment the files are rewritten
// from the writers instead (review the difference before committing it).
//
//   const json::testing::GoldenRecord cases[] = {
//       json::testing::golden("formant_settings", FormantSettings{-3.5f, 0.25f, 2.0f},
//                             write_formant_settings, read_formant_settings),
//   };
//   for (const auto& c : cases) json::testing::expect_golden(c);

#include <gtest/gtest.h>

#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

// The tests/golden/ folder of the core under test: its tests name it as the
// build path kGoldenDir (melvane_build_paths).
#include "build_paths.hpp"
#include "json/json.hpp"

namespace json::testing {

struct GoldenRecord {
    std::string name;  // file stem in tests/golden/
    std::function<void(Writer&)> write;
    // Reads a stored value and writes the record read; empty for records
    // that are only ever written (content keys).
    std::function<std::expected<void, Error>(Value, Writer&)> reread;
};

// `write(Writer&, const T&)` and `read(Value) -> std::expected<T, Error>`.
template <class T, class Write, class Read>
GoldenRecord golden(std::string name, T record, Write write, Read read) {
    return {std::move(name), [record, write](Writer& w) { write(w, record); },
            [read, write](Value v, Writer& w) -> std::expected<void, Error> {
                auto back = read(v);
                if (!back) return std::unexpected(back.error());
                write(w, *back);
                return {};
            }};
}

template <class T, class Write>
GoldenRecord golden_written(std::string name, T record, Write write) {
    return {std::move(name), [record, write](Writer& w) { write(w, record); }, {}};
}

// Writer and reader of a list of records, for fixtures that hold several
// variants of one record.
template <class Write>
auto list_writer(Write write) {
    return [write](Writer& w, const auto& items) { w.list(items, write); };
}
template <class Read>
auto list_reader(Read read) {
    return [read](Value v) { return read_list(v, read); };
}

inline void expect_golden(const GoldenRecord& record) {
    SCOPED_TRACE(record.name);
    const bool update = std::getenv("MELVANE_UPDATE_GOLDEN") != nullptr;
    for (const Style style : {Style::Pretty, Style::Compact}) {
        const std::filesystem::path path = std::filesystem::path(build_paths::kGoldenDir) /
                                           (record.name + (style == Style::Pretty ? ".pretty.json" : ".compact.json"));
        SCOPED_TRACE(path.string());
        auto written = write_string(style, record.write);
        ASSERT_TRUE(written) << written.error().message();
        if (update) {
            std::ofstream(path, std::ios::binary) << *written;
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << "no golden file; MELVANE_UPDATE_GOLDEN=1 writes it";
        const std::string stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(*written, stored);
        if (!record.reread) continue;
        for (const bool text_path : {true, false}) {
            SCOPED_TRACE(text_path ? "text path" : "value tree");
            auto doc = text_path ? parse_text(stored) : parse_value_tree(stored);
            ASSERT_TRUE(doc) << doc.error().message();
            std::expected<void, Error> read;
            auto again = write_string(style, [&](Writer& w) { read = record.reread(doc->root(), w); });
            ASSERT_TRUE(read) << read.error().message();
            ASSERT_TRUE(again) << again.error().message();
            EXPECT_EQ(*again, stored);
        }
    }
}

}  // namespace json::testing
