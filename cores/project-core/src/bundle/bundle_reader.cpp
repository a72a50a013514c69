// The bundle reader: archive, directory walk, manifest, document; assets on
// request.

#include "project/bundle/bundle_reader.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "json/json.hpp"
#include "platform/regular_file.hpp"
#include "project/bundle/asset_integrity.hpp"
#include "project/bundle/entry_rules.hpp"

namespace project {

namespace {

using E = BundleError;

// Unix file mode bits in octal. A mode of 0100644 masked with 0170000 leaves 0100000, a regular
// file.
constexpr std::uint32_t kFileTypeBits = 0170000;
constexpr std::uint32_t kRegularFile = 0100000;
constexpr std::uint32_t kDosDirectory = 0x10;
constexpr std::uint8_t kHostDos = 0;
constexpr std::uint8_t kHostUnix = 3;

BundleError zip_error(std::string operation, ZipError source) { return E{E::Zip{std::move(operation), std::move(source)}}; }

// Decides from the name and the recorded attributes whether an entry is a plain file. A trailing
// slash or backslash marks a directory whatever the attributes say. Attributes of zero carry no
// type and count as a file, and for hosts other than Unix and DOS the name is the only test.
bool is_regular_entry(const ZipEntryInfo& info) {
    if (info.name.ends_with('/') || info.name.ends_with('\\')) return false;
    if (info.external_attributes == 0) return true;
    if (info.host_system == kHostUnix) {
        // The Unix mode sits in the upper 16 bits of the external attributes. A symbolic link
        // gives 0120000 here and is refused, while a type of zero means that none was recorded and
        // passes.
        const std::uint32_t type = (info.external_attributes >> 16) & kFileTypeBits;
        return type == 0 || type == kRegularFile;
    }
    if (info.host_system == kHostDos) return (info.external_attributes & kDosDirectory) == 0;
    return true;
}

// Exact, case-sensitive search that returns the first match. The callers of read_capped_entry in
// this file walk the directory beforehand, which refuses duplicate names, so there the first match
// is the only one.
std::optional<std::size_t> find_entry(const ZipReader& archive, std::string_view name) {
    for (std::size_t i = 0; i < archive.entry_count(); ++i)
        if (archive.entry(i).name == name) return i;
    return std::nullopt;
}

// The view borrows the vector's memory, so the vector has to outlive it.
std::string_view as_text(const std::vector<std::byte>& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

}  // namespace

std::expected<OpenedArchive, BundleError> open_bundle_archive(std::shared_ptr<const ZipSource> source) {
    // The size must be taken before the source is moved into the reader, since the pointer is
    // empty afterwards.
    const std::uint64_t length = source->size();
    auto reader = ZipReader::open(std::move(source));
    if (!reader) return std::unexpected(zip_error("opening the project bundle", reader.error()));
    return OpenedArchive{std::move(*reader), length};
}

std::expected<OpenedArchive, BundleError> open_bundle_archive(const std::filesystem::path& path) {
    auto file = platform::RegularFile::open(path.string());
    if (!file) {
        // "Not a regular file" is a finding of the open call rather than a system error, so it
        // gets its own text; other failures keep the error they came with.
        platform::IoError io = file.error().kind == platform::RegularFile::OpenError::Kind::NotRegular
                                   ? platform::IoError::other("not a regular file")
                                   : file.error().io;
        return std::unexpected(E{E::Io{"opening the project bundle", path, std::move(io)}});
    }
    return open_bundle_archive(std::make_shared<FileZipSource>(std::move(*file)));
}

// Walks the whole ZIP directory and returns its entries by name, or the first rule broken. It
// judges the sizes the directory declares; whether an entry really yields that many bytes is found
// out later, in read_capped_entry. It runs before the manifest is read, so the rules here cannot
// depend on what the manifest lists.
std::expected<BundleDirectory, BundleError> read_bundle_directory(ZipReader& archive, std::uint64_t file_length,
                                                                  const BundleSpec& spec) {
    // Checked ahead of the loop, so the limit also bounds the work done below.
    if (archive.entry_count() > spec.max_entries)
        return std::unexpected(E{E::TooManyEntries{archive.entry_count(), spec.max_entries}});
    BundleDirectory directory;
    std::set<std::string> seen;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < archive.entry_count(); ++i) {
        // The opened entry is dropped at once. Opening it only shows that the ZIP reader can
        // handle it, so an unusable entry is reported before its details are examined.
        if (auto opened = archive.open_entry(i); !opened)
            return std::unexpected(zip_error("reading a ZIP directory entry", opened.error()));
        const ZipEntryInfo& info = archive.entry(i);
        if (auto r = validate_entry_path(info.name, spec.max_entry_name_bytes); !r) return std::unexpected(r.error());
        if (!is_regular_entry(info)) return std::unexpected(E{E::NonRegularEntry{info.name}});
        // The set holds lower-case names to catch clashes that differ only in case, while the
        // returned directory keeps the names as they are spelled in the archive.
        if (!seen.insert(ascii_lower(info.name)).second) return std::unexpected(E{E::DuplicateEntry{info.name}});
        // The two JSON entries have limits of their own, and everything else is measured as an
        // asset. The names are compared exactly, so "Manifest.json" would get the asset limit.
        const std::uint64_t limit = info.name == "manifest.json" ? spec.max_manifest_bytes
                                    : info.name == "project.json" ? spec.max_document_bytes
                                                                  : spec.max_entry_bytes;
        if (auto r = check_entry_size(info.name, info.size, limit); !r) return std::unexpected(r.error());
        // An entry cannot take up more bytes than the file that contains it.
        if (info.compressed_size > file_length)
            return std::unexpected(E{E::SizeMismatch{info.name, info.compressed_size, file_length}});
        // The overflow test has to come first: a wrapped total would be small and would pass the
        // limit on the next line.
        if (__builtin_add_overflow(total, info.size, &total)) return std::unexpected(E{E::SizeOverflow{}});
        if (total > spec.max_total_bytes) return std::unexpected(E{E::TotalSizeExceeded{total, spec.max_total_bytes}});
        switch (info.method) {
        case ZipMethod::Stored: break;
        case ZipMethod::Deflate:
            // Only the two JSON entries may be deflated. Other entries have to be stored, which is
            // enforced here without knowing yet whether the manifest lists them.
            if (info.name != "manifest.json" && info.name != "project.json")
                return std::unexpected(E{E::CompressedAsset{info.name}});
            if (auto r = check_compression_ratio(info.name, info.size, info.compressed_size, spec.max_compression_ratio); !r)
                return std::unexpected(r.error());
            break;
        case ZipMethod::Bzip2:
        case ZipMethod::Zstandard: return std::unexpected(E{E::UnsupportedCompression{info.name}});
        case ZipMethod::Other:  // refused when the entry was opened
            return std::unexpected(zip_error("reading a ZIP directory entry", ZipError{ZipError::Kind::UnknownMethod, {}}));
        }
        directory.emplace(info.name, DirectoryEntry{info.size, info.compressed_size, info.method});
    }
    return directory;
}

// Reads one entry into memory. The size the directory declares is held against the limit before
// memory is reserved, and the read then asks for no more than that size.
std::expected<std::vector<std::byte>, BundleError> read_capped_entry(ZipReader& archive,
                                                                     const std::filesystem::path& bundle,
                                                                     std::string_view entry, std::uint64_t limit) {
    const auto index = find_entry(archive, entry);
    if (!index) return std::unexpected(E{E::MissingEntry{std::string(entry)}});
    auto reader = archive.open_entry(*index);
    // An entry that is listed but cannot be opened is reported as missing, just like one that is
    // not there.
    if (!reader) return std::unexpected(E{E::MissingEntry{std::string(entry)}});
    const std::uint64_t size = archive.entry(*index).size;
    if (auto r = check_entry_size(entry, size, limit); !r) return std::unexpected(r.error());
    std::vector<std::byte> bytes;
    // Reserves 64 KiB at most, so a large declared size does not by itself cause a large
    // allocation. An entry of 300 bytes reserves 300, one of 10 MiB reserves 65536 and grows as
    // its data arrives.
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, 65536)));
    auto got = reader->read_up_to(bytes, size);
    if (!got)
        return std::unexpected(E{E::Io{"reading a project bundle entry", bundle, platform::IoError::other(got.error().message())}});
    // Catches an entry whose data ends before the declared size is reached.
    if (*got != size) return std::unexpected(E{E::SizeMismatch{std::string(entry), size, *got}});
    return bytes;
}

