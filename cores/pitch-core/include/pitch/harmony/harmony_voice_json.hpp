#pragma once
// JSON of harmony voice records: VoiceSpec with its VoiceMode and
// VoiceSettings, StemMix, the guides ChordRegion and MidiGuideNote, and the
// reference pitch. Scales and chord symbols use the harmony codecs.
//
// Writers emit every key in table order; the same writers serve pretty and
// compact output. Readers take a node of a parsed document. Closed records
// (VoiceSpec, VoiceSettings, StemMix, ChordRegion, MidiGuideNote) refuse an
// unknown key; the mode payloads skip it. Records also read from the
// positional array of their values, except mode payloads. Reading checks
// only value kinds, MIDI notes ("MIDI note must be in 0..=127") and span
// order ("sample span is reversed"); validate_voice_spec checks the musical
// rules. [any-thread]

#include <expected>

#include "json/document.hpp"
#include "json/error.hpp"
#include "json/writer.hpp"
#include "pitch/harmony/harmony_voice.hpp"

namespace pitch {

void write_voice_spec(json::Writer& writer, const VoiceSpec& spec);
// "id" nonzero; every key required.
[[nodiscard]] std::expected<VoiceSpec, json::Error> read_voice_spec(json::Value value);

// Externally tagged: {"fixed":{"semitones":-3}}, ..., "double-track".
void write_voice_mode(json::Writer& writer, const VoiceMode& mode);
[[nodiscard]] std::expected<VoiceMode, json::Error> read_voice_mode(json::Value value);

// Every key defaulted: {} reads as VoiceSettings{}.
void write_voice_settings(json::Writer& writer, const VoiceSettings& settings);
[[nodiscard]] std::expected<VoiceSettings, json::Error> read_voice_settings(json::Value value);

void write_stem_mix(json::Writer& writer, const StemMix& mix);
[[nodiscard]] std::expected<StemMix, json::Error> read_stem_mix(json::Value value);

void write_chord_region(json::Writer& writer, const ChordRegion& region);
[[nodiscard]] std::expected<ChordRegion, json::Error> read_chord_region(json::Value value);

void write_midi_guide_note(json::Writer& writer, const MidiGuideNote& note);
[[nodiscard]] std::expected<MidiGuideNote, json::Error> read_midi_guide_note(json::Value value);

// The frequency of A4 in Hz: a number, null when not finite. Reading a
// number (or null) that is not positive and finite fails with "A4 needs a
// positive finite frequency"; another kind of value as an invalid type.
void write_reference_pitch(json::Writer& writer, double a4_hz);
[[nodiscard]] std::expected<double, json::Error> read_reference_pitch(json::Value value);

}  // namespace pitch
