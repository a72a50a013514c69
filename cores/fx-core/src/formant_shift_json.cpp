/*
 * Reads and writes formant settings as JSON through one shared record description, so both
 * directions use the same keys.
 */
#include "fx/formant_shift_json.hpp"

#include "json/json.hpp"

namespace fx {

namespace {

// The strings are the JSON keys; renaming one changes the text format even if the struct stays the
// same.
constexpr auto kFormantSettings = json::record<FormantSettings>(
    "FormantSettings", json::Extra::Refuse,
    json::defaulted("shift_semitones", &FormantSettings::shift_semitones),
    json::defaulted("preserve", &FormantSettings::preserve),
    json::defaulted("pitch_envelope_shift_semitones", &FormantSettings::pitch_envelope_shift_semitones));

}  // namespace

void write_formant_settings(json::Writer& writer, const FormantSettings& settings) {
    kFormantSettings.write(writer, settings);
}

std::expected<FormantSettings, json::Error> read_formant_settings(json::Value value) {
    return kFormantSettings.read(value);
}

// Hands over read_formant_settings, so text goes through the same record as a parsed value.
std::expected<FormantSettings, json::Error> parse_formant_settings(std::string_view text) {
    return json::read_text(text, read_formant_settings);
}

}  // namespace fx
