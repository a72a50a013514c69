#pragma once
// A user preset of the rack as a JSON document: its in-memory form, its text
// (pretty JSON, two spaces, keys in stored order, maps in byte order of their
// keys, shortest float text) and its conversion to and from a RackState.
// Module kinds and controls are named by their catalogue ids.
//
// Reading is strict: in the document, "master", "guard" and each module entry
// an unknown key, a repeated key or a missing required key fails. "modules"
// and "controls" are maps whose keys the conversion checks; a key repeated in
// a map keeps its later value. Every function is [any-thread].

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fx/outputdynamics/controls.hpp"
#include "json/error.hpp"
#include "rack/domain/preset/preset_error.hpp"
#include "rack/domain/rack/rack_state.hpp"

namespace rack {

inline constexpr std::uint32_t kPresetSchemaVersion = 1;

struct ModuleWire {
    bool enabled = false;
    std::map<std::string, float> controls;  // control id -> value

    friend bool operator==(const ModuleWire&, const ModuleWire&) = default;
};

struct MasterWire {
    float level_db = 0.0f;
    bool limiter = false;
    fx::PeakGuardSettings guard;  // left out of the text when every value is its default

    friend bool operator==(const MasterWire&, const MasterWire&) = default;
};

struct PresetDocument {
    std::uint32_t schema_version = kPresetSchemaVersion;
    std::string name;
    std::string author;                              // absent reads as empty; always written
    std::optional<std::vector<std::string>> chain;   // module ids; absent or null: the default chain
    std::map<std::string, ModuleWire> modules;       // module id -> entry
    MasterWire master;

    friend bool operator==(const PresetDocument&, const PresetDocument&) = default;
};

// The document's text; fails only when the writer does (never for these fields).
[[nodiscard]] std::expected<std::string, json::Error> preset_document_to_text(const PresetDocument& document);

// Reads a whole text; only white space may follow the document. The schema
// version and the ids are left to rack_from_preset_document.
[[nodiscard]] std::expected<PresetDocument, json::Error> preset_document_from_text(std::string_view text);

// Schema 1 under `name` with an empty author: every kind in use
// (rack_module_in_use) with all its controls as stored, the chain only when it
// differs from the default 16 base kinds, the master section and guard.
PresetDocument preset_document_from_rack(std::string_view name, const RackState& rack);

// The rack of a document: the default rack changed by its modules, chain and
// master section, then sanitised (values clamped, never refused). Kinds
// outside a given chain are switched off. Errors: UnsupportedPresetSchema,
// UnknownModule (a "modules" key or a chain id), UnknownControl; no partial rack.
[[nodiscard]] std::expected<RackState, PresetError> rack_from_preset_document(const PresetDocument& document);

}  // namespace rack
