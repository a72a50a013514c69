#pragma once
// Naming rules for ZIP entries, original asset names, media types and digests.

#include <cstdint>
#include <expected>
#include <string_view>

#include "project/bundle/bundle_error.hpp"
#include "project/bundle/bundle_spec.hpp"

namespace project {

// 1..limit bytes; no leading or trailing "/", no backslash, ":", NUL or
// control character (below 32, 127 to 159); no empty, "." or ".." part.
// Error: UnsafeEntryPath.
[[nodiscard]] std::expected<void, BundleError> validate_entry_path(std::string_view name, std::uint64_t limit);
// 1..limit bytes; not "." or ".."; no "/", backslash, ":", NUL or control
// character. Error: InvalidOriginalName.
[[nodiscard]] std::expected<void, BundleError> validate_original_name(std::string_view name, std::uint64_t limit);
// 1..255 bytes without control characters. Error: InvalidMediaType.
[[nodiscard]] std::expected<void, BundleError> validate_media_type(std::string_view entry, std::string_view media_type);
// "manifest.json" and "project.json" in any ASCII case.
bool is_reserved_entry(std::string_view name);
// 64 hexadecimal digits of either case. Error: InvalidSha256.
[[nodiscard]] std::expected<void, BundleError> check_sha256_text(std::string_view entry, std::string_view text);
// Entry path, reserved names, original name and media type, in that order.
[[nodiscard]] std::expected<void, BundleError> validate_asset_declaration(const BundleSpec& spec, std::string_view entry,
                                                                          std::string_view original_name,
                                                                          std::string_view media_type);

// ASCII lower case, for comparing entry names and digests.
std::string ascii_lower(std::string_view text);

}  // namespace project
