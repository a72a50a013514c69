#pragma once
// "manifest.json": the document entry and every asset entry with its size and
// SHA-256, and the checks a manifest must pass.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.hpp"
#include "project/bundle/bundle_error.hpp"
#include "project/bundle/bundle_spec.hpp"

namespace project {

struct DocumentManifest {
    std::string entry;  // always "project.json"
    std::uint64_t size_bytes = 0;
    std::string sha256;  // 64 hexadecimal digits

    bool operator==(const DocumentManifest&) const = default;
};

struct AssetManifest {
    std::string entry;
    std::string original_name;
    std::string media_type;
    std::uint64_t size_bytes = 0;
    std::string sha256;

    bool operator==(const AssetManifest&) const = default;
};

struct BundleManifest {
    std::uint32_t bundle_version = 1;
    std::string product;
    std::uint32_t document_schema_version = 0;
    DocumentManifest document;
    std::vector<AssetManifest> assets;  // ascending byte order of entry, as written

    bool operator==(const BundleManifest&) const = default;
};

inline constexpr std::uint32_t kBundleVersion = 1;

// Pretty JSON, two spaces per level, no final line break.
[[nodiscard]] std::expected<std::string, json::Error> serialize_bundle_manifest(const BundleManifest& manifest);
// One object with exactly the record keys at every level (a repeated key
// fails), then only white space.
[[nodiscard]] std::expected<BundleManifest, json::Error> parse_bundle_manifest(std::string_view bytes);
// Version, product, schema range, document entry, size and digest, entry
// count, then every asset's rules in array order; the first failure.
[[nodiscard]] std::expected<void, BundleError> validate_bundle_manifest(const BundleSpec& spec,
                                                                        const BundleManifest& manifest);
// Manifest length plus the document's and every asset's size. Errors:
// SizeOverflow, TotalSizeExceeded.
[[nodiscard]] std::expected<void, BundleError> check_total_size(const BundleSpec& spec, std::uint64_t manifest_bytes,
                                                                const BundleManifest& manifest);

}  // namespace project
