#pragma once
// Assets declared for a bundle: collected (checked, sized and hashed) before
// anything is written, then copied into their entries with the size and digest
// checked again, so a file changed in between is never stored under stale values.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/io_error.hpp"
#include "platform/regular_file.hpp"
#include "project/bundle/bundle_error.hpp"
#include "project/bundle/bundle_spec.hpp"

namespace project {

// A local file (opened at collection) or bytes owned by the declaration.
using AssetSource = std::variant<std::filesystem::path, std::vector<std::byte>>;

struct DeclaredAsset {
    std::string entry;
    std::string original_name;
    std::string media_type;
    AssetSource source;
};

// Owns its open file, which is read from its start for hashing and copying.
struct LocalAsset {
    std::string entry;
    std::string original_name;
    std::string media_type;
    std::string sha256;  // lower-case hexadecimal
    std::uint64_t size = 0;
    std::variant<platform::RegularFile, std::vector<std::byte>> source;
};

// Where copy_declared_asset writes: the entry the archive writer has just started.
class AssetEntryWriter {
public:
    [[nodiscard]] virtual std::expected<void, platform::IoError> write(std::span<const std::byte> bytes) = 0;

protected:
    ~AssetEntryWriter() = default;
};

DeclaredAsset declared_asset_from_bytes(std::string entry, std::string original_name, std::string media_type,
                                        std::vector<std::byte> bytes);

// The assets in declaration order, or the first failure: declaration rules,
// duplicates (ASCII case folded), a local file that is not a regular file
// (NonRegularEntry, never blocking on a FIFO), its opening or reading
// (Io), max_entry_bytes (EntryTooLarge).
[[nodiscard]] std::expected<std::vector<LocalAsset>, BundleError> collect_local_assets(
    const BundleSpec& spec, std::vector<DeclaredAsset> declared);

// The digest of the whole file in 64 KiB reads. Error: Io "hashing a local asset" at `path`.
[[nodiscard]] std::expected<std::string, BundleError> hash_local_asset(const platform::RegularFile& file,
                                                                       const std::filesystem::path& path);
std::string sha256_hex(std::span<const std::byte> bytes);

// Copies the asset from its start in 64 KiB chunks. Errors: Io "reading a
// declared asset" (path: the original name), Io "writing a declared asset"
// (path: the entry), SizeMismatch before a chunk that passes the size is
// written or at the end, DigestMismatch.
[[nodiscard]] std::expected<void, BundleError> copy_declared_asset(const LocalAsset& asset, AssetEntryWriter& writer);

// Errors: InvalidSha256 for a malformed declared text, DigestMismatch.
[[nodiscard]] std::expected<void, BundleError> verify_entry_digest(std::string_view entry,
                                                                   std::span<const std::byte> bytes,
                                                                   std::string_view declared_sha256);

}  // namespace project