// Compares the archive with the manifest in both directions: what the manifest lists must be
// present with the same size, and what is present must be listed. It works on directory figures
// alone; the contents are checked by digest when an entry is read.
std::expected<void, BundleError> check_bundle_entries(const BundleDirectory& directory, const BundleManifest& manifest) {
    std::set<std::string> expected = {"manifest.json", "project.json"};
    for (const AssetManifest& a : manifest.assets) {
        expected.insert(a.entry);
        const auto found = directory.find(a.entry);
        if (found == directory.end()) return std::unexpected(E{E::MissingEntry{a.entry}});
        if (found->second.size != a.size_bytes)
            return std::unexpected(E{E::SizeMismatch{a.entry, a.size_bytes, found->second.size}});
        // For a stored entry the two sizes must be equal, so a difference is refused even when the
        // method itself says stored.
        if (found->second.method != ZipMethod::Stored || found->second.compressed_size != found->second.size)
            return std::unexpected(E{E::CompressedAsset{a.entry}});
    }
    const auto document = directory.find("project.json");
    // An absent document counts as zero bytes. It is therefore reported as a size mismatch unless
    // the manifest also lists zero, in which case the loop below reports it as missing.
    const std::uint64_t document_size = document == directory.end() ? 0 : document->second.size;
    if (document_size != manifest.document.size_bytes)
        return std::unexpected(E{E::SizeMismatch{"project.json", manifest.document.size_bytes, document_size}});
    for (const std::string& name : expected)
        if (!directory.contains(name)) return std::unexpected(E{E::MissingEntry{name}});
    for (const auto& [name, entry] : directory)
        if (!expected.contains(name)) return std::unexpected(E{E::UnexpectedEntry{name}});
    return {};
}

