/*
 * Decides whether the names, media types and digests declared for a bundle may be used, and
 * reports each refusal as a BundleError carrying the offending text. validate_asset_declaration
 * chains the entry path, reserved name, original name and media type checks and returns the first
 * failure; the digest check is called separately. The rules work on text alone: nothing touches
 * the file system and no state is kept between calls.
 */
#include "project/bundle/entry_rules.hpp"

#include <algorithm>
#include <string>

#include "json/writer.hpp"

namespace project {

namespace {

// Code points below 32 and 127 to 159; the name must be UTF-8.
bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c == 127) return true;
        // U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size()) {
            // Both bytes must be looked at: U+0085 is C2 85 and is refused, while U+00A0 is C2 A0
            // and passes.
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

bool ascii_iequal(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

}  // namespace

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    // Bytes outside A-Z stay as they are, so the result does not depend on the locale and UTF-8
    // sequences survive.
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}

// The limit counts bytes, not characters. UTF-8 validity is settled first because the later
// control character scan relies on it.
std::expected<void, BundleError> validate_entry_path(std::string_view name, std::uint64_t limit) {
    const auto unsafe = [&] { return std::unexpected(BundleError{BundleError::UnsafeEntryPath{std::string(name)}}); };
    if (name.empty() || name.size() > limit || !json::is_valid_utf8(name)) return unsafe();
    if (name.front() == '/' || name.back() == '/') return unsafe();
    // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the view
    // would stop before it.
    if (name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return unsafe();
    if (has_control_character(name)) return unsafe();
    // Checks each part between slashes: "a/../b" fails on its second part and "a//b" on an empty
    // one, while "a/..b" passes.
    for (std::size_t start = 0;;) {
        const std::size_t slash = name.find('/', start);
        const std::string_view part = name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
        if (part.empty() || part == "." || part == "..") return unsafe();
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // No root, drive or network prefix is left: "/", "\" and ":" are refused above.
    return {};
}

// Unlike an entry path this is a single file name, so "/" is refused as well.
std::expected<void, BundleError> validate_original_name(std::string_view name, std::uint64_t limit) {
    if (name.empty() || name.size() > limit || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos || has_control_character(name))
        return std::unexpected(BundleError{BundleError::InvalidOriginalName{std::string(name)}});
    return {};
}

std::expected<void, BundleError> validate_media_type(std::string_view entry, std::string_view media_type) {
    if (media_type.empty() || media_type.size() > 255 || has_control_character(media_type))
        return std::unexpected(BundleError{BundleError::InvalidMediaType{std::string(entry), std::string(media_type)}});
    return {};
}

bool is_reserved_entry(std::string_view name) {
    // The whole name is compared without ASCII case: "Manifest.JSON" is reserved,
    // "docs/manifest.json" is not.
    return ascii_iequal(name, "manifest.json") || ascii_iequal(name, "project.json");
}

std::expected<void, BundleError> check_sha256_text(std::string_view entry, std::string_view text) {
    // Both letter cases pass, so one digest can have several accepted spellings.
    const bool hex = text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    if (!hex) return std::unexpected(BundleError{BundleError::InvalidSha256{std::string(entry)}});
    return {};
}

std::expected<void, BundleError> validate_asset_declaration(const BundleSpec& spec, std::string_view entry,
                                                            std::string_view original_name,
                                                            std::string_view media_type) {
    if (auto r = validate_entry_path(entry, spec.max_entry_name_bytes); !r) return r;
    if (is_reserved_entry(entry)) return std::unexpected(BundleError{BundleError::ReservedEntry{std::string(entry)}});
    if (auto r = validate_original_name(original_name, spec.max_original_name_bytes); !r) return r;
    return validate_media_type(entry, media_type);
}

}  // namespace project
