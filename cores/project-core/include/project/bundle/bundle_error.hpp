/*
 * Carries a failure of the bundle code as one value: a struct per case, holding what its message
 * needs, inside a single variant. Functions return it through std::expected, so the first failing
 * check builds one case and callers pass it on unchanged. The active alternative tells the kind of
 * failure, and the fields are plain copies that outlive the objects they describe.
 */
#pragma once
// Failures of the bundle code; each case prints one sentence with its values.

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "json/error.hpp"
#include "platform/io_error.hpp"
#include "project/zip/zip_error.hpp"

namespace project {

struct BundleError {
    struct InvalidSpec {
        std::string reason;
    };
    struct InvalidDocument {
        std::string reason;
    };
    struct WrongProduct {
        std::string expected;
        std::string actual;
    };
    // The found number is 64 bits wide while the limits are 32, so a value such as 4294967297 is
    // reported whole instead of wrapping to 1.
    struct UnsupportedSchema {
        std::uint64_t found;
        std::uint32_t minimum;
        std::uint32_t current;
    };
    struct UnsupportedBundleVersion {
        std::uint32_t found;
        std::uint32_t supported;
    };
    struct UnsafeEntryPath {
        std::string entry;
    };
    struct ReservedEntry {
        std::string entry;
    };
    struct DuplicateEntry {
        std::string entry;
    };
    struct InvalidOriginalName {
        std::string name;
    };
    struct InvalidMediaType {
        std::string entry;
        std::string media_type;
    };
    struct InvalidSha256 {
        std::string entry;
    };
    struct TooManyEntries {
        std::uint64_t found;
        std::uint64_t maximum;
    };
    struct EntryTooLarge {
        std::string entry;
        std::uint64_t size;
        std::uint64_t maximum;
    };
    struct TotalSizeExceeded {
        std::uint64_t size;
        std::uint64_t maximum;
    };
    struct CompressionRatioExceeded {
        std::string entry;
        std::uint64_t size;
        std::uint64_t compressed_size;
        std::uint64_t maximum_ratio;
    };
    struct UnsupportedCompression {
        std::string entry;
    };
    struct CompressedAsset {
        std::string entry;
    };
    struct NonRegularEntry {
        std::string entry;
    };
    struct MissingEntry {
        std::string entry;
    };
    struct UnexpectedEntry {
        std::string entry;
    };
    // While an asset is copied, `actual` counts the bytes up to and including the refused chunk,
    // not the full length of the source. With 100 bytes expected and a first chunk of 65536, it is
    // 65536.
    struct SizeMismatch {
        std::string entry;
        std::uint64_t expected;
        std::uint64_t actual;
    };
    struct DigestMismatch {
        std::string entry;
    };
    struct AssetNotFound {
        std::string entry;
    };
    // Has no values because the sum that failed does not fit in 64 bits.
    struct SizeOverflow {};
    // `operation` is one of the fixed phrases ("opening the project bundle").
    struct Io {
        std::string operation;
        std::filesystem::path path;
        platform::IoError source;
    };
    struct Zip {
        std::string operation;
        ZipError source;
    };
    struct Json {
        std::string context;
        json::Error source;
    };

    // A default-constructed error holds InvalidSpec with an empty reason, since that alternative
    // comes first; name the case explicitly.
    std::variant<InvalidSpec, InvalidDocument, WrongProduct, UnsupportedSchema, UnsupportedBundleVersion,
                 UnsafeEntryPath, ReservedEntry, DuplicateEntry, InvalidOriginalName, InvalidMediaType,
                 InvalidSha256, TooManyEntries, EntryTooLarge, TotalSizeExceeded, CompressionRatioExceeded,
                 UnsupportedCompression, CompressedAsset, NonRegularEntry, MissingEntry, UnexpectedEntry,
                 SizeMismatch, DigestMismatch, AssetNotFound, SizeOverflow, Io, Zip, Json>
        value;

    // The case's sentence with its values; a wrapped error as its own message
    // (an I/O error as the system's bare text).
    std::string message() const;
};

}  // namespace project
