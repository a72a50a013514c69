/*
 * Converts a preset document to pretty-printed JSON text and back. One record description,
 * kPresetDocument, drives both directions, and it nests the module and master records and the
 * free-key maps. Failures come back as json::Error in the expected result.
 */
#include <map>
#include <string>
#include <string_view>

#include "fx/outputdynamics/peak_guard_json.hpp"
#include "json/json.hpp"
#include "rack/domain/preset/json_text.hpp"
#include "rack/domain/preset/preset_document.hpp"

namespace rack {

namespace {

// An object whose keys are free, read in text order so that a repeated key
// keeps its later value; written in ascending byte order of the keys.
template <class Inner>
struct MapCodec {
    // Codec for one value; the keys need none, as they are plain strings.
    Inner inner;
    using Mapped = json::detail::codec_type<const Inner&>;

    // Collects the raw values first and converts them second. With a given as "x" and later as 2,
    // only 2 reaches inner, so the unusable first value raises no error.
    std::expected<std::map<std::string, Mapped>, json::Error> read(json::Value v) const {
        if (v.kind() != json::Kind::Object) return std::unexpected(json::invalid_type(v, "a map"));
        // The later occurrence of a key replaces the earlier one before either is read.
        std::map<std::string_view, json::Value> last;
        for (const auto member : v.members()) last.insert_or_assign(member.key, member.value);
        std::map<std::string, Mapped> out;
        for (const auto& [key, value] : last) {
            auto item = inner.read(value);
            // The first bad value ends the read and no partial map is returned. Since last is
            // sorted, that is the first in key order, not in text order.
            if (!item) return std::unexpected(std::move(item.error()));
            out.emplace(std::string(key), std::move(*item));
        }
        return out;
    }
    void write(json::Writer& w, const std::map<std::string, Mapped>& items) const {
        w.begin_object();
        for (const auto& [key, value] : items) {
            w.key(key);
            inner.write(w, value);
        }
        w.end_object();
    }
};
template <class Inner>
constexpr MapCodec<Inner> map_of(Inner inner) {
    return {inner};
}

// The guard through fx-core's own record, closed; only an object is a guard.
struct GuardCodec {
    static std::expected<fx::PeakGuardSettings, json::Error> read(json::Value v) {
        if (v.kind() != json::Kind::Object) return std::unexpected(json::invalid_type(v, "struct PeakGuardSettings"));
        return fx::read_peak_guard_settings(v, json::Extra::Refuse);
    }
    static void write(json::Writer& w, const fx::PeakGuardSettings& guard) { fx::write_peak_guard_settings(w, guard); }
};

// Control names are free keys here, so this record does not compare them with the catalogue. It
// must stand before kPresetDocument, which copies it.
constexpr auto kModuleWire = json::payload_record<ModuleWire>(
    "ModuleWire", json::Extra::Refuse, json::required("enabled", &ModuleWire::enabled),
    json::required("controls", &ModuleWire::controls, map_of(json::As<float>{})));

// Going through GuardCodec means a guard that is not an object is refused before the fx reader
// sees it.
constexpr auto kMasterWire = json::payload_record<MasterWire>(
    "MasterWire", json::Extra::Refuse, json::required("level_db", &MasterWire::level_db),
    json::required("limiter", &MasterWire::limiter), json::skip_if_default("guard", &MasterWire::guard, GuardCodec{}));

// The quoted names are the file format and are separate from the C++ members: schemaVersion maps
// to schema_version. Renaming a member leaves saved files readable; renaming a string does not.
constexpr auto kPresetDocument = json::payload_record<PresetDocument>(
    "PresetDocument", json::Extra::Refuse, json::required("schemaVersion", &PresetDocument::schema_version),
    json::required("name", &PresetDocument::name), json::defaulted("author", &PresetDocument::author),
    json::skip_if_none("chain", &PresetDocument::chain, json::As<std::vector<std::string>>{}),
    json::required("modules", &PresetDocument::modules, map_of(kModuleWire)),
    json::required("master", &PresetDocument::master, kMasterWire));

}  // namespace

std::expected<std::string, json::Error> preset_document_to_text(const PresetDocument& document) {
    return json::write_string(json::Style::Pretty, [&](json::Writer& w) { kPresetDocument.write(w, document); });
}

std::expected<PresetDocument, json::Error> preset_document_from_text(std::string_view text) {
    return read_json_text(text, [](json::Value v) { return kPresetDocument.read(v); });
}

}  // namespace rack
