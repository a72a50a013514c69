/*
 * Converts correction settings and edits to and from JSON. The two parameter records are driven by
 * kCorrectionFields at run time, while the edits are described by constexpr record descriptions
 * that nest one another, with the parameter and target functions plugged in as codecs. Reading
 * settles the shape of the data; the parameter ranges and the fit of an edit to its note are left
 * to validate_correction_layers, which has the note sequence at hand.
 */
#include "pitch/correction/correction_json.hpp"

#include <array>
#include <string_view>

#include "json/record.hpp"
#include "notes/note_json_kinds.hpp"

namespace pitch {

namespace {

// The two parameter records take their keys from kCorrectionFields.
const std::array<std::string_view, 18>& parameter_keys() {
    // Built on the first call, so nothing here depends on kCorrectionFields being initialised
    // before this unit's own globals. Being static, the array also outlives the shapes made from
    // it.
    static const std::array<std::string_view, 18> keys = [] {
        std::array<std::string_view, 18> out;
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = kCorrectionFields[i].key;
        return out;
    }();
    return keys;
}

// Differs from patch_shape in its record name alone; the keys are the same.
const json::RecordShape& params_shape() {
    static const json::RecordShape shape{"CorrectionParams", parameter_keys(), json::Extra::Refuse};
    return shape;
}

const json::RecordShape& patch_shape() {
    static const json::RecordShape shape{"ParameterPatch", parameter_keys(), json::Extra::Refuse};
    return shape;
}

// The order must follow the values of Target::Kind, because write_target indexes this table by
// kind and read_target maps the index back. The flag says whether the variant carries a payload.
constexpr json::VariantName kTargetVariants[] = {{"keep", false}, {"bypass", false}, {"tune", true}};

constexpr auto kParameterPatch = json::codec(read_parameter_patch, write_parameter_patch);

constexpr auto kDrawnPoint = json::record<DrawnPoint>(
    "DrawnPoint", json::Extra::Skip,
    json::required("position", &DrawnPoint::position),
    json::required("offset_cents", &DrawnPoint::offset_cents));

// The curve is read as a plain list. Point order and the limits set by the note's range need the
// note itself, so they are not checked here.
constexpr auto kNoteEdit = json::record<NoteEdit>(
    "NoteEdit", json::Extra::Refuse,
    json::required("id", &NoteEdit::id, kNoteIdJson),
    json::nullable("target", &NoteEdit::target, json::codec(read_target, write_target)),
    json::defaulted("parameters", &NoteEdit::parameters, kParameterPatch),
    json::defaulted("manual_cents", &NoteEdit::manual_cents),
    json::defaulted("gain_db", &NoteEdit::gain_db),
    json::defaulted("curve", &NoteEdit::curve, json::list(kDrawnPoint)));

// Unlike in a note edit, the parameters are required here, as a selection has nothing else to
// apply.
constexpr auto kSelectionEdit = json::record<SelectionEdit>(
    "SelectionEdit", json::Extra::Refuse,
    json::required("range", &SelectionEdit::range, kFrameRangeJson),
    json::required("parameters", &SelectionEdit::parameters, kParameterPatch));

// Written only, for content keys.
constexpr auto kCorrectionLayers = json::record<CorrectionLayers>(
    "CorrectionLayers", json::Extra::Refuse,
    json::required("global", &CorrectionLayers::global, json::codec(read_correction_params, write_correction_params)),
    json::required("track", &CorrectionLayers::track, kParameterPatch),
    json::required("notes", &CorrectionLayers::notes, json::list(kNoteEdit)),
    json::required("selections", &CorrectionLayers::selections, json::list(kSelectionEdit)));

}  // namespace

// Writes every field in table order, including those at their default, so equal settings give the
// same sequence of members.
void write_correction_params(json::Writer& w, const CorrectionParams& params) {
    w.begin_object();
    for (const CorrectionField& field : kCorrectionFields) w.member(field.key, params.*field.value);
    w.end_object();
}

// An absent key takes its value from a default-constructed CorrectionParams. Ranges are not
// checked here; a caller that needs them must run validate_correction_params.
std::expected<CorrectionParams, json::Error> read_correction_params(json::Value v) {
    const CorrectionParams defaults;
    CorrectionParams params;
    json::RecordReader r(v, params_shape());
    for (const CorrectionField& field : kCorrectionFields) {
        r.defaulted(field.key, params.*field.value, defaults.*field.value);
    }
    return r.finish_with(std::move(params));
}

// Writes the fields that are set and leaves out the rest. A field set to its default value is
// still written, since it overrides a lower layer while an absent one does not.
void write_parameter_patch(json::Writer& w, const ParameterPatch& patch) {
    w.begin_object();
    for (const CorrectionField& field : kCorrectionFields) w.member_if_present(field.key, patch.*field.patch);
    w.end_object();
}

// An absent key leaves the field unset instead of giving it a default, so the layer below shows
// through.
std::expected<ParameterPatch, json::Error> read_parameter_patch(json::Value v) {
    ParameterPatch patch;
    json::RecordReader r(v, patch_shape());
    for (const CorrectionField& field : kCorrectionFields) r.optional(field.key, patch.*field.patch);
    return r.finish_with(std::move(patch));
}

// Variants without data become a bare string and Tune becomes an object with one member: "keep"
// against {"tune": 440}.
void write_target(json::Writer& w, const Target& target) {
    const auto& variant = kTargetVariants[static_cast<std::size_t>(target.kind)];
    if (!variant.has_data) {
        w.value(variant.name);
        return;
    }
    w.begin_object();
    w.member(variant.name, target.frequency_hz);
    w.end_object();
}

// Indices 0 and 1 are the variants without data. What remains is index 2, tune, the one variant
// declared with a payload, so the payload is read only there.
std::expected<Target, json::Error> read_target(json::Value v) {
    auto tagged = json::read_external_tag(v, kTargetVariants);
    if (!tagged) return std::unexpected(std::move(tagged.error()));
    if (tagged->index == 0) return Target::keep();
    if (tagged->index == 1) return Target::bypass();
    auto hz = json::read_pitch_hz(*tagged->payload);
    if (!hz) return std::unexpected(std::move(hz.error()));
    return Target::tune(*hz);
}

void write_drawn_point(json::Writer& w, const DrawnPoint& point) { kDrawnPoint.write(w, point); }

std::expected<DrawnPoint, json::Error> read_drawn_point(json::Value v) { return kDrawnPoint.read(v); }

void write_note_edit(json::Writer& w, const NoteEdit& edit) { kNoteEdit.write(w, edit); }

std::expected<NoteEdit, json::Error> read_note_edit(json::Value v) { return kNoteEdit.read(v); }

void write_selection_edit(json::Writer& w, const SelectionEdit& edit) { kSelectionEdit.write(w, edit); }

std::expected<SelectionEdit, json::Error> read_selection_edit(json::Value v) { return kSelectionEdit.read(v); }

void write_correction_layers(json::Writer& w, const CorrectionLayers& layers) { kCorrectionLayers.write(w, layers); }

}  // namespace pitch
