#pragma once
// settings.json in the data folder: the audio section and last preset, which
// the plug-in carries through unchanged, and the editor's appearance. Read
// strictly (an unknown or repeated key at any depth, a missing required key,
// a wrong type or trailing text fails), written as pretty JSON with two
// spaces and no final line break. Every function is [any-thread] and may
// block on the disk.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/error.hpp"
#include "rack/domain/preset/preset_error.hpp"

namespace sorvint {

using rack::PresetError;

inline constexpr std::uint32_t kSettingsSchemaVersion = 1;
inline constexpr std::string_view kSettingsFileName = "settings.json";
// The reader's text for a "lastPreset" that is neither null, a string nor a voice.
inline constexpr std::string_view kLastPresetMismatch = "data did not match any variant of untagged enum Written";

struct StoredAudio {
    std::optional<std::string> input;   // device names; none: none chosen
    std::optional<std::string> output;
    std::uint32_t sample_rate = 48000;  // Hz
    std::uint32_t buffer_frames = 256;

    friend bool operator==(const StoredAudio&, const StoredAudio&) = default;
};

// A running audio device as its owner reports it: what it was asked for and
// what it runs at.
struct DeviceStatus {
    std::string display_name;
    std::optional<std::string> input;   // configured device names
    std::optional<std::string> output;
    std::uint32_t sample_rate = 0;      // configured, Hz
    std::uint32_t buffer_frames = 0;
    std::uint32_t actual_sample_rate = 0;  // running, Hz
    std::uint32_t actual_buffer_frames = 0;
};

struct StoredVoice {
    std::string name;
    std::optional<std::string> bank;  // written only when present

    friend bool operator==(const StoredVoice&, const StoredVoice&) = default;
};

struct StoredAppearance {
    std::optional<std::string> appearance;  // "system", "light", "dark"
    std::optional<std::string> accent;      // "blue", "teal", "amber", "graphite"

    friend bool operator==(const StoredAppearance&, const StoredAppearance&) = default;
};

// A value-initialised record is the default one, used when there is no file.
struct StoredSettings {
    std::uint32_t schema_version = kSettingsSchemaVersion;
    StoredAudio audio;
    // Read from null, a string (a voice of that name without a bank) or a voice object.
    std::optional<StoredVoice> last_preset;
    StoredAppearance appearance;

    friend bool operator==(const StoredSettings&, const StoredSettings&) = default;
};

// The written form of a record.
[[nodiscard]] std::expected<std::string, json::Error> settings_to_text(const StoredSettings& settings);
// The record of a text by the reading rules; any schema version.
[[nodiscard]] std::expected<StoredSettings, json::Error> settings_from_text(std::string_view text);

// Reads data folder / "settings.json". No file, or no data folder: the
// default record, and nothing is created. Errors: I/O "read" (the system's
// text, "file is larger than 1 MiB", "the file is not valid UTF-8", or "the
// file is not valid settings JSON: " and the reader's message);
// UnsupportedSettingsSchema for a version other than 1.
[[nodiscard]] std::expected<StoredSettings, PresetError> settings_load();

// Writes the record to data folder / "settings.json" through
// write_file_atomically. Errors: I/O "create" (the data folder, or "no
// per-user data folder"), "encode", "save".
[[nodiscard]] std::expected<void, PresetError> settings_write(const StoredSettings& settings);

// buffer frames × 1000 / sample rate, a rate of 0 counting as 1.
float buffer_latency_ms(const StoredAudio& audio);

// Whether the rates, the frame counts or the device names differ; an absent
// name differs from every present one, the empty one included.
bool stored_audio_differs(const StoredAudio& current, const StoredAudio& stored);

// Whether the requested settings differ from the device's configured ones,
// by the rule of stored_audio_differs.
bool settings_differ(const StoredAudio& requested, const DeviceStatus& active);

}  // namespace sorvint