// Parses the document but keeps only its product and schema version. The writer sets current_only,
// so new bundles carry the current schema, while the reader leaves it off and accepts older ones
// down to the spec's minimum.
std::expected<DocumentHeader, BundleError> read_project_header(const BundleSpec& spec, std::string_view document,
                                                               bool current_only) {
    auto doc = json::parse_value_tree(document);
    if (!doc) return std::unexpected(E{E::Json{"reading the project document header", doc.error()}});
    const json::Value root = doc->root();
    if (root.kind() != json::Kind::Object)
        return std::unexpected(E{E::InvalidDocument{"top-level JSON value must be an object"}});
    const auto product = root.find("product");
    if (!product || product->kind() != json::Kind::String)
        return std::unexpected(E{E::InvalidDocument{"missing string field 'product'"}});
    if (product->text() != spec.product)
        return std::unexpected(E{E::WrongProduct{spec.product, std::string(product->text())}});
    const auto schema = root.find("schemaVersion");
    // The version must be a JSON number without a sign; a string such as "2" or a negative number
    // is refused.
    if (!schema || schema->kind() != json::Kind::Unsigned)
        return std::unexpected(E{E::InvalidDocument{"missing unsigned integer field 'schemaVersion'"}});
    const std::uint64_t version = schema->as_unsigned();
    const std::uint32_t minimum = current_only ? spec.current_schema : spec.minimum_schema;
    if (version < minimum || version > spec.current_schema)
        return std::unexpected(E{E::UnsupportedSchema{version, minimum, spec.current_schema}});
    // The narrowing cast loses nothing, because the range check above has bounded the version by
    // the 32-bit current schema.
    return DocumentHeader{std::string(product->text()), static_cast<std::uint32_t>(version)};
}

