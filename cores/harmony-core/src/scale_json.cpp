/*
 * Translates scales, chord symbols, target rules and target regions between C++ values and JSON.
 * Most of the work sits in constant codec tables that pair a stored key with a member, so one
 * description drives both reading and writing. The tables nest: a region holds rules, and rules
 * hold a scale. Enumerations are written through their text functions and read back through name
 * tables built from those same functions, which keeps the two directions in step. Readers hand
 * failures back as json::Error values.
 */
#include "harmony/scale_json.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "json/record.hpp"

namespace harmony {

namespace {

// These counts come from the last enumerator plus one. An enumerator added after Custom, Thirteen
// or Bypass must take its place here, or the reading tables would leave its name out.
constexpr std::size_t kKindCount = static_cast<std::size_t>(ScaleKind::Tag::Custom) + 1;
constexpr std::size_t kQualityCount = static_cast<std::size_t>(ChordQuality::Thirteen) + 1;
constexpr std::size_t kRuleCount = static_cast<std::size_t>(NoteRule::Bypass) + 1;

// The name table of an enumeration numbered 0..N-1, from its text function.
template <class E, std::size_t N, class NameOf>
std::array<json::EnumName<E>, N> enum_table(NameOf name_of) {
    std::array<json::EnumName<E>, N> out;
    for (std::size_t i = 0; i < N; ++i) out[i] = {name_of(static_cast<E>(i)), static_cast<E>(i)};
    return out;
}

const auto& pitch_class_names() {
    // Built on the first call and kept for the life of the program, so returning a reference is
    // valid.
    static const auto names = enum_table<Note, 12>(note_name);
    return names;
}

const auto& chord_quality_names() {
    static const auto names = enum_table<ChordQuality, kQualityCount>(chord_quality_name);
    return names;
}

const auto& note_rule_names() {
    static const auto names = enum_table<NoteRule, kRuleCount>(note_rule_text);
    return names;
}

// Entries follow the order of the Tag values, which lets read_scale_kind cast a matched index
// straight back to a Tag.
const std::array<json::VariantName, kKindCount>& scale_kind_variants() {
    static const auto variants = [] {
        std::array<json::VariantName, kKindCount> out;
        for (std::size_t i = 0; i < kKindCount; ++i) {
            const auto tag = static_cast<ScaleKind::Tag>(i);
            // The flag marks Custom as the one variant that carries data; a bare "custom" is
            // refused, while "major" stands alone.
            out[i] = {scale_kind_text(tag), tag == ScaleKind::Tag::Custom};
        }
        return out;
    }();
    return variants;
}

json::Error custom_error(std::string text) { return json::Error{json::Error::Custom{std::move(text)}}; }

// Refuses in two stages: 300 does not fit u8 and fails in the list read, while 12 fits and is
// refused by custom_scale_kind.
std::expected<ScaleKind, json::Error> read_custom_intervals(json::Value v) {
    auto intervals = json::read_list(v, json::reader<std::uint8_t>());
    if (!intervals) return std::unexpected(std::move(intervals.error()));
    auto kind = custom_scale_kind(*intervals);
    if (!kind) return std::unexpected(custom_error(kind.error().text));
    return *kind;
}

// Chord intervals are i8 in the stored form and unsigned in the record.
std::expected<std::uint8_t, json::Error> read_chord_interval(json::Value v) {
    // Reading as i8 caps the value at 127, so 128 fails here; -3 passes this read and is caught by
    // the sign check below.
    auto interval = json::read_integer<std::int8_t>(v);
    if (!interval) return std::unexpected(std::move(interval.error()));
    if (*interval < 0) {
        return std::unexpected(json::Error{json::Error::InvalidValue{json::describe(v), "an interval in 0..=127"}});
    }
    return static_cast<std::uint8_t>(*interval);
}

constexpr auto kMidiRange = json::fixed_list<2>(json::checked(json::read_midi_note), "a MIDI note range [low, high]");

std::expected<std::array<std::uint8_t, 2>, json::Error> read_midi_range(json::Value v) {
    auto range = kMidiRange.read(v);
    // Runs after both notes passed their own check, so [128,0] reports the bad note and not the
    // order. Equal bounds pass: [60,60] is a range of one note.
    if (range && (*range)[1] < (*range)[0]) return std::unexpected(custom_error("pitch range must be ordered"));
    return range;
}

void write_midi_range(json::Writer& w, const std::array<std::uint8_t, 2>& range) { kMidiRange.write(w, range); }

constexpr auto kPitchClass = json::codec(read_pitch_class, write_pitch_class);

// The order of the entries is part of the format, since a scale may also be read from a positional
// array such as ["G","dorian"].
constexpr auto kScale = json::record<Scale>(
    "Scale", json::Extra::Refuse,
    json::required("tonic", &Scale::tonic, kPitchClass),
    json::required("kind", &Scale::kind, json::codec(read_scale_kind, write_scale_kind)));

// Unknown keys are skipped here, unlike in the other records. A bass that is absent or null reads
// as no bass and is written as null.
constexpr auto kChordSymbol = json::record<ChordSymbol>(
    "ChordSymbol", json::Extra::Skip,
    json::required("name", &ChordSymbol::name),
    json::required("root", &ChordSymbol::root, kPitchClass),
    json::required("quality", &ChordSymbol::quality, json::codec(read_chord_quality, write_chord_quality)),
    json::required("intervals", &ChordSymbol::intervals, json::list(json::checked(read_chord_interval))),
    json::nullable("bass", &ChordSymbol::bass, kPitchClass));

// Every key defaulted as in default_target_rules().
constexpr auto kTargetRules = json::record<TargetRules>(
    "TargetRules", json::Extra::Refuse,
    json::defaulted("scale", &TargetRules::scale, kScale),
    json::defaulted("range", &TargetRules::range, json::codec(read_midi_range, write_midi_range)),
    json::defaulted("notes", &TargetRules::notes,
                    json::fixed_list<12>(json::codec(read_note_rule, write_note_rule), "12 note rules")),
    json::defaulted("max_shift_semitones", &TargetRules::max_shift_semitones));

// Start and end are not compared on reading; assign_scale_targets refuses a region whose span is
// empty or reversed.
constexpr auto kTargetRegion = json::record<TargetRegion>(
    "TargetRegion", json::Extra::Refuse,
    json::required("start", &TargetRegion::start),
    json::required("end", &TargetRegion::end),
    json::required("rules", &TargetRegion::rules, kTargetRules));

}  // namespace

void write_pitch_class(json::Writer& w, Note note) { w.value(note_name(note)); }

std::expected<Note, json::Error> read_pitch_class(json::Value v) { return json::read_enum(v, pitch_class_names()); }

void write_scale_kind(json::Writer& w, const ScaleKind& kind) {
    if (kind.tag != ScaleKind::Tag::Custom) {
        w.value(scale_kind_text(kind.tag));
        return;
    }
    w.begin_object();
    w.key(scale_kind_text(kind.tag));
    // The intervals are rebuilt from the mask, so they come out ascending and without repeats:
    // [7,0,4,0] is written back as [0,4,7].
    json::As<std::vector<std::uint8_t>>{}.write(w, scale_mask_intervals(scale_mask(kind)));
    w.end_object();
}

std::expected<ScaleKind, json::Error> read_scale_kind(json::Value v) {
    auto tagged = json::read_external_tag(v, scale_kind_variants());
    if (!tagged) return std::unexpected(std::move(tagged.error()));
    const auto tag = static_cast<ScaleKind::Tag>(tagged->index);
    // Dereferencing the payload relies on the data flag set for Custom in scale_kind_variants.
    if (tag == ScaleKind::Tag::Custom) return read_custom_intervals(*tagged->payload);
    return ScaleKind{tag, 0};
}

void write_scale(json::Writer& w, const Scale& scale) { kScale.write(w, scale); }

std::expected<Scale, json::Error> read_scale(json::Value v) { return kScale.read(v); }

void write_chord_quality(json::Writer& w, ChordQuality quality) { w.value(chord_quality_name(quality)); }

std::expected<ChordQuality, json::Error> read_chord_quality(json::Value v) {
    return json::read_enum(v, chord_quality_names());
}

void write_chord_symbol(json::Writer& w, const ChordSymbol& chord) { kChordSymbol.write(w, chord); }

std::expected<ChordSymbol, json::Error> read_chord_symbol(json::Value v) { return kChordSymbol.read(v); }

void write_note_rule(json::Writer& w, NoteRule rule) { w.value(note_rule_text(rule)); }

std::expected<NoteRule, json::Error> read_note_rule(json::Value v) { return json::read_enum(v, note_rule_names()); }

void write_target_rules(json::Writer& w, const TargetRules& rules) { kTargetRules.write(w, rules); }

// Both {} and [] give the default rules. The shift gets no range check in this table;
// target_for_pitch and assign_scale_targets apply the 0..=127 limit.
std::expected<TargetRules, json::Error> read_target_rules(json::Value v) { return kTargetRules.read(v); }

void write_target_region(json::Writer& w, const TargetRegion& region) { kTargetRegion.write(w, region); }

std::expected<TargetRegion, json::Error> read_target_region(json::Value v) { return kTargetRegion.read(v); }

}  // namespace harmony
