#include "fx/formant_shift_json.hpp"

#include "json/json.hpp"

namespace fx {

namespace {

constexpr std::string_view kKeys[] = {"shift_semitones", "preserve", "pitch_envelope_shift_semitones"};
constexpr json::RecordShape kShape{"FormantSettings", kKeys, json::Extra::Refuse};

}  // namespace

void write_formant_settings(json::Writer& writer, const FormantSettings& settings) {
    writer.begin_object();
    writer.member(kKeys[0], settings.shift_semitones);
    writer.member(kKeys[1], settings.preserve);
    writer.member(kKeys[2], settings.pitch_envelope_shift_semitones);
    writer.end_object();
}

std::expected<FormantSettings, json::Error> read_formant_settings(json::Value value) {
    const FormantSettings defaults;
    FormantSettings settings;
    json::RecordReader reader(value, kShape);
    reader.defaulted(kKeys[0], settings.shift_semitones, defaults.shift_semitones);
    reader.defaulted(kKeys[1], settings.preserve, defaults.preserve);
    reader.defaulted(kKeys[2], settings.pitch_envelope_shift_semitones, defaults.pitch_envelope_shift_semitones);
    return reader.finish_with(settings);
}

std::expected<FormantSettings, json::Error> parse_formant_settings(std::string_view text) {
    return json::read_text(text, read_formant_settings);
}

}  // namespace fx
