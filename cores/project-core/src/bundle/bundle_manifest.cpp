/*
 * Maps the bundle manifest to and from JSON and checks its values against a bundle spec. The same
 * record tables drive writing and parsing, so the two directions cannot drift apart. Parsing
 * settles only the shape; versions, names, sizes and digests are left to the validation function,
 * which the reader calls before it compares the manifest with the archive's directory. The
 * total-size check serves the writer, which runs it before an archive is created.
 */
#include "project/bundle/bundle_manifest.hpp"

#include <set>

#include "json/json.hpp"
#include "project/bundle/entry_rules.hpp"

namespace project {

namespace {

// The manifest is one object: no positional form at any level.
constexpr auto kDocumentManifest = json::payload_record<DocumentManifest>(
    "DocumentManifest", json::Extra::Refuse,
    json::required("entry", &DocumentManifest::entry),
    json::required("sizeBytes", &DocumentManifest::size_bytes),
    json::required("sha256", &DocumentManifest::sha256));

constexpr auto kAssetManifest = json::payload_record<AssetManifest>(
    "AssetManifest", json::Extra::Refuse,
    json::required("entry", &AssetManifest::entry),
    json::required("originalName", &AssetManifest::original_name),
    json::required("mediaType", &AssetManifest::media_type),
    json::required("sizeBytes", &AssetManifest::size_bytes),
    json::required("sha256", &AssetManifest::sha256));

// All five keys are required and extra ones are refused, so a key added here would make bundles
// that were already written unreadable. The nested tables must be defined above this one.
constexpr auto kBundleManifest = json::payload_record<BundleManifest>(
    "BundleManifest", json::Extra::Refuse,
    json::required("bundleVersion", &BundleManifest::bundle_version),
    json::required("product", &BundleManifest::product),
    json::required("documentSchemaVersion", &BundleManifest::document_schema_version),
    json::required("document", &BundleManifest::document, kDocumentManifest),
    json::required("assets", &BundleManifest::assets, json::list(kAssetManifest)));

}  // namespace

std::expected<std::string, json::Error> serialize_bundle_manifest(const BundleManifest& m) {
    return json::write_string(json::Style::Pretty, [&](json::Writer& w) { kBundleManifest.write(w, m); });
}

std::expected<BundleManifest, json::Error> parse_bundle_manifest(std::string_view bytes) {
    return json::read_text(bytes, [](json::Value v) { return kBundleManifest.read(v); });
}

// Stops at the first failure. The format version is tested first because the remaining fields only
// have a known meaning for that version.
std::expected<void, BundleError> validate_bundle_manifest(const BundleSpec& spec, const BundleManifest& m) {
    using E = BundleError;
    if (m.bundle_version != kBundleVersion)
        return std::unexpected(E{E::UnsupportedBundleVersion{m.bundle_version, kBundleVersion}});
    if (m.product != spec.product) return std::unexpected(E{E::WrongProduct{spec.product, m.product}});
    // Both ends are allowed: with a minimum of 1 and a current schema of 2, versions 1 and 2 pass
    // while 0 and 3 are refused.
    if (m.document_schema_version < spec.minimum_schema || m.document_schema_version > spec.current_schema)
        return std::unexpected(E{E::UnsupportedSchema{m.document_schema_version, spec.minimum_schema, spec.current_schema}});
    if (m.document.entry != "project.json") return std::unexpected(E{E::MissingEntry{"project.json"}});
    if (auto r = check_entry_size("project.json", m.document.size_bytes, spec.max_document_bytes); !r) return r;
    if (auto r = check_sha256_text("project.json", m.document.sha256); !r) return r;
    // The two extra entries are manifest.json and project.json, which the asset list may not name.
    // With a limit of 64, 62 assets pass and 63 make 65 entries.
    const std::uint64_t entries = m.assets.size() + 2;
    if (entries > spec.max_entries) return std::unexpected(E{E::TooManyEntries{entries, spec.max_entries}});
    std::set<std::string> seen;
    for (const AssetManifest& a : m.assets) {
        if (auto r = validate_entry_path(a.entry, spec.max_entry_name_bytes); !r) return r;
        if (is_reserved_entry(a.entry)) return std::unexpected(E{E::ReservedEntry{a.entry}});
        // Names are compared in lower case, so "A.png" and "a.png" clash; on a case-insensitive
        // file system they would be the same file.
        if (!seen.insert(ascii_lower(a.entry)).second) return std::unexpected(E{E::DuplicateEntry{a.entry}});
        if (auto r = validate_original_name(a.original_name, spec.max_original_name_bytes); !r) return r;
        if (auto r = validate_media_type(a.entry, a.media_type); !r) return r;
        if (auto r = check_entry_size(a.entry, a.size_bytes, spec.max_entry_bytes); !r) return r;
        if (auto r = check_sha256_text(a.entry, a.sha256); !r) return r;
    }
    return {};
}

// The manifest's own size is passed in because the manifest does not list itself.
std::expected<void, BundleError> check_total_size(const BundleSpec& spec, std::uint64_t manifest_bytes,
                                                  const BundleManifest& m) {
    std::uint64_t total = manifest_bytes;
    // Returns false on overflow, when the total has already wrapped. The loop then adds nothing
    // more, and the wrapped value is never compared with the limit.
    const auto add = [&](std::uint64_t size) { return !__builtin_add_overflow(total, size, &total); };
    bool ok = add(m.document.size_bytes);
    for (const AssetManifest& a : m.assets) ok = ok && add(a.size_bytes);
    if (!ok) return std::unexpected(BundleError{BundleError::SizeOverflow{}});
    if (total > spec.max_total_bytes) return std::unexpected(BundleError{BundleError::TotalSizeExceeded{total, spec.max_total_bytes}});
    return {};
}

}  // namespace project
