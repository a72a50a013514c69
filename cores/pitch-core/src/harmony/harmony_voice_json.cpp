// JSON of harmony voice records.

#include "pitch/harmony/harmony_voice_json.hpp"

#include <cmath>

#include "harmony/scale_json.hpp"
#include "json/json.hpp"
#include "notes/note_json_kinds.hpp"

namespace pitch {

namespace {

// Pairs the scale reader and writer in one codec, which the diatonic and contrary modes share, so
// both store a scale alike.
constexpr auto kScale = json::codec(harmony::read_scale, harmony::write_scale);

// One table serves both read_chord_region and write_chord_region, so a key changed here changes
// the stored form in both directions at once.
constexpr auto kChordRegion = json::record<ChordRegion>(
    "ChordRegion", json::Extra::Refuse,
    json::required("span", &ChordRegion::span, kFrameRangeJson),
    json::required("chord", &ChordRegion::chord, json::codec(harmony::read_chord_symbol, harmony::write_chord_symbol)));

// The pitch is read through read_midi_note, which the contrary pivot uses too, so both accept the
// same set of note values.
constexpr auto kMidiGuideNote = json::record<MidiGuideNote>(
    "MidiGuideNote", json::Extra::Refuse,
    json::required("span", &MidiGuideNote::span, kFrameRangeJson),
    json::required("pitch", &MidiGuideNote::pitch, json::checked(json::read_midi_note)));

// Has to stand before kVoiceSettings, which nests it under "mix". Its members are declared
// defaulted, unlike the required ones of the chord region and guide note records.
constexpr auto kStemMix = json::record<StemMix>(
    "StemMix", json::Extra::Refuse,
    json::defaulted("gain", &StemMix::gain),
    json::defaulted("pan", &StemMix::pan),
    json::defaulted("mute", &StemMix::mute),
    json::defaulted("solo", &StemMix::solo));

// The members are all declared defaulted, yet kVoiceSpec still requires the settings object
// itself. A field of VoiceSettings that has no line here is neither written nor read.
constexpr auto kVoiceSettings = json::record<VoiceSettings>(
    "VoiceSettings", json::Extra::Refuse,
    json::defaulted("fine_cents", &VoiceSettings::fine_cents),
    json::defaulted("offset_frames", &VoiceSettings::offset_frames),
    json::defaulted("pitch_jitter_cents", &VoiceSettings::pitch_jitter_cents),
    json::defaulted("timing_jitter_frames", &VoiceSettings::timing_jitter_frames),
    json::defaulted("seed", &VoiceSettings::seed),
    json::defaulted("formant_semitones", &VoiceSettings::formant_semitones),
    json::defaulted("mix", &VoiceSettings::mix, kStemMix));

// The mode payloads are open records.
constexpr auto kVoiceMode = json::wrapper(
    &VoiceMode::value,
    json::external_variant<decltype(VoiceMode::value)>(
        json::alternative("fixed", json::Extra::Skip,
                          json::required("semitones", &VoiceMode::Fixed::semitones)),
        json::alternative("diatonic", json::Extra::Skip,
                          json::required("scale", &VoiceMode::Diatonic::scale, kScale),
                          json::required("degrees", &VoiceMode::Diatonic::degrees)),
        json::alternative("chord", json::Extra::Skip,
                          json::required("progression", &VoiceMode::Chord::progression, json::list(kChordRegion)),
                          json::required("preferred_semitones", &VoiceMode::Chord::preferred_semitones)),
        json::alternative("midi", json::Extra::Skip,
                          json::required("notes", &VoiceMode::Midi::notes, json::list(kMidiGuideNote))),
        json::alternative("contrary", json::Extra::Skip,
                          json::required("scale", &VoiceMode::Contrary::scale, kScale),
                          json::required("pivot", &VoiceMode::Contrary::pivot, json::checked(json::read_midi_note))),
        json::unit("double-track")));

// Outermost record, built from kVoiceMode and kVoiceSettings above. The id goes through
// read_nonzero_u64 on reading, and no member is defaulted, so a spec has to state its mode and its
// settings explicitly.
constexpr auto kVoiceSpec = json::record<VoiceSpec>(
    "VoiceSpec", json::Extra::Refuse,
    json::required("id", &VoiceSpec::id, json::checked(json::read_nonzero_u64)),
    json::required("asset", &VoiceSpec::asset),
    json::required("mode", &VoiceSpec::mode, kVoiceMode),
    json::required("settings", &VoiceSpec::settings, kVoiceSettings));

}  // namespace

void write_chord_region(json::Writer& w, const ChordRegion& region) { kChordRegion.write(w, region); }

std::expected<ChordRegion, json::Error> read_chord_region(json::Value value) { return kChordRegion.read(value); }

void write_midi_guide_note(json::Writer& w, const MidiGuideNote& note) { kMidiGuideNote.write(w, note); }

std::expected<MidiGuideNote, json::Error> read_midi_guide_note(json::Value value) {
    return kMidiGuideNote.read(value);
}

void write_stem_mix(json::Writer& w, const StemMix& mix) { kStemMix.write(w, mix); }

std::expected<StemMix, json::Error> read_stem_mix(json::Value value) { return kStemMix.read(value); }

void write_voice_settings(json::Writer& w, const VoiceSettings& s) { kVoiceSettings.write(w, s); }

std::expected<VoiceSettings, json::Error> read_voice_settings(json::Value value) {
    return kVoiceSettings.read(value);
}

void write_voice_mode(json::Writer& w, const VoiceMode& mode) { kVoiceMode.write(w, mode); }

std::expected<VoiceMode, json::Error> read_voice_mode(json::Value value) { return kVoiceMode.read(value); }

void write_voice_spec(json::Writer& w, const VoiceSpec& spec) { kVoiceSpec.write(w, spec); }

std::expected<VoiceSpec, json::Error> read_voice_spec(json::Value value) { return kVoiceSpec.read(value); }

// Writes the number unchecked; the rule that it must be positive and finite is enforced on the way
// back in, by read_reference_pitch.
void write_reference_pitch(json::Writer& w, double a4_hz) { w.value(a4_hz); }

std::expected<double, json::Error> read_reference_pitch(json::Value value) {
    // Built once because null and an out-of-range number are refused with the same text.
    const json::Error refused{json::Error::Custom{"A4 needs a positive finite frequency"}};
    // A non-finite pitch is written as null.
    if (value.is_null()) return std::unexpected(refused);
    // Null has been dealt with by now, so a failure here, for example on a string in place of a
    // number, keeps the JSON reader's own error.
    auto hz = json::read_as<double>(value);
    if (!hz) return std::unexpected(std::move(hz.error()));
    // Both halves are needed: the sign test alone would let positive infinity through, and
    // isfinite alone would let 0 and -440 through.
    if (!(std::isfinite(*hz) && *hz > 0.0)) return std::unexpected(refused);
    return *hz;
}

}  // namespace pitch
