/*
 * Pins the JSON writer's output byte for byte in both styles, its failure on a path that is not
 * UTF-8, and the digests of the SHA-256 sink. One callback drives the writer and write_string
 * turns it into text, so a single sample yields both the pretty and the compact form. The sink is
 * checked against fixed digests, and also serves to compare digest_compact with the text of the
 * same callback.
 */
#include "json/json.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace json {
namespace {

// Mixes the cases on which the two expected texts depend, such as control bytes, a NaN, empty
// optionals, empty containers and nesting. A member added here must go into both texts at the same
// position.
void write_sample(Writer& w) {
    w.begin_object();
    // Bytes below 0x20 come out escaped, in the short form where JSON has one and as lowercase hex
    // otherwise, while 0x7f and the two bytes of U+00E9 pass through unchanged.
    w.member("name", std::string_view("a \"q\" \\ \x01\b\t\n\f\r\x1f \xc3\xa9\x7f"));
    w.member("rate", std::uint32_t{48000});
    w.member("offset", std::int64_t{-3});
    w.member("gain", 0.5f);
    w.member("nan", std::numeric_limits<double>::quiet_NaN());
    w.member("none", std::optional<int>{});
    // An empty optional drops the whole member here, key included, whereas member() above writes
    // null.
    w.member_if_present("skipped", std::optional<int>{});
    w.member("id", Uuid{{0x67, 0xe5, 0x50, 0x44, 0x10, 0xb1, 0x42, 0x6f, 0x92, 0x47, 0xbb, 0x68, 0x0e, 0x5f, 0xe0, 0xc8}});
    w.key("empty_list");
    w.begin_array();
    w.end_array();
    w.key("empty_map");
    w.begin_object();
    w.end_object();
    w.key("range");
    w.sample_span(5, 9);
    w.key("nested");
    w.begin_array();
    w.begin_object();
    w.member("on", true);
    w.end_object();
    w.null();
    w.end_array();
    w.end_object();
}

TEST(Writer, PrettyAndCompactLayouts) {
    const char* pretty =
        "{\n"
        "  \"name\": \"a \\\"q\\\" \\\\ \\u0001\\b\\t\\n\\f\\r\\u001f \xc3\xa9\x7f\",\n"
        "  \"rate\": 48000,\n"
        "  \"offset\": -3,\n"
        "  \"gain\": 0.5,\n"
        "  \"nan\": null,\n"
        "  \"none\": null,\n"
        "  \"id\": \"67e55044-10b1-426f-9247-bb680e5fe0c8\",\n"
        "  \"empty_list\": [],\n"
        "  \"empty_map\": {},\n"
        "  \"range\": [\n"
        "    5,\n"
        "    9\n"
        "  ],\n"
        "  \"nested\": [\n"
        "    {\n"
        "      \"on\": true\n"
        "    },\n"
        "    null\n"
        "  ]\n"
        "}";
    const char* compact =
        "{\"name\":\"a \\\"q\\\" \\\\ \\u0001\\b\\t\\n\\f\\r\\u001f \xc3\xa9\x7f\",\"rate\":48000,\"offset\":-3,"
        "\"gain\":0.5,\"nan\":null,\"none\":null,\"id\":\"67e55044-10b1-426f-9247-bb680e5fe0c8\","
        "\"empty_list\":[],\"empty_map\":{},\"range\":[5,9],\"nested\":[{\"on\":true},null]}";
    EXPECT_EQ(write_string(Style::Pretty, write_sample).value(), pretty);
    EXPECT_EQ(write_string(Style::Compact, write_sample).value(), compact);

    // What the writer escapes, the parser reads back unchanged.
    auto doc = parse_value_tree(pretty);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->root().find("name")->text(), "a \"q\" \\ \x01\b\t\n\f\r\x1f \xc3\xa9\x7f");
}

TEST(Writer, InvalidUtf8PathFailsTheWrite) {
    const auto write_path = [](const char* p) {
        return write_string(Style::Compact, [&](Writer& w) {
            w.begin_array();
            w.path(p);
            w.end_array();
        });
    };
    EXPECT_EQ(write_path("/tmp/caf\xc3\xa9.wav").value(), "[\"/tmp/caf\xc3\xa9.wav\"]");
    // In turn: a byte UTF-8 never uses, an overlong slash, an encoded surrogate (U+D800) and a
    // two-byte sequence cut after its first byte.
    for (const char* bad : {"/tmp/\xff.wav", "/tmp/\xc0\xaf", "/tmp/\xed\xa0\x80", "/tmp/\xc3"}) {
        SCOPED_TRACE(bad);
        auto text = write_path(bad);
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().message(), "path contains invalid UTF-8 characters");
    }
}

TEST(Sha256Sink, KnownAnswerAndSameBytesAsTheCompactText) {
    Sha256Sink sink;
    // Split in two so that the digest has to carry its state from one append to the next.
    sink.append("ab");
    sink.append("c");
    const Sha256Digest abc = sink.finish();
    EXPECT_EQ(abc[0], 0xba);
    EXPECT_EQ(abc[1], 0x78);
    EXPECT_EQ(abc[31], 0xad);

    // Many small writes across the gathering buffer, and one large string.
    const auto write_long = [](Writer& w) {
        w.begin_array();
        for (int i = 0; i < 3000; ++i) w.value(static_cast<float>(i) * 0.25f);
        w.value(std::string(10000, 'x'));
        w.end_array();
    };
    const std::string text = write_string(Style::Compact, write_long).value();
    Sha256Sink whole;
    whole.append(text);
    // The way the writer splits its output into appends must not change the digest.
    EXPECT_EQ(digest_compact(write_long).value(), whole.finish());
}

TEST(Sha256Sink, EmptyViewsAppendNothing) {
    // A default view has a null data pointer (the sanitizer build checks that
    // it never reaches memcpy); the digest is the empty input's.
    Sha256Sink sink;
    sink.append(std::string_view{});
    sink.append("");
    sink.append(std::string_view{});
    const Sha256Digest empty = sink.finish();
    EXPECT_EQ(hex_digest(empty), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace json
