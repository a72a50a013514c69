/*
 * Builds bundles in memory entry by entry and lets a test patch their raw ZIP fields afterwards.
 * valid_entries puts together a document, the manifest computed from it and the assets; a test may
 * alter that list before raw_archive turns it into bytes. directory_record, load32, put16 and
 * put32 then work on those bytes by offset, which holds as long as the archive ends in a 22-byte
 * end record with no comment. Sizes and digests are taken when the manifest is made, so changing
 * an entry later makes the two disagree.
 */
#pragma once
// Archives and folders for the bundle reader and writer tests.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "codec/memory_byte_sink.hpp"
#include "project/bundle/asset_integrity.hpp"
#include "project/bundle/bundle_manifest.hpp"
#include "project/zip/zip_writer.hpp"
#include "test_support/temp_folder.hpp"

namespace project::test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::byte>;

inline Bytes bytes_of(std::string_view s) {
    Bytes out;
    for (char c : s) out.push_back(static_cast<std::byte>(c));
    return out;
}

inline std::string text_of(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

using test_support::TempFolder;

// Names and sizes of everything in a folder, for "left as it was" checks.
inline std::vector<std::pair<std::string, std::uintmax_t>> folder_listing(const fs::path& folder) {
    std::vector<std::pair<std::string, std::uintmax_t>> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.emplace_back(e.path().filename().string(), e.is_regular_file() ? e.file_size() : 0);
    // Directory iteration has no specified order, so two listings can be compared only after
    // sorting.
    std::sort(out.begin(), out.end());
    return out;
}

inline Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened reads as empty here; no error is raised.
    std::string s((std::istreambuf_iterator<char>(in)), {});
    return bytes_of(s);
}

inline void write_file(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline std::string project_document(std::uint32_t schema = 2, std::string extra = "") {
    return "{\n  \"product\": \"melvane\",\n  \"schemaVersion\": " + std::to_string(schema) + extra + "\n}";
}

// One entry of a hand-built archive.
struct RawEntry {
    std::string name;
    ZipMethod method = ZipMethod::Stored;
    std::string content;
};

// An archive of exactly these entries, in order.
inline Bytes raw_archive(const std::vector<RawEntry>& entries) {
    codec::MemoryByteSink sink;
    ZipWriter writer(sink);
    for (const RawEntry& e : entries) {
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and would
        // not compile in this function.
        EXPECT_TRUE(writer.start_entry(e.name, e.method, std::chrono::system_clock::now(), e.content.size()).has_value());
        EXPECT_TRUE(writer.write(bytes_of(e.content)).has_value());
    }
    EXPECT_TRUE(writer.finish().has_value());
    return std::move(sink).take();
}

// A manifest declaring `assets` (name, content) beside `document`.
inline std::string manifest_for(const std::string& document, const std::vector<std::pair<std::string, std::string>>& assets,
                                std::uint32_t schema = 2) {
    BundleManifest m;
    m.product = "melvane";
    m.document_schema_version = schema;
    m.document = {"project.json", document.size(), sha256_hex(bytes_of(document))};
    for (const auto& [name, content] : assets)
        m.assets.push_back({name, "asset.json", "application/json", content.size(), sha256_hex(bytes_of(content))});
    return serialize_bundle_manifest(m).value();
}

// A well-formed bundle's entries, to be altered by a test.
inline std::vector<RawEntry> valid_entries(const std::vector<std::pair<std::string, std::string>>& assets,
                                           std::uint32_t schema = 2) {
    // The same string goes into the manifest and into the archive, which keeps the declared size
    // and digest true.
    const std::string document = project_document(schema);
    std::vector<RawEntry> out = {{"manifest.json", ZipMethod::Deflate, manifest_for(document, assets, schema)},
                                 {"project.json", ZipMethod::Deflate, document}};
    for (const auto& [name, content] : assets) out.push_back({name, ZipMethod::Stored, content});
    return out;
}

inline void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    // ZIP fields are little-endian: 0x0102 is stored as 02 01. Both bytes must already exist,
    // since nothing is resized or range-checked.
    b[at] = std::byte(v & 0xFF);
    b[at + 1] = std::byte(v >> 8);
}
inline std::uint32_t load32(const Bytes& b, std::size_t at) {
    return std::to_integer<std::uint32_t>(b[at]) | std::to_integer<std::uint32_t>(b[at + 1]) << 8 |
           std::to_integer<std::uint32_t>(b[at + 2]) << 16 | std::to_integer<std::uint32_t>(b[at + 3]) << 24;
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
// Offset of directory record `index` (records of names given in order).
inline std::size_t directory_record(const Bytes& b, std::size_t index) {
    // The end record is the last 22 bytes and keeps the directory's offset at its byte 16.
    std::size_t at = load32(b, b.size() - 22 + 16);
    // A record is 46 fixed bytes plus the name, whose length sits at bytes 28 and 29. Extra field
    // and comment lengths are not added, so the records must have neither. After manifest.json, 13
    // letters long, the next record is 59 bytes further on.
    for (std::size_t i = 0; i < index; ++i)
        at += 46 + (std::to_integer<std::size_t>(b[at + 28]) | std::to_integer<std::size_t>(b[at + 29]) << 8);
    return at;
}

}  // namespace project::test
