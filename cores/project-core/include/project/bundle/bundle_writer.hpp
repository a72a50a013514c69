#pragma once
// Saving a bundle: every check that needs no file first, then the archive into
// a part file beside the destination, published by one rename.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.hpp"
#include "project/bundle/asset_integrity.hpp"
#include "project/bundle/bundle_error.hpp"
#include "project/bundle/bundle_spec.hpp"
#include "project/zip/zip_entry.hpp"

namespace project {

// Writes the document as one JSON object with "product" and "schemaVersion".
using DocumentWriter = std::function<void(json::Writer&)>;

// The file a save published, identified by its final bytes.
struct SavedBundle {
    std::filesystem::path path;
    std::string sha256;  // lower-case hexadecimal
    std::uint64_t length = 0;
};

struct BundleContents {
    std::string manifest;
    ZipMethod manifest_method = ZipMethod::Deflate;
    std::string document;
    ZipMethod document_method = ZipMethod::Deflate;
    std::vector<LocalAsset> assets;  // in entry order
};

// [caller's thread] The first failure; steps that need no file run first, so a
// refused save creates nothing, and a later failure deletes the part file and
// leaves the destination as it was.
[[nodiscard]] std::expected<SavedBundle, BundleError> save_project_bundle(const BundleSpec& spec,
                                                                          const std::filesystem::path& destination,
                                                                          const DocumentWriter& document,
                                                                          std::vector<DeclaredAsset> assets);

// The path with the spec's extension (kept when it differs only in ASCII
// case), in a folder that exists. Errors: InvalidSpec, Io "locating the bundle directory".
[[nodiscard]] std::expected<std::filesystem::path, BundleError> resolve_bundle_target(const BundleSpec& spec,
                                                                                      const std::filesystem::path& path);

// Deflate when a trial deflate stays within `ratio`, Stored otherwise.
[[nodiscard]] std::expected<ZipMethod, BundleError> choose_entry_compression(std::string_view entry,
                                                                             std::string_view bytes,
                                                                             std::uint64_t ratio);

[[nodiscard]] std::expected<SavedBundle, BundleError> write_bundle_archive(const std::filesystem::path& final_path,
                                                                           const BundleContents& contents);

}  // namespace project
