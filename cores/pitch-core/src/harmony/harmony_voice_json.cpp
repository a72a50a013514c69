// JSON of harmony voice records.
//
// Sections: names; guides; settings; mode; spec; reference pitch.

#include "pitch/harmony/harmony_voice_json.hpp"

#include <array>
#include <cmath>

#include "harmony/scale_json.hpp"
#include "json/json.hpp"

namespace pitch {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// ---- names ---------------------------------------------------------------------------

constexpr std::array<json::VariantName, 6> kModes = {{
    {"fixed", true}, {"diatonic", true}, {"chord", true}, {"midi", true}, {"contrary", true}, {"double-track"},
}};

// ---- guides --------------------------------------------------------------------------------

constexpr std::string_view kRegionKeys[] = {"span", "chord"};
constexpr json::RecordShape kRegionShape{"ChordRegion", kRegionKeys};

constexpr std::string_view kGuideKeys[] = {"span", "pitch"};
constexpr json::RecordShape kGuideShape{"MidiGuideNote", kGuideKeys};

std::expected<FrameRange, json::Error> read_span(json::Value v) {
    auto span = json::read_sample_span(v);
    if (!span) return std::unexpected(std::move(span.error()));
    return FrameRange{span->start, span->end};
}

// ---- settings ------------------------------------------------------------------------------

constexpr std::string_view kMixKeys[] = {"gain", "pan", "mute", "solo"};
constexpr json::RecordShape kMixShape{"StemMix", kMixKeys};

constexpr std::string_view kSettingsKeys[] = {"fine_cents",   "offset_frames",     "pitch_jitter_cents",
                                              "timing_jitter_frames", "seed", "formant_semitones", "mix"};
constexpr json::RecordShape kSettingsShape{"VoiceSettings", kSettingsKeys};

// ---- mode -------------------------------------------------------------------------------

constexpr std::string_view kFixedKeys[] = {"semitones"};
constexpr std::string_view kDiatonicKeys[] = {"scale", "degrees"};
constexpr std::string_view kChordModeKeys[] = {"progression", "preferred_semitones"};
constexpr std::string_view kMidiKeys[] = {"notes"};
constexpr std::string_view kContraryKeys[] = {"scale", "pivot"};
constexpr json::RecordShape kFixedShape{"fixed", kFixedKeys, json::Extra::Skip, json::Form::ObjectOnly};
constexpr json::RecordShape kDiatonicShape{"diatonic", kDiatonicKeys, json::Extra::Skip, json::Form::ObjectOnly};
constexpr json::RecordShape kChordModeShape{"chord", kChordModeKeys, json::Extra::Skip, json::Form::ObjectOnly};
constexpr json::RecordShape kMidiShape{"midi", kMidiKeys, json::Extra::Skip, json::Form::ObjectOnly};
constexpr json::RecordShape kContraryShape{"contrary", kContraryKeys, json::Extra::Skip, json::Form::ObjectOnly};

template <class T>
std::expected<VoiceMode, json::Error> finish_mode(json::RecordReader& r, T payload) {
    return r.finish_with(VoiceMode{std::move(payload)});
}

// ---- spec ----------------------------------------------------------------------------------

constexpr std::string_view kSpecKeys[] = {"id", "asset", "mode", "settings"};
constexpr json::RecordShape kSpecShape{"VoiceSpec", kSpecKeys};

}  // namespace

void write_chord_region(json::Writer& w, const ChordRegion& region) {
    w.begin_object();
    w.key(kRegionKeys[0]);
    w.sample_span(region.span.start, region.span.end);
    w.key(kRegionKeys[1]);
    harmony::write_chord_symbol(w, region.chord);
    w.end_object();
}

std::expected<ChordRegion, json::Error> read_chord_region(json::Value value) {
    ChordRegion region;
    json::RecordReader r(value, kRegionShape);
    r.required(kRegionKeys[0], region.span, read_span);
    r.required(kRegionKeys[1], region.chord, harmony::read_chord_symbol);
    return r.finish_with(region);
}

