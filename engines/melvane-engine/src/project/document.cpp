/*
 * Turns the JSON of a project document into a Document and back, and lifts the older schema 1 form
 * into the current one. Each record is described once in a table of fields, and for the current
 * form that one table drives both reading and writing. decode_project_document picks the reader by
 * schema number; a legacy document is read into its own type first and then upgraded. JSON errors
 * and refused headers both come out as SessionError.
 */
#include "engine/project/document.hpp"

#include <utility>

#include "codec/export_settings.hpp"
#include "engine/model/project_json.hpp"
#include "json/json.hpp"
#include "project/bundle/bundle_spec.hpp"

namespace engine {

namespace {

// The one older schema that can still be opened.
constexpr std::uint32_t kLegacySchema = 1;

constexpr auto kAssetId = json::wrapper(&AssetId::uuid);

constexpr auto kSavedFile = json::record<SavedFile>(
    "SavedFile", json::Extra::Refuse, json::required("path", &SavedFile::path),
    json::required("revision", &SavedFile::revision), json::required("sha256", &SavedFile::sha256));

constexpr auto kRecovery =
    json::record<Recovery>("Recovery", json::Extra::Refuse, json::nullable("base", &Recovery::base, kSavedFile));

constexpr auto kProject = json::codec(read_project, write_project);

constexpr auto kDocument = json::record<Document>(
    "Document", json::Extra::Refuse, json::required("product", &Document::product),
    json::required("schemaVersion", &Document::schema_version), json::required("revision", &Document::revision),
    json::required("project", &Document::project, kProject),
    json::required("analyses", &Document::analyses, json::list(kAssetId)),
    json::nullable("recovery", &Document::recovery, kRecovery));

// The sample rate is checked for zero while reading, because the upgrade builds the render and
// export settings from it.
constexpr auto kLegacyDocument = json::record<LegacyDocument>(
    "LegacyDocument", json::Extra::Refuse, json::required("product", &LegacyDocument::product),
    json::required("schemaVersion", &LegacyDocument::schema_version),
    json::required("revision", &LegacyDocument::revision), json::required("id", &LegacyDocument::id),
    json::required("name", &LegacyDocument::name),
    json::required("sampleRate", &LegacyDocument::sample_rate, json::checked(json::read_nonzero_u32)),
    json::required("assets", &LegacyDocument::assets, json::list(json::codec(read_audio_asset, write_audio_asset))),
    json::required("tracks", &LegacyDocument::tracks, json::list(json::codec(read_track, write_track))));

template <class T>
std::expected<T, SessionError> as_session(std::expected<T, json::Error> read) {
    if (!read) return std::unexpected(SessionError{SessionError::Json{std::move(read.error())}});
    return std::move(*read);
}

std::unexpected<SessionError> invalid(std::string text) {
    return std::unexpected(SessionError{SessionError::Invalid{std::move(text)}});
}

}  // namespace

void serialize_project_document(const Document& document, json::Writer& w) { kDocument.write(w, document); }

std::expected<Document, SessionError> read_project_document(json::Value v) { return as_session(kDocument.read(v)); }

std::expected<LegacyDocument, SessionError> read_legacy_document(json::Value v) {
    return as_session(kLegacyDocument.read(v));
}

std::expected<Document, SessionError> upgrade_legacy_document(LegacyDocument legacy) {
    const project::BundleSpec spec = project::project_bundle_spec();
    // Reading checks the fields' form but not these values. The caller chose this path by a
    // version number passed in separately, so a document whose own header says something else,
    // such as schema 2, is refused here.
    if (legacy.product != spec.product || legacy.schema_version != kLegacySchema) {
        return invalid("invalid version-one header");
    }
    // Everything the legacy document does not carry is as in a new project.
    Document document;
    document.product = spec.product;
    document.schema_version = spec.current_schema;
    document.revision = legacy.revision;
    document.project.id = legacy.id;
    document.project.name = std::move(legacy.name);
    document.project.assets = std::move(legacy.assets);
    document.project.tracks = std::move(legacy.tracks);
    // The legacy form has a single sample rate, which sets up both rendering and export.
    document.project.render_settings = codec::new_render_settings(legacy.sample_rate);
    document.project.export_settings = codec::new_export_settings(legacy.sample_rate);
    return document;
}

// The version comes from the caller, which takes it from the bundle's manifest, not from the
// document itself. A number that is neither the current schema nor 1, newer ones included, is
// refused instead of being read as the nearest form.
std::expected<Document, SessionError> decode_project_document(std::uint32_t schema_version, json::Value v) {
    if (schema_version == project::project_bundle_spec().current_schema) return read_project_document(v);
    if (schema_version == kLegacySchema) {
        auto legacy = read_legacy_document(v);
        if (!legacy) return std::unexpected(std::move(legacy.error()));
        return upgrade_legacy_document(std::move(*legacy));
    }
    return invalid("unsupported project schema");
}

}  // namespace engine
