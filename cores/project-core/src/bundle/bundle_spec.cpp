/*
 * Sets the limits under which bundles are read and written, and provides the small checks that
 * apply them. One function fills in defaults and project_bundle_spec adjusts some of them. Both
 * read_project_bundle and save_project_bundle validate the spec first, so the code after them can
 * count on non-zero limits and an ordered schema range. The size and ratio checks are used on both
 * sides, which holds a saved bundle to the limits it meets when opened.
 */
#include "project/bundle/bundle_spec.hpp"

#include <algorithm>

namespace project {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

BundleError invalid_spec(std::string reason) { return BundleError{BundleError::InvalidSpec{std::move(reason)}}; }

// Accepts 1 to 128 characters: "my-app2" passes, while "-app", "App" and an empty name do not.
bool is_kebab_product(std::string_view p) {
    if (p.empty() || p.size() > 128 || p.front() == '-' || p.back() == '-') return false;
    return std::all_of(p.begin(), p.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

}  // namespace

// Minimum and current schema start out equal, so only that one version is accepted until the
// caller lowers the minimum.
BundleSpec new_bundle_spec(std::string_view product, std::string_view extension, std::uint32_t schema) {
    return BundleSpec{
        .product = std::string(product),
        .extension = std::string(extension),
        .current_schema = schema,
        .minimum_schema = schema,
        .max_entries = 64,
        .max_manifest_bytes = 2 * kMiB,
        .max_document_bytes = 32 * kMiB,
        .max_entry_bytes = 1024 * kMiB,
        .max_total_bytes = 4096 * kMiB,
        .max_compression_ratio = 200,
        .max_entry_name_bytes = 255,
        .max_original_name_bytes = 255,
    };
}

BundleSpec project_bundle_spec() {
    BundleSpec spec = new_bundle_spec("melvane", "melvane", 2);
    spec.minimum_schema = 1;
    // Leaves room for 2048 assets beside the two fixed entries.
    spec.max_entries = 2050;
    spec.max_entry_bytes = 256 * kMiB;
    return spec;
}

std::expected<std::string, BundleError> normalize_bundle_extension(const BundleSpec& spec) {
    std::string_view ext = spec.extension;
    // Drops one leading dot, so ".abc" and "abc" give the same result; "..abc" still holds a dot
    // and is refused.
    if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
    const bool valid = !ext.empty() && ext.size() <= 32 && std::all_of(ext.begin(), ext.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!valid) return std::unexpected(invalid_spec("extension must contain only ASCII letters, digits, or hyphens"));
    return std::string(ext);
}

std::expected<void, BundleError> validate_bundle_spec(const BundleSpec& spec) {
    if (!is_kebab_product(spec.product))
        return std::unexpected(invalid_spec("product must be a non-empty kebab-case identifier"));
    if (auto ext = normalize_bundle_extension(spec); !ext) return std::unexpected(ext.error());
    if (spec.minimum_schema < 1 || spec.minimum_schema > spec.current_schema)
        return std::unexpected(invalid_spec("schema range must be non-zero and ordered"));
    // The entry limit is not in this list because its lower bound is 2, not 1.
    const std::uint64_t limits[] = {spec.max_manifest_bytes,    spec.max_document_bytes,   spec.max_entry_bytes,
                                    spec.max_total_bytes,       spec.max_compression_ratio, spec.max_entry_name_bytes,
                                    spec.max_original_name_bytes};
    if (spec.max_entries < 2 || std::find(std::begin(limits), std::end(limits), 0u) != std::end(limits))
        return std::unexpected(
            invalid_spec("all limits must be non-zero and max_entries must include two reserved entries"));
    return {};
}

std::expected<void, BundleError> check_entry_size(std::string_view entry, std::uint64_t size, std::uint64_t limit) {
    if (size > limit) return std::unexpected(BundleError{BundleError::EntryTooLarge{std::string(entry), size, limit}});
    return {};
}

// Multiplies instead of dividing, so no remainder is lost. With a ratio of 200, 1000 bytes from 5
// pass because 5 * 200 = 1000, while 1000 bytes from 4 fail at 800. Compressed size zero with a
// non-zero size fails too.
std::expected<void, BundleError> check_compression_ratio(std::string_view entry, std::uint64_t size,
                                                         std::uint64_t compressed_size, std::uint64_t ratio) {
    if (size == 0) return {};
    std::uint64_t product = 0;
    // A product too large for 64 bits is above every possible size, so the entry is within the
    // ratio.
    if (__builtin_mul_overflow(compressed_size, ratio, &product)) return {};
    if (product < size)
        return std::unexpected(
            BundleError{BundleError::CompressionRatioExceeded{std::string(entry), size, compressed_size, ratio}});
    return {};
}

}  // namespace project
