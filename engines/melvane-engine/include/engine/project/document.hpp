#pragma once
// "project.json": the document envelope of schema 2, the flat schema-1
// document older files hold, and the upgrade from one to the other.
//
// The four records are closed: a key outside a record's table fails, a key
// repeated in one object keeps its last value (the value-tree parse), and
// every failure of reading is SessionError::Json with the JSON reader's own
// error. Nothing is partly decoded. [any-thread]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/project.hpp"
#include "engine/model/session_error.hpp"
#include "engine/session/saved_file.hpp"
#include "json/document.hpp"
#include "json/writer.hpp"

namespace engine {

// In an autosave only: the saved file the autosave derives from, when known.
struct Recovery {
    std::optional<SavedFile> base;

    friend bool operator==(const Recovery&, const Recovery&) = default;
};

struct Document {
    std::string product;  // "melvane" when saved
    std::uint32_t schema_version = 0;
    std::uint64_t revision = 0;
    Project project;
    std::vector<AssetId> analyses;  // the assets whose analyses the bundle stores
    std::optional<Recovery> recovery;

    friend bool operator==(const Document&, const Document&) = default;
};

// Schema 1: read, never written.
struct LegacyDocument {
    std::string product;
    std::uint32_t schema_version = 0;
    std::uint64_t revision = 0;
    json::Uuid id;
    std::string name;
    std::uint32_t sample_rate = 0;  // Hz, nonzero
    std::vector<AudioAsset> assets;
    std::vector<Track> tracks;

    friend bool operator==(const LegacyDocument&, const LegacyDocument&) = default;
};

// The six members in stored order, "recovery" always (null when none), a
// recovery block as {"base": ...}. A path that is not valid UTF-8 (a saved
// file's, an asset's or a MIDI reference's) fails the writer with "path
// contains invalid UTF-8 characters"; the writer's status holds it.
void serialize_project_document(const Document& document, json::Writer& w);

[[nodiscard]] std::expected<Document, SessionError> read_project_document(json::Value v);
[[nodiscard]] std::expected<LegacyDocument, SessionError> read_legacy_document(json::Value v);

// A schema-2 document of the legacy project: the legacy id, name, assets,
// tracks and revision; render, export, correction, formant and tuning as a
// new project at the legacy rate has them; no analyses, no recovery.
// Error: Invalid "invalid version-one header" unless the product is exactly
// "melvane" and the schema version 1.
[[nodiscard]] std::expected<Document, SessionError> upgrade_legacy_document(LegacyDocument legacy);

// Schema 2 read as it is, schema 1 read and upgraded; another schema is
// Invalid "unsupported project schema".
[[nodiscard]] std::expected<Document, SessionError> decode_project_document(std::uint32_t schema_version,
                                                                            json::Value v);

}  // namespace engine
