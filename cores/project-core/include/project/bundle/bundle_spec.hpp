#pragma once
// The rules of one family of bundles: product, extension, schema range and limits.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "project/bundle/bundle_error.hpp"

namespace project {

// All sizes in bytes. Not changed after construction.
struct BundleSpec {
    std::string product;    // kebab-case identifier the manifest and document carry
    std::string extension;  // as passed; one leading dot tolerated
    std::uint32_t current_schema = 0;
    std::uint32_t minimum_schema = 0;
    std::uint64_t max_entries = 0;  // "manifest.json" and "project.json" included
    std::uint64_t max_manifest_bytes = 0;
    std::uint64_t max_document_bytes = 0;
    std::uint64_t max_entry_bytes = 0;  // any other entry, uncompressed
    std::uint64_t max_total_bytes = 0;
    std::uint64_t max_compression_ratio = 0;  // N means N:1
    std::uint64_t max_entry_name_bytes = 0;
    std::uint64_t max_original_name_bytes = 0;
};

// Both schema fields set to `schema`, the default limits; validates nothing.
BundleSpec new_bundle_spec(std::string_view product, std::string_view extension, std::uint32_t schema);
// The ".melvane" family: schema 1 through 2, 2050 entries, 256 MiB per asset.
BundleSpec project_bundle_spec();

// Error: InvalidSpec with the first failing rule's reason (product, extension,
// schema range, limits).
[[nodiscard]] std::expected<void, BundleError> validate_bundle_spec(const BundleSpec& spec);
// The extension without one leading dot. Error: InvalidSpec.
[[nodiscard]] std::expected<std::string, BundleError> normalize_bundle_extension(const BundleSpec& spec);

// Error: EntryTooLarge when `size` is above `limit`.
[[nodiscard]] std::expected<void, BundleError> check_entry_size(std::string_view entry, std::uint64_t size,
                                                                std::uint64_t limit);
// Passes a size of 0 and a product compressed × ratio that overflows 64 bits.
// Error: CompressionRatioExceeded when compressed × ratio is below `size`.
[[nodiscard]] std::expected<void, BundleError> check_compression_ratio(std::string_view entry, std::uint64_t size,
                                                                       std::uint64_t compressed_size,
                                                                       std::uint64_t ratio);

}  // namespace project