void write_midi_guide_note(json::Writer& w, const MidiGuideNote& note) {
    w.begin_object();
    w.key(kGuideKeys[0]);
    w.sample_span(note.span.start, note.span.end);
    w.member(kGuideKeys[1], note.pitch);
    w.end_object();
}

std::expected<MidiGuideNote, json::Error> read_midi_guide_note(json::Value value) {
    MidiGuideNote note;
    json::RecordReader r(value, kGuideShape);
    r.required(kGuideKeys[0], note.span, read_span);
    r.required(kGuideKeys[1], note.pitch, json::read_midi_note);
    return r.finish_with(note);
}

void write_stem_mix(json::Writer& w, const StemMix& mix) {
    w.begin_object();
    w.member(kMixKeys[0], mix.gain);
    w.member(kMixKeys[1], mix.pan);
    w.member(kMixKeys[2], mix.mute);
    w.member(kMixKeys[3], mix.solo);
    w.end_object();
}

std::expected<StemMix, json::Error> read_stem_mix(json::Value value) {
    const StemMix defaults;
    StemMix mix;
    json::RecordReader r(value, kMixShape);
    r.defaulted(kMixKeys[0], mix.gain, defaults.gain);
    r.defaulted(kMixKeys[1], mix.pan, defaults.pan);
    r.defaulted(kMixKeys[2], mix.mute, defaults.mute);
    r.defaulted(kMixKeys[3], mix.solo, defaults.solo);
    return r.finish_with(mix);
}

void write_voice_settings(json::Writer& w, const VoiceSettings& s) {
    w.begin_object();
    w.member(kSettingsKeys[0], s.fine_cents);
    w.member(kSettingsKeys[1], s.offset_frames);
    w.member(kSettingsKeys[2], s.pitch_jitter_cents);
    w.member(kSettingsKeys[3], s.timing_jitter_frames);
    w.member(kSettingsKeys[4], s.seed);
    w.member(kSettingsKeys[5], s.formant_semitones);
    w.key(kSettingsKeys[6]);
    write_stem_mix(w, s.mix);
    w.end_object();
}

std::expected<VoiceSettings, json::Error> read_voice_settings(json::Value value) {
    const VoiceSettings defaults;
    VoiceSettings s;
    json::RecordReader r(value, kSettingsShape);
    r.defaulted(kSettingsKeys[0], s.fine_cents, defaults.fine_cents);
    r.defaulted(kSettingsKeys[1], s.offset_frames, defaults.offset_frames);
    r.defaulted(kSettingsKeys[2], s.pitch_jitter_cents, defaults.pitch_jitter_cents);
    r.defaulted(kSettingsKeys[3], s.timing_jitter_frames, defaults.timing_jitter_frames);
    r.defaulted(kSettingsKeys[4], s.seed, defaults.seed);
    r.defaulted(kSettingsKeys[5], s.formant_semitones, defaults.formant_semitones);
    r.defaulted(kSettingsKeys[6], s.mix, defaults.mix, read_stem_mix);
    return r.finish_with(s);
}

void write_voice_mode(json::Writer& w, const VoiceMode& mode) {
    if (std::holds_alternative<VoiceMode::DoubleTrack>(mode.value)) {
        w.value(kModes[5].name);
        return;
    }
    w.begin_object();
    w.key(kModes[mode.value.index()].name);
    w.begin_object();
    std::visit(Overloaded{
                   [&](const VoiceMode::Fixed& m) { w.member(kFixedKeys[0], m.semitones); },
                   [&](const VoiceMode::Diatonic& m) {
                       w.key(kDiatonicKeys[0]);
                       harmony::write_scale(w, m.scale);
                       w.member(kDiatonicKeys[1], m.degrees);
                   },
                   [&](const VoiceMode::Chord& m) {
                       w.key(kChordModeKeys[0]);
                       w.begin_array();
                       for (const ChordRegion& region : m.progression) write_chord_region(w, region);
                       w.end_array();
                       w.member(kChordModeKeys[1], m.preferred_semitones);
                   },
                   [&](const VoiceMode::Midi& m) {
                       w.key(kMidiKeys[0]);
                       w.begin_array();
                       for (const MidiGuideNote& note : m.notes) write_midi_guide_note(w, note);
                       w.end_array();
                   },
                   [&](const VoiceMode::Contrary& m) {
                       w.key(kContraryKeys[0]);
                       harmony::write_scale(w, m.scale);
                       w.member(kContraryKeys[1], m.pivot);
                   },
                   [](const VoiceMode::DoubleTrack&) {},
               },
               mode.value);
    w.end_object();
    w.end_object();
}

