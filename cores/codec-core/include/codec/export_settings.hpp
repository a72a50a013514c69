#pragma once
// How a project renders its voice and what an export writes by default, with
// their JSON form and checks.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <variant>

#include "json/document.hpp"
#include "json/error.hpp"
#include "json/writer.hpp"

namespace codec {

enum class RenderQuality : std::uint8_t { Preview = 0, Final = 1 };
enum class RenderEngine : std::uint8_t { Natural = 0, Classic = 1 };
enum class AudioEncoding : std::uint8_t { Wav16 = 0, Wav24 = 1, WavFloat = 2, Flac16 = 3, Flac24 = 4 };

// Audio in one encoding, or a Standard MIDI File; held as one byte, 0..=4 the
// audio encoding of that value, 5 MIDI.
class ExportFormat {
public:
    static constexpr ExportFormat audio(AudioEncoding encoding) {
        return ExportFormat(static_cast<std::uint8_t>(encoding));
    }
    static constexpr ExportFormat midi() { return ExportFormat(kMidi); }

    constexpr bool is_midi() const { return code_ == kMidi; }
    // std::nullopt for MIDI.
    constexpr std::optional<AudioEncoding> audio_encoding() const {
        if (is_midi()) return std::nullopt;
        return static_cast<AudioEncoding>(code_);
    }
    constexpr std::uint8_t code() const { return code_; }

    friend constexpr bool operator==(ExportFormat, ExportFormat) = default;

private:
    static constexpr std::uint8_t kMidi = 5;
    constexpr explicit ExportFormat(std::uint8_t code) : code_(code) {}

    std::uint8_t code_;
};

struct NoDither {
    friend constexpr bool operator==(NoDither, NoDither) = default;
};
// Triangular dither of integer PCM from a seeded generator; every seed is valid.
struct TpdfDither {
    std::uint64_t seed = 0;
    friend constexpr bool operator==(TpdfDither, TpdfDither) = default;
};
using Dither = std::variant<NoDither, TpdfDither>;

struct RenderSettings {
    std::uint32_t sample_rate = 0;  // Hz, 8000..=192000
    RenderQuality quality = RenderQuality::Final;
    RenderEngine engine = RenderEngine::Natural;

    friend bool operator==(const RenderSettings&, const RenderSettings&) = default;
};

struct ExportSettings {
    std::uint32_t sample_rate = 0;  // Hz, 8000..=192000
    ExportFormat format = ExportFormat::audio(AudioEncoding::WavFloat);
    Dither dither = NoDither{};  // integer PCM only

    friend bool operator==(const ExportSettings&, const ExportSettings&) = default;
};

// The settings of a new project at `sample_rate`: final natural rendering, and
// float WAV without dither.
RenderSettings new_render_settings(std::uint32_t sample_rate);
ExportSettings new_export_settings(std::uint32_t sample_rate);

// A settings check that failed. The project's error reports it as its
// invalid-project case with text() as the detail.
enum class SettingsError : std::uint8_t { SampleRate, DitherNeedsIntegerPcm };

// "project sample rate must be between 8000 and 192000 Hz" or
// "dither applies to integer PCM exports".
std::string_view text(SettingsError error);
// "invalid project: " followed by text().
std::string message(SettingsError error);

// [any-thread] 8000..=192000 Hz, else SampleRate.
[[nodiscard]] std::expected<void, SettingsError> validate_project_sample_rate(std::uint32_t sample_rate);

// [any-thread] The rate first (SampleRate), then TPDF dither only with the
// integer encodings wav16, wav24, flac16 and flac24 (DitherNeedsIntegerPcm).
[[nodiscard]] std::expected<void, SettingsError> validate_export_settings(const ExportSettings& settings);

// JSON: {"sampleRate": 48000, "quality": "final", "engine": "natural"} and
// {"sampleRate": 44100, "format": {"format": "audio", "encoding": "flac16"},
//  "dither": "none"} (or {"tpdf": {"seed": 42}}). Readers refuse unknown keys
// and unknown names. [one thread per writer; readers any-thread]
void write_render_quality(json::Writer& w, RenderQuality quality);
void write_render_engine(json::Writer& w, RenderEngine engine);
void write_audio_encoding(json::Writer& w, AudioEncoding encoding);
void write_export_format(json::Writer& w, ExportFormat format);
void write_dither(json::Writer& w, const Dither& dither);
void write_render_settings(json::Writer& w, const RenderSettings& settings);
void write_export_settings(json::Writer& w, const ExportSettings& settings);

[[nodiscard]] std::expected<RenderQuality, json::Error> read_render_quality(json::Value v);
[[nodiscard]] std::expected<RenderEngine, json::Error> read_render_engine(json::Value v);
[[nodiscard]] std::expected<AudioEncoding, json::Error> read_audio_encoding(json::Value v);
// Tagged by its "format" key; a MIDI format ignores keys beside the tag.
[[nodiscard]] std::expected<ExportFormat, json::Error> read_export_format(json::Value v);
[[nodiscard]] std::expected<Dither, json::Error> read_dither(json::Value v);
[[nodiscard]] std::expected<RenderSettings, json::Error> read_render_settings(json::Value v);
[[nodiscard]] std::expected<ExportSettings, json::Error> read_export_settings(json::Value v);

}  // namespace codec
