#pragma once
// Helpers for codec tests: read a text and write it back, and check that a
// record survives write, read, write with identical bytes.

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace pitch::testing {

template <class T>
using Reader = std::expected<T, json::Error> (*)(json::Value);

template <class T, class Write>
std::string write_text(json::Style style, const T& record, Write write) {
    auto out = json::write_string(style, [&](json::Writer& w) { write(w, record); });
    return out ? *out : "write failed: " + out.error().message();
}

// Reads `text` on the text path and writes it back compactly: the written
// text, or the read's error text.
template <class T, class Write>
std::string reread(std::string_view text, Reader<T> read, Write write) {
    auto record = json::read_text(text, read);
    if (!record) return record.error().message();
    return write_text(json::Style::Compact, *record, write);
}

// Pretty and compact: the text read on either path writes back identically.
template <class T, class Write>
void expect_round_trip(const T& record, Reader<T> read, Write write) {
    for (const json::Style style : {json::Style::Pretty, json::Style::Compact}) {
        SCOPED_TRACE(style == json::Style::Pretty ? "pretty" : "compact");
        const std::string first = write_text(style, record, write);
        auto from_text = json::read_text(first, read);
        ASSERT_TRUE(from_text) << from_text.error().message();
        EXPECT_EQ(write_text(style, *from_text, write), first);
        auto doc = json::parse_value_tree(first);
        ASSERT_TRUE(doc) << doc.error().message();
        auto from_tree = read(doc->root());
        ASSERT_TRUE(from_tree) << from_tree.error().message();
        EXPECT_EQ(write_text(style, *from_tree, write), first);
    }
}

}  // namespace pitch::testing
