/*
 * Loads and stores the settings as one JSON file in the data folder, and compares audio settings.
 * The payload records describe each struct once for both directions; settings_from_text and
 * settings_to_text run them, and settings_load and settings_write add the file, the schema check
 * and the error texts. Nothing is cached here, so a load reads the disk again.
 */
#include "sorvint/state/settings.hpp"

#include "json/json.hpp"
#include "rack/domain/preset/json_text.hpp"
#include "sorvint/state/data_folder.hpp"
#include "state/outside_file.hpp"

namespace sorvint {

namespace {

using rack::IoOperation;

constexpr auto kStoredAudio = json::payload_record<StoredAudio>(
    "StoredAudio", json::Extra::Refuse, json::nullable("input", &StoredAudio::input),
    json::nullable("output", &StoredAudio::output), json::required("sampleRate", &StoredAudio::sample_rate),
    json::required("bufferFrames", &StoredAudio::buffer_frames));

constexpr auto kStoredVoice = json::payload_record<StoredVoice>(
    "StoredVoice", json::Extra::Refuse, json::required("name", &StoredVoice::name),
    json::skip_if_none("bank", &StoredVoice::bank));

constexpr auto kStoredAppearance = json::payload_record<StoredAppearance>(
    "StoredAppearance", json::Extra::Refuse, json::nullable("appearance", &StoredAppearance::appearance),
    json::nullable("accent", &StoredAppearance::accent));

// A voice written either as its name alone or as a voice object; any other
// form, and a voice object that does not read, is one fixed mismatch.
struct LastPresetCodec {
    // A bare "Warm Pad" reads as a voice with that name and no bank.
    static std::expected<StoredVoice, json::Error> read(json::Value v) {
        if (v.kind() == json::Kind::String) return StoredVoice{std::string(v.text()), std::nullopt};
        if (v.kind() == json::Kind::Object) {
            if (auto voice = kStoredVoice.read(v)) return voice;
        }
        return std::unexpected(json::Error{json::Error::Custom{std::string(kLastPresetMismatch)}});
    }
    // The object form is the only one written, so a file that holds a bare name changes form at
    // its next save.
    static void write(json::Writer& w, const StoredVoice& voice) { kStoredVoice.write(w, voice); }
};

constexpr auto kStoredSettings = json::payload_record<StoredSettings>(
    "StoredSettings", json::Extra::Refuse, json::required("schemaVersion", &StoredSettings::schema_version),
    json::required("audio", &StoredSettings::audio, kStoredAudio),
    json::nullable("lastPreset", &StoredSettings::last_preset, LastPresetCodec{}),
    json::defaulted("appearance", &StoredSettings::appearance, kStoredAppearance));

}  // namespace

std::expected<std::string, json::Error> settings_to_text(const StoredSettings& settings) {
    return json::write_string(json::Style::Pretty, [&](json::Writer& w) { kStoredSettings.write(w, settings); });
}

std::expected<StoredSettings, json::Error> settings_from_text(std::string_view text) {
    return rack::read_json_text(text, [](json::Value v) { return kStoredSettings.read(v); });
}

// A first run is no failure: without a data folder or a file, the defaults come back. A file that
// is there but does not read is an error, which lets save_theme_choice leave it untouched.
std::expected<StoredSettings, PresetError> settings_load() {
    const auto folder = data_dir();
    if (!folder) return StoredSettings{};
    const auto path = *folder / kSettingsFileName;
    auto text = detail::read_stored_text(path);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return StoredSettings{};
    auto settings = settings_from_text(**text);
    if (!settings) {
        return std::unexpected(PresetError::io(IoOperation::Read, path.string(),
                                               "the file is not valid settings JSON: " + settings.error().message()));
    }
    // Comes after the full read, so a file of another version gets this error only if its shape
    // still fits the records; otherwise the JSON error above is returned.
    if (settings->schema_version != kSettingsSchemaVersion) {
        return std::unexpected(
            PresetError{PresetError::UnsupportedSettingsSchema{settings->schema_version, kSettingsSchemaVersion}});
    }
    return std::move(*settings);
}

// Replaces the whole file, so a caller that changes one part loads first and writes the rest back,
// as save_theme_choice does.
std::expected<void, PresetError> settings_write(const StoredSettings& settings) {
    const auto folder = data_dir();
    if (!folder) {
        return std::unexpected(
            PresetError::io(IoOperation::Create, data_dir_relative().string(), std::string(kNoDataFolder)));
    }
    if (auto made = ensure_folder(*folder); !made) return made;
    const auto path = *folder / kSettingsFileName;
    auto text = settings_to_text(settings);
    if (!text) return std::unexpected(PresetError::io(IoOperation::Encode, path.string(), text.error().message()));
    return write_file_atomically(path, *text);
}

float buffer_latency_ms(const StoredAudio& audio) {
    // A rate of 0 counts as 1 to avoid dividing by zero. 480 frames at a rate of 48000 give 480 *
    // 1000 / 48000 = 10 ms.
    const double rate = audio.sample_rate == 0 ? 1.0 : static_cast<double>(audio.sample_rate);
    return static_cast<float>(static_cast<double>(audio.buffer_frames) * 1000.0 / rate);
}

bool stored_audio_differs(const StoredAudio& current, const StoredAudio& stored) {
    return current.sample_rate != stored.sample_rate || current.buffer_frames != stored.buffer_frames ||
           current.input != stored.input || current.output != stored.output;
}

bool settings_differ(const StoredAudio& requested, const DeviceStatus& active) {
    // The braces fill a StoredAudio by position, so their order must follow its fields: input,
    // output, rate, frames.
    return stored_audio_differs(requested, {active.input, active.output, active.sample_rate, active.buffer_frames});
}

}  // namespace sorvint
