#include "harmony/scale_json.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "json/enum_tags.hpp"
#include "json/read.hpp"
#include "json/record_reader.hpp"

namespace harmony {

namespace {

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

const std::array<json::VariantName, kKindCount>& scale_kind_variants() {
    static const auto variants = [] {
        std::array<json::VariantName, kKindCount> out;
        for (std::size_t i = 0; i < kKindCount; ++i) {
            const auto tag = static_cast<ScaleKind::Tag>(i);
            out[i] = {scale_kind_text(tag), tag == ScaleKind::Tag::Custom};
        }
        return out;
    }();
    return variants;
}

constexpr std::string_view kScaleKeys[] = {"tonic", "kind"};
constexpr json::RecordShape kScaleShape{"Scale", kScaleKeys, json::Extra::Refuse};

constexpr std::string_view kChordKeys[] = {"name", "root", "quality", "intervals", "bass"};
constexpr json::RecordShape kChordShape{"ChordSymbol", kChordKeys, json::Extra::Skip};

constexpr std::string_view kRulesKeys[] = {"scale", "range", "notes", "max_shift_semitones"};
constexpr json::RecordShape kRulesShape{"TargetRules", kRulesKeys, json::Extra::Refuse};

constexpr std::string_view kRegionKeys[] = {"start", "end", "rules"};
constexpr json::RecordShape kRegionShape{"TargetRegion", kRegionKeys, json::Extra::Refuse};

constexpr std::string_view kRangeExpected = "a MIDI note range [low, high]";
constexpr std::string_view kRulesExpected = "12 note rules";

json::Error custom_error(std::string text) { return json::Error{json::Error::Custom{std::move(text)}}; }

std::expected<ScaleKind, json::Error> read_custom_intervals(json::Value v) {
    auto intervals = json::read_list(v, json::reader<std::uint8_t>());
    if (!intervals) return std::unexpected(std::move(intervals.error()));
    auto kind = custom_scale_kind(*intervals);
    if (!kind) return std::unexpected(custom_error(kind.error().text));
    return *kind;
}

// Chord intervals are i8 in the stored form and unsigned in the record.
std::expected<std::uint8_t, json::Error> read_chord_interval(json::Value v) {
    auto interval = json::read_integer<std::int8_t>(v);
    if (!interval) return std::unexpected(std::move(interval.error()));
    if (*interval < 0) {
        return std::unexpected(json::Error{json::Error::InvalidValue{json::describe(v), "an interval in 0..=127"}});
    }
    return static_cast<std::uint8_t>(*interval);
}

std::expected<std::array<std::uint8_t, 2>, json::Error> read_midi_range(json::Value v) {
    if (v.kind() != json::Kind::Array) return std::unexpected(json::invalid_type(v, kRangeExpected));
    if (v.size() != 2) {
        return std::unexpected(json::Error{json::Error::InvalidLength{v.size(), std::string(kRangeExpected)}});
    }
    std::array<std::uint8_t, 2> range{};
    std::size_t i = 0;
    for (const json::Value element : v.elements()) {
        auto note = json::read_midi_note(element);
        if (!note) return std::unexpected(std::move(note.error()));
        range[i++] = *note;
    }
    if (range[1] < range[0]) return std::unexpected(custom_error("pitch range must be ordered"));
    return range;
}

std::expected<std::array<NoteRule, 12>, json::Error> read_note_rules(json::Value v) {
    if (v.kind() != json::Kind::Array) return std::unexpected(json::invalid_type(v, kRulesExpected));
    if (v.size() != 12) {
        return std::unexpected(json::Error{json::Error::InvalidLength{v.size(), std::string(kRulesExpected)}});
    }
    std::array<NoteRule, 12> rules{};
    std::size_t i = 0;
    for (const json::Value element : v.elements()) {
        auto rule = read_note_rule(element);
        if (!rule) return std::unexpected(std::move(rule.error()));
        rules[i++] = *rule;
    }
    return rules;
}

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
    w.begin_array();
    for (const std::uint8_t interval : scale_mask_intervals(scale_mask(kind))) w.value(interval);
    w.end_array();
    w.end_object();
}

std::expected<ScaleKind, json::Error> read_scale_kind(json::Value v) {
    auto tagged = json::read_external_tag(v, scale_kind_variants());
    if (!tagged) return std::unexpected(std::move(tagged.error()));
    const auto tag = static_cast<ScaleKind::Tag>(tagged->index);
    if (tag == ScaleKind::Tag::Custom) return read_custom_intervals(*tagged->payload);
    return ScaleKind{tag, 0};
}

void write_scale(json::Writer& w, const Scale& scale) {
    w.begin_object();
    w.key("tonic");
    write_pitch_class(w, scale.tonic);
    w.key("kind");
    write_scale_kind(w, scale.kind);
    w.end_object();
}

std::expected<Scale, json::Error> read_scale(json::Value v) {
    Scale scale;
    json::RecordReader r(v, kScaleShape);
    r.required("tonic", scale.tonic, read_pitch_class);
    r.required("kind", scale.kind, read_scale_kind);
    return r.finish_with(scale);
}

void write_chord_quality(json::Writer& w, ChordQuality quality) { w.value(chord_quality_name(quality)); }

std::expected<ChordQuality, json::Error> read_chord_quality(json::Value v) {
    return json::read_enum(v, chord_quality_names());
}

void write_chord_symbol(json::Writer& w, const ChordSymbol& chord) {
    w.begin_object();
    w.member("name", chord.name);
    w.key("root");
    write_pitch_class(w, chord.root);
    w.key("quality");
    write_chord_quality(w, chord.quality);
    w.key("intervals");
    w.begin_array();
    for (const std::uint8_t interval : chord.intervals) w.value(interval);
    w.end_array();
    w.key("bass");
    if (chord.bass) {
        write_pitch_class(w, *chord.bass);
    } else {
        w.null();
    }
    w.end_object();
}

std::expected<ChordSymbol, json::Error> read_chord_symbol(json::Value v) {
    ChordSymbol chord;
    json::RecordReader r(v, kChordShape);
    r.required("name", chord.name);
    r.required("root", chord.root, read_pitch_class);
    r.required("quality", chord.quality, read_chord_quality);
    r.required("intervals", chord.intervals, json::list_of(read_chord_interval));
    r.optional("bass", chord.bass, read_pitch_class);
    return r.finish_with(std::move(chord));
}

void write_note_rule(json::Writer& w, NoteRule rule) { w.value(note_rule_text(rule)); }

std::expected<NoteRule, json::Error> read_note_rule(json::Value v) { return json::read_enum(v, note_rule_names()); }

void write_target_rules(json::Writer& w, const TargetRules& rules) {
    w.begin_object();
    w.key("scale");
    write_scale(w, rules.scale);
    w.key("range");
    w.begin_array();
    w.value(rules.range[0]);
    w.value(rules.range[1]);
    w.end_array();
    w.key("notes");
    w.begin_array();
    for (const NoteRule rule : rules.notes) write_note_rule(w, rule);
    w.end_array();
    w.member("max_shift_semitones", rules.max_shift_semitones);
    w.end_object();
}

std::expected<TargetRules, json::Error> read_target_rules(json::Value v) {
    const TargetRules defaults = default_target_rules();
    TargetRules rules;
    json::RecordReader r(v, kRulesShape);
    r.defaulted("scale", rules.scale, defaults.scale, read_scale);
    r.defaulted("range", rules.range, defaults.range, read_midi_range);
    r.defaulted("notes", rules.notes, defaults.notes, read_note_rules);
    r.defaulted("max_shift_semitones", rules.max_shift_semitones, defaults.max_shift_semitones);
    return r.finish_with(rules);
}

void write_target_region(json::Writer& w, const TargetRegion& region) {
    w.begin_object();
    w.member("start", region.start);
    w.member("end", region.end);
    w.key("rules");
    write_target_rules(w, region.rules);
    w.end_object();
}

std::expected<TargetRegion, json::Error> read_target_region(json::Value v) {
    TargetRegion region;
    json::RecordReader r(v, kRegionShape);
    r.required("start", region.start);
    r.required("end", region.end);
    r.required("rules", region.rules, read_target_rules);
    return r.finish_with(region);
}

}  // namespace harmony
