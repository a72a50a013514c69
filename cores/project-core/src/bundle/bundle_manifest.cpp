#include "project/bundle/bundle_manifest.hpp"

#include <set>

#include "json/json.hpp"
#include "project/bundle/entry_rules.hpp"

namespace project {

namespace {

constexpr std::string_view kDocumentKeys[] = {"entry", "sizeBytes", "sha256"};
constexpr json::RecordShape kDocumentShape{"DocumentManifest", kDocumentKeys, json::Extra::Refuse, json::Form::ObjectOnly};
constexpr std::string_view kAssetKeys[] = {"entry", "originalName", "mediaType", "sizeBytes", "sha256"};
constexpr json::RecordShape kAssetShape{"AssetManifest", kAssetKeys, json::Extra::Refuse, json::Form::ObjectOnly};
constexpr std::string_view kManifestKeys[] = {"bundleVersion", "product", "documentSchemaVersion", "document", "assets"};
constexpr json::RecordShape kManifestShape{"BundleManifest", kManifestKeys, json::Extra::Refuse, json::Form::ObjectOnly};

void write_document(json::Writer& w, const DocumentManifest& d) {
    w.begin_object();
    w.member("entry", d.entry);
    w.member("sizeBytes", d.size_bytes);
    w.member("sha256", d.sha256);
    w.end_object();
}

void write_asset(json::Writer& w, const AssetManifest& a) {
    w.begin_object();
    w.member("entry", a.entry);
    w.member("originalName", a.original_name);
    w.member("mediaType", a.media_type);
    w.member("sizeBytes", a.size_bytes);
    w.member("sha256", a.sha256);
    w.end_object();
}

std::expected<DocumentManifest, json::Error> read_document(json::Value v) {
    DocumentManifest d;
    json::RecordReader r(v, kDocumentShape);
    r.required("entry", d.entry);
    r.required("sizeBytes", d.size_bytes);
    r.required("sha256", d.sha256);
    return r.finish_with(std::move(d));
}

std::expected<AssetManifest, json::Error> read_asset(json::Value v) {
    AssetManifest a;
    json::RecordReader r(v, kAssetShape);
    r.required("entry", a.entry);
    r.required("originalName", a.original_name);
    r.required("mediaType", a.media_type);
    r.required("sizeBytes", a.size_bytes);
    r.required("sha256", a.sha256);
    return r.finish_with(std::move(a));
}

std::expected<BundleManifest, json::Error> read_manifest(json::Value v) {
    BundleManifest m;
    json::RecordReader r(v, kManifestShape);
    r.required("bundleVersion", m.bundle_version);
    r.required("product", m.product);
    r.required("documentSchemaVersion", m.document_schema_version);
    r.required("document", m.document, read_document);
    r.required("assets", m.assets, json::list_of(read_asset));
    return r.finish_with(std::move(m));
}

}  // namespace

std::expected<std::string, json::Error> serialize_bundle_manifest(const BundleManifest& m) {
    return json::write_string(json::Style::Pretty, [&](json::Writer& w) {
        w.begin_object();
        w.member("bundleVersion", m.bundle_version);
        w.member("product", m.product);
        w.member("documentSchemaVersion", m.document_schema_version);
        w.key("document");
        write_document(w, m.document);
        w.key("assets");
        w.list(m.assets, write_asset);
        w.end_object();
    });
}

std::expected<BundleManifest, json::Error> parse_bundle_manifest(std::string_view bytes) {
    return json::read_text(bytes, read_manifest);
}

std::expected<void, BundleError> validate_bundle_manifest(const BundleSpec& spec, const BundleManifest& m) {
    using E = BundleError;
    if (m.bundle_version != kBundleVersion)
        return std::unexpected(E{E::UnsupportedBundleVersion{m.bundle_version, kBundleVersion}});
    if (m.product != spec.product) return std::unexpected(E{E::WrongProduct{spec.product, m.product}});
    if (m.document_schema_version < spec.minimum_schema || m.document_schema_version > spec.current_schema)
        return std::unexpected(E{E::UnsupportedSchema{m.document_schema_version, spec.minimum_schema, spec.current_schema}});
    if (m.document.entry != "project.json") return std::unexpected(E{E::MissingEntry{"project.json"}});
    if (auto r = check_entry_size("project.json", m.document.size_bytes, spec.max_document_bytes); !r) return r;
    if (auto r = check_sha256_text("project.json", m.document.sha256); !r) return r;
    const std::uint64_t entries = m.assets.size() + 2;
    if (entries > spec.max_entries) return std::unexpected(E{E::TooManyEntries{entries, spec.max_entries}});
    std::set<std::string> seen;
    for (const AssetManifest& a : m.assets) {
        if (auto r = validate_entry_path(a.entry, spec.max_entry_name_bytes); !r) return r;
        if (is_reserved_entry(a.entry)) return std::unexpected(E{E::ReservedEntry{a.entry}});
        if (!seen.insert(ascii_lower(a.entry)).second) return std::unexpected(E{E::DuplicateEntry{a.entry}});
        if (auto r = validate_original_name(a.original_name, spec.max_original_name_bytes); !r) return r;
        if (auto r = validate_media_type(a.entry, a.media_type); !r) return r;
        if (auto r = check_entry_size(a.entry, a.size_bytes, spec.max_entry_bytes); !r) return r;
        if (auto r = check_sha256_text(a.entry, a.sha256); !r) return r;
    }
    return {};
}

std::expected<void, BundleError> check_total_size(const BundleSpec& spec, std::uint64_t manifest_bytes,
                                                  const BundleManifest& m) {
    std::uint64_t total = manifest_bytes;
    const auto add = [&](std::uint64_t size) { return !__builtin_add_overflow(total, size, &total); };
    bool ok = add(m.document.size_bytes);
    for (const AssetManifest& a : m.assets) ok = ok && add(a.size_bytes);
    if (!ok) return std::unexpected(BundleError{BundleError::SizeOverflow{}});
    if (total > spec.max_total_bytes) return std::unexpected(BundleError{BundleError::TotalSizeExceeded{total, spec.max_total_bytes}});
    return {};
}

}  // namespace project
