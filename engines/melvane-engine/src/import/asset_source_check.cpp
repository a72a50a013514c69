/*
 * Confirms that the file behind an asset still matches the project's record, and returns its
 * canonical path. Lookup, path resolution, the regular-file test and the size comparison come
 * before the costly step, hashing the whole content in chunks against the saved SHA-256.
 */
#include "engine/import/asset_source_check.hpp"

#include <array>
#include <cerrno>
#include <cstddef>
#include <string_view>

#include "engine/model/project_lookup.hpp"
#include "json/sha256_sink.hpp"
#include "platform/atomic_file.hpp"
#include "platform/regular_file.hpp"

namespace engine {

std::expected<std::filesystem::path, SessionError> verify_asset_source(const Project& project, AssetId id,
                                                                       const concurrency::CancelToken& token) {
    const AudioAsset* asset = find_entry_by_id(project, id);
    if (asset == nullptr) return std::unexpected(SessionError{SessionError::Missing{format_id_hyphenated(id)}});
    auto canonical = platform::canonical_path(asset->path);
    if (!canonical) {
        // Only a path that does not exist is reported as a missing asset, with the saved path;
        // other failures to resolve it stay I/O errors.
        if (canonical.error().kind == platform::IoError::Kind::Os && canonical.error().os_code == ENOENT) {
            return std::unexpected(SessionError{SessionError::AssetMissing{id, asset->path}});
        }
        return std::unexpected(SessionError{SessionError::Io{std::move(canonical.error())}});
    }
    const auto changed = [&] { return std::unexpected(SessionError{SessionError::AssetChanged{*canonical}}); };
    auto file = platform::RegularFile::open(canonical->string());
    if (!file) {
        if (file.error().kind == platform::RegularFile::OpenError::Kind::NotRegular) {
            return std::unexpected(SessionError{SessionError::Invalid{"file is not a regular source"}});
        }
        return std::unexpected(SessionError{SessionError::Io{std::move(file.error().io)}});
    }
    if (file->size() != asset->fingerprint.encoded_bytes) return changed();
    // One byte past the recorded size shows a file that grew while read.
    const std::uint64_t limit = asset->fingerprint.encoded_bytes;
    json::Sha256Sink digest;
    std::array<std::byte, 65536> chunk{};
    std::uint64_t read = 0;
    for (;;) {
        // Tested before each chunk, so a cancelled check does at most one more read of 64 KiB.
        if (token.is_cancelled()) return std::unexpected(SessionError{SessionError::Cancelled{}});
        auto got = file->read_at(read, chunk);
        if (!got) return std::unexpected(SessionError{SessionError::Io{std::move(got.error())}});
        if (*got == 0) break;
        read += *got;
        // Stops at the first chunk that passes the limit, instead of following a file that keeps
        // growing.
        if (read > limit) return changed();
        digest.append(std::string_view(reinterpret_cast<const char*>(chunk.data()), *got));
    }
    // A short total means the file shrank after the size test; the digest catches an edit that
    // kept the size.
    if (read != limit || json::hex_digest(digest.finish()) != asset->fingerprint.sha256) return changed();
    return *std::move(canonical);
}

}  // namespace engine
