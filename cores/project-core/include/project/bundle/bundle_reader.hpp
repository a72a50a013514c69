#pragma once
// Opening a bundle: the whole directory is held against the spec and the
// manifest before the document is read; assets are read one at a time on
// request and verified, after the archive is checked again.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/document.hpp"
#include "project/bundle/bundle_error.hpp"
#include "project/bundle/bundle_manifest.hpp"
#include "project/bundle/bundle_spec.hpp"
#include "project/zip/zip_entry.hpp"
#include "project/zip/zip_reader.hpp"

namespace project {

// Holds no open file.
struct OpenedBundle {
    std::filesystem::path path;
    BundleSpec spec;
    BundleManifest manifest;
    json::Document document;  // "project.json" as a value tree
};

struct DirectoryEntry {
    std::uint64_t size = 0;
    std::uint64_t compressed_size = 0;
    ZipMethod method = ZipMethod::Stored;  // Stored or Deflate
};

struct DocumentHeader {
    std::string product;
    std::uint32_t schema_version = 0;
};

// Errors: every case of the bundle rules; Io "opening the project bundle" at
// once for a folder, link, FIFO or device.
[[nodiscard]] std::expected<OpenedBundle, BundleError> read_project_bundle(const BundleSpec& spec,
                                                                           const std::filesystem::path& path);
// The declared asset's bytes, verified against the manifest. Errors:
// AssetNotFound, the directory rules again, Io, SizeMismatch, DigestMismatch.
[[nodiscard]] std::expected<std::vector<std::byte>, BundleError> read_bundle_asset(const OpenedBundle& bundle,
                                                                                   std::string_view entry);
// The document's top-level product and schema version; only the current
// schema when `current_only`.
[[nodiscard]] std::expected<DocumentHeader, BundleError> read_project_header(const BundleSpec& spec,
                                                                             std::string_view document,
                                                                             bool current_only);

// The steps, on an archive from any source (the fuzzer reads bytes in memory).
using BundleDirectory = std::map<std::string, DirectoryEntry>;
struct OpenedArchive {
    ZipReader reader;
    std::uint64_t length = 0;
};
[[nodiscard]] std::expected<OpenedArchive, BundleError> open_bundle_archive(const std::filesystem::path& path);
[[nodiscard]] std::expected<OpenedArchive, BundleError> open_bundle_archive(std::shared_ptr<const ZipSource> source);
[[nodiscard]] std::expected<BundleDirectory, BundleError> read_bundle_directory(ZipReader& archive,
                                                                                std::uint64_t file_length,
                                                                                const BundleSpec& spec);
[[nodiscard]] std::expected<std::vector<std::byte>, BundleError> read_capped_entry(ZipReader& archive,
                                                                                   const std::filesystem::path& bundle,
                                                                                   std::string_view entry,
                                                                                   std::uint64_t limit);
[[nodiscard]] std::expected<void, BundleError> check_bundle_entries(const BundleDirectory& directory,
                                                                    const BundleManifest& manifest);
// Steps 3 to 13 of opening, on an open archive.
[[nodiscard]] std::expected<OpenedBundle, BundleError> read_opened_archive(const BundleSpec& spec, OpenedArchive archive,
                                                                           const std::filesystem::path& path);

}  // namespace project