std::expected<VoiceMode, json::Error> read_voice_mode(json::Value value) {
    auto tagged = json::read_external_tag(value, kModes);
    if (!tagged) return std::unexpected(std::move(tagged.error()));
    switch (tagged->index) {
    case 0: {
        VoiceMode::Fixed m{};
        json::RecordReader r(*tagged->payload, kFixedShape);
        r.required(kFixedKeys[0], m.semitones);
        return finish_mode(r, m);
    }
    case 1: {
        VoiceMode::Diatonic m{};
        json::RecordReader r(*tagged->payload, kDiatonicShape);
        r.required(kDiatonicKeys[0], m.scale, harmony::read_scale);
        r.required(kDiatonicKeys[1], m.degrees);
        return finish_mode(r, m);
    }
    case 2: {
        VoiceMode::Chord m{};
        json::RecordReader r(*tagged->payload, kChordModeShape);
        r.required(kChordModeKeys[0], m.progression, json::list_of(read_chord_region));
        r.required(kChordModeKeys[1], m.preferred_semitones);
        return finish_mode(r, std::move(m));
    }
    case 3: {
        VoiceMode::Midi m;
        json::RecordReader r(*tagged->payload, kMidiShape);
        r.required(kMidiKeys[0], m.notes, json::list_of(read_midi_guide_note));
        return finish_mode(r, std::move(m));
    }
    case 4: {
        VoiceMode::Contrary m{};
        json::RecordReader r(*tagged->payload, kContraryShape);
        r.required(kContraryKeys[0], m.scale, harmony::read_scale);
        r.required(kContraryKeys[1], m.pivot, json::read_midi_note);
        return finish_mode(r, m);
    }
    default: return VoiceMode{VoiceMode::DoubleTrack{}};
    }
}

void write_voice_spec(json::Writer& w, const VoiceSpec& spec) {
    w.begin_object();
    w.member(kSpecKeys[0], spec.id);
    w.member(kSpecKeys[1], spec.asset);
    w.key(kSpecKeys[2]);
    write_voice_mode(w, spec.mode);
    w.key(kSpecKeys[3]);
    write_voice_settings(w, spec.settings);
    w.end_object();
}

std::expected<VoiceSpec, json::Error> read_voice_spec(json::Value value) {
    VoiceSpec spec;
    json::RecordReader r(value, kSpecShape);
    r.required(kSpecKeys[0], spec.id, json::read_nonzero_u64);
    r.required(kSpecKeys[1], spec.asset);
    r.required(kSpecKeys[2], spec.mode, read_voice_mode);
    r.required(kSpecKeys[3], spec.settings, read_voice_settings);
    return r.finish_with(spec);
}

// ---- reference pitch --------------------------------------------------------------------

void write_reference_pitch(json::Writer& w, double a4_hz) { w.value(a4_hz); }

std::expected<double, json::Error> read_reference_pitch(json::Value value) {
    const json::Error refused{json::Error::Custom{"A4 needs a positive finite frequency"}};
    // A non-finite pitch is written as null.
    if (value.is_null()) return std::unexpected(refused);
    auto hz = json::read_as<double>(value);
    if (!hz) return std::unexpected(std::move(hz.error()));
    if (!(std::isfinite(*hz) && *hz > 0.0)) return std::unexpected(refused);
    return *hz;
}

}  // namespace pitch
