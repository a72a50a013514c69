/*
 * Supplies default render and export settings, checks them, and reads and writes them as JSON.
 * Constant name tables and record descriptions serve both directions, so the spellings cannot
 * drift apart. The export format has a hand-written reader and writer, because its tag decides
 * which other keys belong to it, and the export record plugs that pair in for its format field.
 * The readers here do not call the validators, so checking ranges is a separate step after
 * reading.
 */
#include "codec/export_settings.hpp"

#include <array>
#include <span>
#include <string>

#include "json/record.hpp"

namespace codec {

namespace {

constexpr std::uint32_t kLowestRate = 8000;
constexpr std::uint32_t kHighestRate = 192000;

// The strings in these tables are the JSON spellings. Renaming one makes data already written with
// the old name unreadable.
constexpr std::array<json::EnumName<RenderQuality>, 2> kQualityNames{{
    {"preview", RenderQuality::Preview},
    {"final", RenderQuality::Final},
}};
constexpr std::array<json::EnumName<RenderEngine>, 2> kEngineNames{{
    {"natural", RenderEngine::Natural},
    {"classic", RenderEngine::Classic},
}};
constexpr std::array<json::EnumName<AudioEncoding>, 5> kEncodingNames{{
    {"wav16", AudioEncoding::Wav16},
    {"wav24", AudioEncoding::Wav24},
    {"wav-float", AudioEncoding::WavFloat},
    {"flac16", AudioEncoding::Flac16},
    {"flac24", AudioEncoding::Flac24},
}};

// ExportFormat carries its variant under its own tag key; the audio variant
// adds the encoding, the MIDI variant ignores keys beside the tag.
constexpr std::string_view kFormatNames[] = {"audio", "midi"};
// The order matters: the reader and writer below use element 0 as the tag and element 1 as the
// encoding key. In kFormatNames, likewise, index 0 means audio and index 1 means MIDI.
constexpr std::string_view kAudioFormatKeys[] = {"format", "encoding"};
constexpr json::RecordShape kAudioFormatShape{"ExportFormat", kAudioFormatKeys, json::Extra::Refuse,
                                              json::Form::ObjectOnly};
// Only the tag is a known key here, so an encoding left beside a MIDI tag counts as an extra key
// and is skipped.
constexpr json::RecordShape kMidiFormatShape{"ExportFormat", std::span(kAudioFormatKeys).first(1), json::Extra::Skip,
                                             json::Form::ObjectOnly};

constexpr auto kTpdf = json::payload_record<TpdfDither>(
    "Tpdf", json::Extra::Refuse,
    json::required("seed", &TpdfDither::seed));

// Built from kTpdf and used in turn by kExportSettings, so the three constants must stay in this
// order.
constexpr auto kDither = json::external_variant<Dither>(
    json::unit("none"),
    json::alternative("tpdf", kTpdf));

constexpr auto kRenderSettings = json::record<RenderSettings>(
    "RenderSettings", json::Extra::Refuse,
    json::required("sampleRate", &RenderSettings::sample_rate),
    json::required("quality", &RenderSettings::quality, json::enum_names(kQualityNames)),
    json::required("engine", &RenderSettings::engine, json::enum_names(kEngineNames)));

constexpr auto kExportSettings = json::record<ExportSettings>(
    "ExportSettings", json::Extra::Refuse,
    json::required("sampleRate", &ExportSettings::sample_rate),
    json::required("format", &ExportSettings::format, json::codec(read_export_format, write_export_format)),
    json::required("dither", &ExportSettings::dither, kDither));

}  // namespace

// The rate is taken as given; validate_project_sample_rate is what checks it.
RenderSettings new_render_settings(std::uint32_t sample_rate) {
    return {sample_rate, RenderQuality::Final, RenderEngine::Natural};
}

// Float WAV without dither satisfies the dither rule in validate_export_settings, so a new value
// can fail only on its sample rate.
ExportSettings new_export_settings(std::uint32_t sample_rate) {
    return {sample_rate, ExportFormat::audio(AudioEncoding::WavFloat), NoDither{}};
}

std::string_view text(SettingsError error) {
    // The rate message spells out 8000 and 192000, so it must be changed together with kLowestRate
    // and kHighestRate. The empty result below is reached only by a value outside the enumerators.
    switch (error) {
    case SettingsError::SampleRate: return "project sample rate must be between 8000 and 192000 Hz";
    case SettingsError::DitherNeedsIntegerPcm: return "dither applies to integer PCM exports";
    }
    return {};
}

std::string message(SettingsError error) { return "invalid project: " + std::string(text(error)); }

// Both ends are included: 8000 and 192000 pass, while 7999 and 192001 fail.
std::expected<void, SettingsError> validate_project_sample_rate(std::uint32_t sample_rate) {
    if (sample_rate < kLowestRate || sample_rate > kHighestRate) return std::unexpected(SettingsError::SampleRate);
    return {};
}

std::expected<void, SettingsError> validate_export_settings(const ExportSettings& settings) {
    // The rate is tested first, so settings that break both rules report SampleRate.
    if (auto rate = validate_project_sample_rate(settings.sample_rate); !rate) return rate;
    if (std::holds_alternative<TpdfDither>(settings.dither)) {
        const auto encoding = settings.format.audio_encoding();
        // A MIDI format has no encoding and float WAV is not integer PCM, so both refuse TPDF
        // dither. The 16- and 24-bit WAV and FLAC encodings accept it.
        if (!encoding || *encoding == AudioEncoding::WavFloat)
            return std::unexpected(SettingsError::DitherNeedsIntegerPcm);
    }
    return {};
}

void write_render_quality(json::Writer& w, RenderQuality quality) { w.value(json::enum_name(quality, kQualityNames)); }

void write_render_engine(json::Writer& w, RenderEngine engine) { w.value(json::enum_name(engine, kEngineNames)); }

void write_audio_encoding(json::Writer& w, AudioEncoding encoding) {
    w.value(json::enum_name(encoding, kEncodingNames));
}

// FLAC at 24 bits becomes an object with format "audio" and encoding "flac24"; MIDI becomes an
// object with format "midi" alone. The presence of an encoding is what tells the two apart.
void write_export_format(json::Writer& w, ExportFormat format) {
    const auto encoding = format.audio_encoding();
    w.begin_object();
    w.member(kAudioFormatKeys[0], kFormatNames[encoding ? 0 : 1]);
    if (encoding) {
        w.key(kAudioFormatKeys[1]);
        write_audio_encoding(w, *encoding);
    }
    w.end_object();
}

void write_dither(json::Writer& w, const Dither& dither) { kDither.write(w, dither); }

std::expected<RenderQuality, json::Error> read_render_quality(json::Value v) {
    return json::read_enum(v, kQualityNames);
}

std::expected<RenderEngine, json::Error> read_render_engine(json::Value v) { return json::read_enum(v, kEngineNames); }

std::expected<AudioEncoding, json::Error> read_audio_encoding(json::Value v) {
    return json::read_enum(v, kEncodingNames);
}

std::expected<ExportFormat, json::Error> read_export_format(json::Value v) {
    // The tag has to be read before the other keys, since it selects the shape the record is
    // checked against. The result is an index into kFormatNames.
    auto tag = json::read_internal_tag(v, kAudioFormatKeys[0], kFormatNames);
    if (!tag) return std::unexpected(std::move(tag.error()));
    const bool audio = *tag == 0;
    json::RecordReader r(v, audio ? kAudioFormatShape : kMidiFormatShape);
    ExportFormat format = ExportFormat::midi();
    if (audio) {
        // This value only gives the reader something to overwrite. The encoding key is required,
        // so Wav16 is not a default for a missing one.
        AudioEncoding encoding = AudioEncoding::Wav16;
        r.required(kAudioFormatKeys[1], encoding, read_audio_encoding);
        format = ExportFormat::audio(encoding);
    }
    return r.finish_with(format);
}

std::expected<Dither, json::Error> read_dither(json::Value v) { return kDither.read(v); }

void write_render_settings(json::Writer& w, const RenderSettings& settings) { kRenderSettings.write(w, settings); }

void write_export_settings(json::Writer& w, const ExportSettings& settings) { kExportSettings.write(w, settings); }

std::expected<RenderSettings, json::Error> read_render_settings(json::Value v) { return kRenderSettings.read(v); }

std::expected<ExportSettings, json::Error> read_export_settings(json::Value v) { return kExportSettings.read(v); }

}  // namespace codec
