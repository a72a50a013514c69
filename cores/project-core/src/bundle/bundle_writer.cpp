// The bundle writer: serialise, check, choose compression, write the archive
// into a part file and publish it.

#include "project/bundle/bundle_writer.hpp"

#include <algorithm>
#include <chrono>

#include "codec/memory_byte_sink.hpp"
#include "codec/part_file.hpp"
#include "codec/part_file_writer.hpp"
#include "json/sha256_sink.hpp"
#include "platform/regular_file.hpp"
#include "project/bundle/bundle_manifest.hpp"
#include "project/bundle/bundle_reader.hpp"
#include "project/bundle/entry_rules.hpp"
#include "project/zip/zip_reader.hpp"
#include "project/zip/zip_writer.hpp"

namespace project {

namespace {

using E = BundleError;

std::span<const std::byte> as_bytes(std::string_view s) { return std::as_bytes(std::span(s.data(), s.size())); }

BundleError zip_error(std::string operation, ZipError source) { return E{E::Zip{std::move(operation), std::move(source)}}; }
BundleError io_error(std::string operation, std::filesystem::path path, platform::IoError source) {
    return E{E::Io{std::move(operation), std::move(path), std::move(source)}};
}

// Writer failures while writing bytes are I/O failures of the entry.
platform::IoError as_io(const ZipError& e) { return platform::IoError::other(e.message()); }

// The full length is given when the entry is started. A failed write is reported with the entry
// name in place of a file path.
std::expected<void, BundleError> write_json_entry(ZipWriter& writer, std::string_view entry, std::string_view bytes,
                                                  ZipMethod method) {
    if (auto r = writer.start_entry(entry, method, std::chrono::system_clock::now(), bytes.size()); !r)
        return std::unexpected(zip_error("starting a project bundle entry", r.error()));
    if (auto r = writer.write(as_bytes(bytes)); !r)
        return std::unexpected(io_error("writing a project bundle entry", std::string(entry), as_io(r.error())));
    return {};
}

// Copies an asset into the entry the ZIP writer has open.
class ZipAssetEntry final : public AssetEntryWriter {
public:
    // Borrows the writer, which must outlive this object. The caller has to start the entry
    // beforehand, as this class only appends bytes to it.
    explicit ZipAssetEntry(ZipWriter& writer) : writer_(writer) {}
    std::expected<void, platform::IoError> write(std::span<const std::byte> bytes) override {
        if (auto r = writer_.write(bytes); !r) return std::unexpected(as_io(r.error()));
        return {};
    }

private:
    ZipWriter& writer_;
};

bool extension_matches(const std::filesystem::path& path, std::string_view wanted) {
    if (!path.has_extension()) return false;
    // The extension includes its dot, so there is at least one character to cut off. A name ending
    // in a bare dot gives an empty text, which never equals the non-empty wanted extension.
    const std::string ext = path.extension().string().substr(1);
    // The comparison ignores ASCII case. An extension that is not valid UTF-8 counts as different
    // and gets replaced.
    return json::is_valid_utf8(ext) && ascii_lower(ext) == ascii_lower(wanted);
}

}  // namespace

// Works out the path the bundle will be saved under, without creating anything. The folder must
// already exist.
std::expected<std::filesystem::path, BundleError> resolve_bundle_target(const BundleSpec& spec,
                                                                        const std::filesystem::path& path) {
    auto wanted = normalize_bundle_extension(spec);
    if (!wanted) return std::unexpected(wanted.error());
    if (!path.has_filename() || path.filename() == "." || path.filename() == "..")
        return std::unexpected(E{E::InvalidSpec{"bundle target must have a file name"}});
    std::filesystem::path target = path;
    // With a wanted extension of "abc", "song" and "song.txt" both become "song.abc", whereas
    // "song.ABC" stays as it is.
    if (!extension_matches(path, *wanted)) target.replace_extension(*wanted);
    std::filesystem::path folder = target.parent_path();
    // A bare file name has an empty parent path, which would not pass the directory test although
    // it means the current folder.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    // Passing the error code keeps this call from throwing; a folder that cannot be examined is
    // treated as one that does not exist.
    if (!std::filesystem::is_directory(folder, ec))
        return std::unexpected(io_error("locating the bundle directory", folder,
                                        platform::IoError::other("bundle directory does not exist")));
    return target;
}

// Picks a method the reader will accept. It deflates the bytes into a scratch archive in memory,
// reads back the compressed size and applies the same ratio check as the reader.
std::expected<ZipMethod, BundleError> choose_entry_compression(std::string_view entry, std::string_view bytes,
                                                               std::uint64_t ratio) {
    // Non-empty data cannot deflate to less than one byte, so an entry no longer than the ratio is
    // always within it. At a ratio of 200, 200 bytes need no trial while 201 do.
    if (ratio >= bytes.size()) return ZipMethod::Deflate;
    codec::MemoryByteSink sink;
    {
        // The block ends the trial writer before the sink's bytes are moved out below.
        ZipWriter trial(sink);
        if (auto r = trial.start_entry(entry, ZipMethod::Deflate, std::chrono::system_clock::now(), bytes.size()); !r)
            return std::unexpected(zip_error("measuring compressed entry size", r.error()));
        if (auto r = trial.write(as_bytes(bytes)); !r)
            return std::unexpected(io_error("measuring compressed entry size", std::string(entry), as_io(r.error())));
        if (auto r = trial.finish(); !r) return std::unexpected(zip_error("measuring compressed entry size", r.error()));
    }
    auto archive = ZipReader::open(std::make_shared<MemoryZipSource>(std::move(sink).take()));
    if (!archive) return std::unexpected(zip_error("verifying compressed entry ratio", archive.error()));
    if (archive->entry_count() != 1)
        return std::unexpected(zip_error("verifying compressed entry ratio", ZipError{ZipError::Kind::EntryIndex, {}}));
    const std::uint64_t compressed = archive->entry(0).compressed_size;
    // Exceeding the ratio is not an error here but a reason to store. For 100000 bytes deflated to
    // 400 at a ratio of 200, 400 * 200 = 80000 is too little, so the entry is stored.
    return check_compression_ratio(entry, bytes.size(), compressed, ratio) ? ZipMethod::Deflate : ZipMethod::Stored;
}

// Writes the entries into a part file and publishes it as the very last step, so a failure on the
// way returns before the final path is replaced.
std::expected<SavedBundle, BundleError> write_bundle_archive(const std::filesystem::path& final_path,
                                                             const BundleContents& contents) {
    auto part = codec::create_output_part_file(final_path, true);
    if (!part) return std::unexpected(io_error("preparing a project bundle", final_path, part.error()));
    {
        // The block closes off the ZIP writer and its sink before the part file is opened again
        // for hashing.
        codec::PartFileWriter sink(*part);
        ZipWriter writer(sink);
        if (auto r = write_json_entry(writer, "manifest.json", contents.manifest, contents.manifest_method); !r)
            return std::unexpected(r.error());
        if (auto r = write_json_entry(writer, "project.json", contents.document, contents.document_method); !r)
            return std::unexpected(r.error());
        for (const LocalAsset& asset : contents.assets) {
            // Assets are stored uncompressed because the reader refuses them otherwise. The order
            // of entries is free, since the reader looks them up by name.
            if (auto r = writer.start_entry(asset.entry, ZipMethod::Stored, std::chrono::system_clock::now(), asset.size); !r)
                return std::unexpected(zip_error("starting an asset entry", r.error()));
            ZipAssetEntry entry(writer);
            if (auto r = copy_declared_asset(asset, entry); !r) return std::unexpected(r.error());
        }
        if (auto r = writer.finish(); !r) return std::unexpected(zip_error("finishing the project bundle", r.error()));
        // The flush must follow finish, which still sends the end of the archive through the sink.
        if (auto r = sink.flush(); !r) return std::unexpected(io_error("publishing the project bundle", final_path, r.error()));
    }
    // The identity of what is published: the part file's final bytes.
    auto written = platform::RegularFile::open(part->part_path().string());
    if (!written) return std::unexpected(io_error("publishing the project bundle", final_path, written.error().io));
    auto digest = hash_local_asset(*written, part->part_path());
    // std::get holds hash_local_asset to reporting I/O errors alone; another alternative would
    // throw here.
    if (!digest) return std::unexpected(io_error("publishing the project bundle", final_path, std::get<E::Io>(digest.error().value).source));
    // Built before the part file is moved away, while the size can still be read from the open
    // file.
    SavedBundle saved{final_path, std::move(*digest), written->size()};
    if (auto r = codec::publish_output_file(std::move(*part)); !r)
        return std::unexpected(io_error("publishing the project bundle", final_path, r.error()));
    return saved;
}

// Prepares and checks the document, the assets and the manifest in memory before an output file is
// created, so a refused bundle leaves the target untouched. The manifest is made late, as it needs
// the size and digest of everything else.
std::expected<SavedBundle, BundleError> save_project_bundle(const BundleSpec& spec,
                                                            const std::filesystem::path& destination,
                                                            const DocumentWriter& document,
                                                            std::vector<DeclaredAsset> declared) {
    if (auto r = validate_bundle_spec(spec); !r) return std::unexpected(r.error());
    auto target = resolve_bundle_target(spec, destination);
    if (!target) return std::unexpected(target.error());

    BundleContents contents;
    {
        json::StringSink sink(contents.document);
        // Refuses NaN and infinity, which JSON has no notation for.
        json::Writer writer(sink, json::Style::Pretty, json::Writer::NonFinite::Refuse);
        document(writer);
        // The callback returns nothing, so its failures only show up in the writer's status.
        if (auto s = writer.status(); !s)
            return std::unexpected(E{E::Json{"serializing the project document", s.error()}});
    }
    if (auto r = check_entry_size("project.json", contents.document.size(), spec.max_document_bytes); !r)
        return std::unexpected(r.error());
    // Reads the freshly written text back to make sure the callback produced the right product and
    // the current schema; an older version is refused here although the reader would accept it.
    auto header = read_project_header(spec, contents.document, true);
    if (!header) return std::unexpected(header.error());

    auto assets = collect_local_assets(spec, std::move(declared));
    if (!assets) return std::unexpected(assets.error());
    // Sorting by entry name makes the order in the manifest and the archive independent of the
    // order in which the assets were declared.
    std::stable_sort(assets->begin(), assets->end(), [](const LocalAsset& a, const LocalAsset& b) { return a.entry < b.entry; });
    const std::uint64_t entries = assets->size() + 2;
    if (entries > spec.max_entries) return std::unexpected(E{E::TooManyEntries{entries, spec.max_entries}});

    BundleManifest manifest;
    manifest.bundle_version = kBundleVersion;
    manifest.product = spec.product;
    manifest.document_schema_version = header->schema_version;
    // Size and digest are taken from the very string that is written later, so the document must
    // not change after this line.
    manifest.document = {"project.json", contents.document.size(), sha256_hex(as_bytes(contents.document))};
    for (const LocalAsset& a : *assets)
        manifest.assets.push_back({a.entry, a.original_name, a.media_type, a.size, a.sha256});
    auto manifest_text = serialize_bundle_manifest(manifest);
    if (!manifest_text) return std::unexpected(E{E::Json{"serializing the bundle manifest", manifest_text.error()}});
    contents.manifest = std::move(*manifest_text);
    if (auto r = check_entry_size("manifest.json", contents.manifest.size(), spec.max_manifest_bytes); !r)
        return std::unexpected(r.error());
    // Adds up uncompressed sizes, the same sum the reader forms while walking the directory.
    if (auto r = check_total_size(spec, contents.manifest.size(), manifest); !r) return std::unexpected(r.error());

    // Each JSON entry is measured on its own, so one may be deflated while the other is stored.
    auto manifest_method = choose_entry_compression("manifest.json", contents.manifest, spec.max_compression_ratio);
    if (!manifest_method) return std::unexpected(manifest_method.error());
    auto document_method = choose_entry_compression("project.json", contents.document, spec.max_compression_ratio);
    if (!document_method) return std::unexpected(document_method.error());
    contents.manifest_method = *manifest_method;
    contents.document_method = *document_method;
    // The assets are moved only now because the manifest loop above still copies their fields.
    contents.assets = std::move(*assets);
    return write_bundle_archive(*target, contents);
}

}  // namespace project
