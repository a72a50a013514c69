#pragma once
// Whether an asset's linked file still holds the bytes its fingerprint
// records. Provisional: the project layer's own check replaces this file.

#include <expected>
#include <filesystem>

#include "engine/model/project.hpp"
#include "engine/model/session_error.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

// [job-thread] The canonical path of the asset `id` of `project` when its file
// is a regular file whose size and SHA-256 equal the fingerprint. Errors:
// Missing (no such asset), AssetMissing (no file at the path), AssetChanged
// (size, digest or a file changed while read), Invalid (not a regular file),
// Io, Cancelled (tested before every 64 KiB read).
[[nodiscard]] std::expected<std::filesystem::path, SessionError> verify_asset_source(
    const Project& project, AssetId id, const concurrency::CancelToken& token);

}  // namespace engine
