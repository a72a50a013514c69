/*
 * Turns declared assets into checked ones and later streams each into an archive entry. Collection
 * fixes a size and a SHA-256 for each asset and keeps its open file or its bytes. Copying reads
 * that same source again from offset 0 and compares both values, so collection must come first.
 * Verification does the digest half alone, on bytes already in memory against a declared text.
 */
#include "project/bundle/asset_integrity.hpp"

#include <array>
#include <set>

#include "json/sha256_sink.hpp"
#include "project/bundle/entry_rules.hpp"

namespace project {

namespace {

constexpr std::size_t kChunkBytes = 65536;

// The view borrows the bytes and carries their length, so zero bytes are kept and the buffer must
// outlive the call that uses it.
std::string_view as_chars(std::span<const std::byte> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

BundleError io_error(std::string operation, std::filesystem::path path, platform::IoError source) {
    return BundleError{BundleError::Io{std::move(operation), std::move(path), std::move(source)}};
}

}  // namespace

DeclaredAsset declared_asset_from_bytes(std::string entry, std::string original_name, std::string media_type,
                                        std::vector<std::byte> bytes) {
    return DeclaredAsset{std::move(entry), std::move(original_name), std::move(media_type), std::move(bytes)};
}

std::string sha256_hex(std::span<const std::byte> bytes) {
    json::Sha256Sink sink;
    sink.append(as_chars(bytes));
    return json::hex_digest(sink.finish());
}

std::expected<std::string, BundleError> hash_local_asset(const platform::RegularFile& file,
                                                         const std::filesystem::path& path) {
    json::Sha256Sink sink;
    std::vector<std::byte> chunk(kChunkBytes);
    // The offset advances by what each read returned, so a short read is harmless and a read of 0
    // bytes ends the loop. With full reads, 150000 bytes arrive as 65536, 65536, 18928 and then 0.
    for (std::uint64_t offset = 0;;) {
        auto got = file.read_at(offset, chunk);
        if (!got) return std::unexpected(io_error("hashing a local asset", path, got.error()));
        if (*got == 0) break;
        sink.append(as_chars(std::span(chunk).first(*got)));
        offset += *got;
    }
    return json::hex_digest(sink.finish());
}

std::expected<std::vector<LocalAsset>, BundleError> collect_local_assets(const BundleSpec& spec,
                                                                         std::vector<DeclaredAsset> declared) {
    std::vector<LocalAsset> out;
    out.reserve(declared.size());
    std::set<std::string> seen;
    // Any failure returns at once and drops `out`, which releases the files opened for earlier
    // assets.
    for (DeclaredAsset& d : declared) {
        if (auto r = validate_asset_declaration(spec, d.entry, d.original_name, d.media_type); !r)
            return std::unexpected(r.error());
        // The set holds folded names, so "A.png" followed by "a.png" is a duplicate, reported in
        // the spelling of the later one.
        if (!seen.insert(ascii_lower(d.entry)).second)
            return std::unexpected(BundleError{BundleError::DuplicateEntry{d.entry}});
        // The name fields are copied, not moved, because the error paths below still need d.entry.
        // The source stays an empty byte vector until one of the branches fills it.
        LocalAsset asset{d.entry, d.original_name, d.media_type, {}, 0, std::vector<std::byte>{}};
        if (auto* bytes = std::get_if<std::vector<std::byte>>(&d.source)) {
            asset.size = bytes->size();
            if (auto r = check_entry_size(d.entry, asset.size, spec.max_entry_bytes); !r) return std::unexpected(r.error());
            // Hash before the move on the next line, which leaves the declared vector without its
            // content.
            asset.sha256 = sha256_hex(*bytes);
            asset.source = std::move(*bytes);
        } else {
            const auto& path = std::get<std::filesystem::path>(d.source);
            auto file = platform::RegularFile::open(path.string());
            if (!file) {
                if (file.error().kind == platform::RegularFile::OpenError::Kind::NotRegular)
                    return std::unexpected(BundleError{BundleError::NonRegularEntry{d.entry}});
                return std::unexpected(io_error("opening a local asset", path, file.error().io));
            }
            asset.size = file->size();
            // Checked against the size of the open file before hashing, so an oversized file is
            // refused without reading its content.
            if (auto r = check_entry_size(d.entry, asset.size, spec.max_entry_bytes); !r) return std::unexpected(r.error());
            auto digest = hash_local_asset(*file, path);
            if (!digest) return std::unexpected(digest.error());
            asset.sha256 = std::move(*digest);
            // The handle that was hashed is kept, so copying does not look the path up again and a
            // file later renamed into its place is not picked up.
            asset.source = std::move(*file);
        }
        out.push_back(std::move(asset));
    }
    return out;
}

// Chunks reach the writer before the digest is known, so after an error the entry may already hold
// part or all of the content and the caller must discard it. An empty asset writes nothing, yet
// its digest is still compared.
std::expected<void, BundleError> copy_declared_asset(const LocalAsset& asset, AssetEntryWriter& writer) {
    json::Sha256Sink digest;
    std::uint64_t copied = 0;
    std::vector<std::byte> chunk;
    const auto* file = std::get_if<platform::RegularFile>(&asset.source);
    const auto* bytes = std::get_if<std::vector<std::byte>>(&asset.source);
    if (file) chunk.resize(kChunkBytes);
    for (;;) {
        std::span<const std::byte> piece;
        if (file) {
            auto got = file->read_at(copied, chunk);
            if (!got) return std::unexpected(io_error("reading a declared asset", asset.original_name, got.error()));
            piece = std::span<const std::byte>(chunk).first(*got);
        } else {
            // Clamping keeps subspan within the vector. For 70000 bytes the pieces are 65536, then
            // 4464, then an empty one that ends the loop.
            const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(copied, bytes->size()));
            piece = std::span<const std::byte>(*bytes).subspan(at, std::min(kChunkBytes, bytes->size() - at));
        }
        if (piece.empty()) break;
        std::uint64_t next = 0;
        // A wrapped sum would look small and pass the size comparison below, so overflow is caught
        // first.
        if (__builtin_add_overflow(copied, piece.size(), &next))
            return std::unexpected(BundleError{BundleError::SizeOverflow{}});
        // Must stay ahead of the write, so that no byte beyond the recorded size reaches the
        // entry.
        if (next > asset.size)
            return std::unexpected(BundleError{BundleError::SizeMismatch{asset.entry, asset.size, next}});
        digest.append(as_chars(piece));
        if (auto w = writer.write(piece); !w)
            return std::unexpected(io_error("writing a declared asset", asset.entry, w.error()));
        copied = next;
    }
    // Catches a source that ended early; one that grew was stopped inside the loop.
    if (copied != asset.size) return std::unexpected(BundleError{BundleError::SizeMismatch{asset.entry, asset.size, copied}});
    if (json::hex_digest(digest.finish()) != ascii_lower(asset.sha256))
        return std::unexpected(BundleError{BundleError::DigestMismatch{asset.entry}});
    return {};
}

std::expected<void, BundleError> verify_entry_digest(std::string_view entry, std::span<const std::byte> bytes,
                                                     std::string_view declared_sha256) {
    // Checking the form first lets a malformed text be told apart from a well-formed digest that
    // does not match.
    if (auto r = check_sha256_text(entry, declared_sha256); !r) return r;
    if (sha256_hex(bytes) != ascii_lower(declared_sha256))
        return std::unexpected(BundleError{BundleError::DigestMismatch{std::string(entry)}});
    return {};
}

}  // namespace project