// The steps build on each other: the directory is checked before an entry is read from it, the
// manifest is validated before it is compared with the directory, and the document is read last
// because its expected size and digest come from the manifest.
std::expected<OpenedBundle, BundleError> read_opened_archive(const BundleSpec& spec, OpenedArchive archive,
                                                             const std::filesystem::path& path) {
    auto directory = read_bundle_directory(archive.reader, archive.length, spec);
    if (!directory) return std::unexpected(directory.error());
    auto manifest_bytes = read_capped_entry(archive.reader, path, "manifest.json", spec.max_manifest_bytes);
    if (!manifest_bytes) return std::unexpected(manifest_bytes.error());
    auto manifest = parse_bundle_manifest(as_text(*manifest_bytes));
    if (!manifest) return std::unexpected(E{E::Json{"deserializing the bundle manifest", manifest.error()}});
    if (auto r = validate_bundle_manifest(spec, *manifest); !r) return std::unexpected(r.error());
    if (auto r = check_bundle_entries(*directory, *manifest); !r) return std::unexpected(r.error());
    auto document = read_capped_entry(archive.reader, path, "project.json", spec.max_document_bytes);
    if (!document) return std::unexpected(document.error());
    if (document->size() != manifest->document.size_bytes)
        return std::unexpected(E{E::SizeMismatch{"project.json", manifest->document.size_bytes, document->size()}});
    // The digest is verified before the document is parsed, so the JSON parser only gets bytes
    // that match the manifest.
    if (auto r = verify_entry_digest("project.json", *document, manifest->document.sha256); !r)
        return std::unexpected(r.error());
    auto header = read_project_header(spec, as_text(*document), false);
    if (!header) return std::unexpected(header.error());
    // The schema version is recorded in the manifest and again in the document. Each has passed
    // the range check by now, but they could still differ, for example 1 in one and 2 in the
    // other.
    if (header->schema_version != manifest->document_schema_version)
        return std::unexpected(E{E::InvalidDocument{fmt::format("schema version {} does not match manifest version {}",
                                                                header->schema_version, manifest->document_schema_version)}});
    // The document is parsed a second time because read_project_header returns only the header and
    // drops its own tree.
    auto tree = json::parse_value_tree(as_text(*document));
    if (!tree) return std::unexpected(E{E::Json{"deserializing the project document", tree.error()}});
    // The archive is not kept open. The result carries the path and the spec so that
    // read_bundle_asset can open the file again and apply the same limits.
    return OpenedBundle{path, spec, std::move(*manifest), std::move(*tree)};
}

std::expected<OpenedBundle, BundleError> read_project_bundle(const BundleSpec& spec, const std::filesystem::path& path) {
    // Has to come first, as the limits used in the steps below are taken from the spec.
    if (auto r = validate_bundle_spec(spec); !r) return std::unexpected(r.error());
    auto archive = open_bundle_archive(path);
    if (!archive) return std::unexpected(archive.error());
    return read_opened_archive(spec, std::move(*archive), path);
}

// Opens the file afresh for each asset. It may have changed since the bundle was opened, so the
// directory is walked again and compared with the manifest held in memory before the asset is
// read.
std::expected<std::vector<std::byte>, BundleError> read_bundle_asset(const OpenedBundle& bundle, std::string_view entry) {
    // The name must match exactly. The lookup precedes file access, so an undeclared name fails
    // without opening the bundle.
    const auto declared = std::find_if(bundle.manifest.assets.begin(), bundle.manifest.assets.end(),
                                       [&](const AssetManifest& a) { return a.entry == entry; });
    if (declared == bundle.manifest.assets.end()) return std::unexpected(E{E::AssetNotFound{std::string(entry)}});
    auto archive = open_bundle_archive(bundle.path);
    if (!archive) return std::unexpected(archive.error());
    auto directory = read_bundle_directory(archive->reader, archive->length, bundle.spec);
    if (!directory) return std::unexpected(directory.error());
    if (auto r = check_bundle_entries(*directory, bundle.manifest); !r) return std::unexpected(r.error());
    // The smaller of the two limits applies: with a general limit of 256 MiB and a declared size
    // of 5000 bytes, nothing above 5000 is read.
    auto bytes = read_capped_entry(archive->reader, bundle.path, entry,
                                   std::min(bundle.spec.max_entry_bytes, declared->size_bytes));
    if (!bytes) return std::unexpected(bytes.error());
    // Compares against the digest from the manifest read at opening, so an asset replaced by
    // another of the same size fails here.
    if (auto r = verify_entry_digest(entry, *bytes, declared->sha256); !r) return std::unexpected(r.error());
    return bytes;
}

}  // namespace project
