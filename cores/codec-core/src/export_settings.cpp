#include "codec/export_settings.hpp"

#include <array>
#include <string>

#include "json/enum_tags.hpp"
#include "json/record_reader.hpp"

namespace codec {

namespace {

constexpr std::uint32_t kLowestRate = 8000;
constexpr std::uint32_t kHighestRate = 192000;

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

constexpr std::string_view kRenderKeys[] = {"sampleRate", "quality", "engine"};
constexpr json::RecordShape kRenderShape{"RenderSettings", kRenderKeys};
constexpr std::string_view kExportKeys[] = {"sampleRate", "format", "dither"};
constexpr json::RecordShape kExportShape{"ExportSettings", kExportKeys};

constexpr std::string_view kFormatNames[] = {"audio", "midi"};
constexpr std::string_view kAudioFormatKeys[] = {"format", "encoding"};
constexpr std::string_view kMidiFormatKeys[] = {"format"};
constexpr json::RecordShape kAudioFormatShape{"ExportFormat", kAudioFormatKeys, json::Extra::Refuse,
                                              json::Form::ObjectOnly};
constexpr json::RecordShape kMidiFormatShape{"ExportFormat", kMidiFormatKeys, json::Extra::Skip,
                                             json::Form::ObjectOnly};

constexpr json::VariantName kDitherVariants[] = {{"none", false}, {"tpdf", true}};
constexpr std::string_view kTpdfKeys[] = {"seed"};
constexpr json::RecordShape kTpdfShape{"Tpdf", kTpdfKeys, json::Extra::Refuse, json::Form::ObjectOnly};

}  // namespace

RenderSettings new_render_settings(std::uint32_t sample_rate) {
    return {sample_rate, RenderQuality::Final, RenderEngine::Natural};
}

ExportSettings new_export_settings(std::uint32_t sample_rate) {
    return {sample_rate, ExportFormat::audio(AudioEncoding::WavFloat), NoDither{}};
}

std::string_view text(SettingsError error) {
    switch (error) {
    case SettingsError::SampleRate: return "project sample rate must be between 8000 and 192000 Hz";
    case SettingsError::DitherNeedsIntegerPcm: return "dither applies to integer PCM exports";
    }
    return {};
}

std::string message(SettingsError error) { return "invalid project: " + std::string(text(error)); }

std::expected<void, SettingsError> validate_project_sample_rate(std::uint32_t sample_rate) {
    if (sample_rate < kLowestRate || sample_rate > kHighestRate) return std::unexpected(SettingsError::SampleRate);
    return {};
}

std::expected<void, SettingsError> validate_export_settings(const ExportSettings& settings) {
    if (auto rate = validate_project_sample_rate(settings.sample_rate); !rate) return rate;
    if (std::holds_alternative<TpdfDither>(settings.dither)) {
        const auto encoding = settings.format.audio_encoding();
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

void write_export_format(json::Writer& w, ExportFormat format) {
    w.begin_object();
    if (const auto encoding = format.audio_encoding()) {
        w.member("format", "audio");
        w.key("encoding");
        write_audio_encoding(w, *encoding);
    } else {
        w.member("format", "midi");
    }
    w.end_object();
}

void write_dither(json::Writer& w, const Dither& dither) {
    if (const auto* tpdf = std::get_if<TpdfDither>(&dither)) {
        w.begin_object();
        w.key("tpdf");
        w.begin_object();
        w.member("seed", tpdf->seed);
        w.end_object();
        w.end_object();
    } else {
        w.value("none");
    }
}

void write_render_settings(json::Writer& w, const RenderSettings& settings) {
    w.begin_object();
    w.member("sampleRate", settings.sample_rate);
    w.key("quality");
    write_render_quality(w, settings.quality);
    w.key("engine");
    write_render_engine(w, settings.engine);
    w.end_object();
}

void write_export_settings(json::Writer& w, const ExportSettings& settings) {
    w.begin_object();
    w.member("sampleRate", settings.sample_rate);
    w.key("format");
    write_export_format(w, settings.format);
    w.key("dither");
    write_dither(w, settings.dither);
    w.end_object();
}

std::expected<RenderQuality, json::Error> read_render_quality(json::Value v) {
    return json::read_enum(v, kQualityNames);
}

std::expected<RenderEngine, json::Error> read_render_engine(json::Value v) { return json::read_enum(v, kEngineNames); }

std::expected<AudioEncoding, json::Error> read_audio_encoding(json::Value v) {
    return json::read_enum(v, kEncodingNames);
}

std::expected<ExportFormat, json::Error> read_export_format(json::Value v) {
    auto tag = json::read_internal_tag(v, "format", kFormatNames);
    if (!tag) return std::unexpected(std::move(tag.error()));
    const bool audio = *tag == 0;
    json::RecordReader r(v, audio ? kAudioFormatShape : kMidiFormatShape);
    ExportFormat format = ExportFormat::midi();
    if (audio) {
        AudioEncoding encoding = AudioEncoding::Wav16;
        r.required("encoding", encoding, read_audio_encoding);
        format = ExportFormat::audio(encoding);
    }
    return r.finish_with(format);
}

std::expected<Dither, json::Error> read_dither(json::Value v) {
    auto tagged = json::read_external_tag(v, kDitherVariants);
    if (!tagged) return std::unexpected(std::move(tagged.error()));
    if (tagged->index == 0) return NoDither{};
    TpdfDither tpdf;
    json::RecordReader r(*tagged->payload, kTpdfShape);
    r.required("seed", tpdf.seed);
    return r.finish_with(tpdf);
}

std::expected<RenderSettings, json::Error> read_render_settings(json::Value v) {
    RenderSettings settings;
    json::RecordReader r(v, kRenderShape);
    r.required("sampleRate", settings.sample_rate);
    r.required("quality", settings.quality, read_render_quality);
    r.required("engine", settings.engine, read_render_engine);
    return r.finish_with(settings);
}

std::expected<ExportSettings, json::Error> read_export_settings(json::Value v) {
    ExportSettings settings;
    json::RecordReader r(v, kExportShape);
    r.required("sampleRate", settings.sample_rate);
    r.required("format", settings.format, read_export_format);
    r.required("dither", settings.dither, read_dither);
    return r.finish_with(settings);
}

}  // namespace codec
