#include "pitch/correction/correction_json.hpp"

#include <array>
#include <string_view>

#include "json/enum_tags.hpp"
#include "json/read.hpp"
#include "json/record_reader.hpp"

namespace pitch {

namespace {

const std::array<std::string_view, 18>& parameter_keys() {
    static const std::array<std::string_view, 18> keys = [] {
        std::array<std::string_view, 18> out;
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = kCorrectionFields[i].key;
        return out;
    }();
    return keys;
}

const json::RecordShape& params_shape() {
    static const json::RecordShape shape{"CorrectionParams", parameter_keys(), json::Extra::Refuse};
    return shape;
}

const json::RecordShape& patch_shape() {
    static const json::RecordShape shape{"ParameterPatch", parameter_keys(), json::Extra::Refuse};
    return shape;
}

constexpr json::VariantName kTargetVariants[] = {{"keep", false}, {"bypass", false}, {"tune", true}};

constexpr std::string_view kDrawnPointKeys[] = {"position", "offset_cents"};
constexpr json::RecordShape kDrawnPointShape{"DrawnPoint", kDrawnPointKeys, json::Extra::Skip};

constexpr std::string_view kNoteEditKeys[] = {"id", "target", "parameters", "manual_cents", "gain_db", "curve"};
constexpr json::RecordShape kNoteEditShape{"NoteEdit", kNoteEditKeys, json::Extra::Refuse};

constexpr std::string_view kSelectionKeys[] = {"range", "parameters"};
constexpr json::RecordShape kSelectionShape{"SelectionEdit", kSelectionKeys, json::Extra::Refuse};

std::expected<NoteId, json::Error> read_note_id(json::Value v) {
    auto id = json::read_nonzero_u64(v);
    if (!id) return std::unexpected(std::move(id.error()));
    return NoteId{*id};
}

}  // namespace

void write_correction_params(json::Writer& w, const CorrectionParams& params) {
    w.begin_object();
    for (const CorrectionField& field : kCorrectionFields) w.member(field.key, params.*field.value);
    w.end_object();
}

std::expected<CorrectionParams, json::Error> read_correction_params(json::Value v) {
    const CorrectionParams defaults;
    CorrectionParams params;
    json::RecordReader r(v, params_shape());
    for (const CorrectionField& field : kCorrectionFields) {
        r.defaulted(field.key, params.*field.value, defaults.*field.value);
    }
    return r.finish_with(std::move(params));
}

void write_parameter_patch(json::Writer& w, const ParameterPatch& patch) {
    w.begin_object();
    for (const CorrectionField& field : kCorrectionFields) w.member_if_present(field.key, patch.*field.patch);
    w.end_object();
}

std::expected<ParameterPatch, json::Error> read_parameter_patch(json::Value v) {
    ParameterPatch patch;
    json::RecordReader r(v, patch_shape());
    for (const CorrectionField& field : kCorrectionFields) r.optional(field.key, patch.*field.patch);
    return r.finish_with(std::move(patch));
}

void write_target(json::Writer& w, const Target& target) {
    switch (target.kind) {
        case Target::Kind::Keep:
            w.value("keep");
            return;
        case Target::Kind::Bypass:
            w.value("bypass");
            return;
        case Target::Kind::Tune:
            w.begin_object();
            w.member("tune", target.frequency_hz);
            w.end_object();
            return;
    }
}

std::expected<Target, json::Error> read_target(json::Value v) {
    auto tagged = json::read_external_tag(v, kTargetVariants);
    if (!tagged) return std::unexpected(std::move(tagged.error()));
    if (tagged->index == 0) return Target::keep();
    if (tagged->index == 1) return Target::bypass();
    auto hz = json::read_pitch_hz(*tagged->payload);
    if (!hz) return std::unexpected(std::move(hz.error()));
    return Target::tune(*hz);
}

void write_drawn_point(json::Writer& w, const DrawnPoint& point) {
    w.begin_object();
    w.member("position", point.position);
    w.member("offset_cents", point.offset_cents);
    w.end_object();
}

std::expected<DrawnPoint, json::Error> read_drawn_point(json::Value v) {
    DrawnPoint point;
    json::RecordReader r(v, kDrawnPointShape);
    r.required("position", point.position);
    r.required("offset_cents", point.offset_cents);
    return r.finish_with(std::move(point));
}

void write_note_edit(json::Writer& w, const NoteEdit& edit) {
    w.begin_object();
    w.member("id", edit.id.value);
    w.key("target");
    if (edit.target) {
        write_target(w, *edit.target);
    } else {
        w.null();
    }
    w.key("parameters");
    write_parameter_patch(w, edit.parameters);
    w.member("manual_cents", edit.manual_cents);
    w.member("gain_db", edit.gain_db);
    w.key("curve");
    w.list(edit.curve, write_drawn_point);
    w.end_object();
}

std::expected<NoteEdit, json::Error> read_note_edit(json::Value v) {
    NoteEdit edit;
    json::RecordReader r(v, kNoteEditShape);
    r.required("id", edit.id, read_note_id);
    r.optional("target", edit.target, read_target);
    r.defaulted("parameters", edit.parameters, ParameterPatch{}, read_parameter_patch);
    r.defaulted("manual_cents", edit.manual_cents, 0.0f);
    r.defaulted("gain_db", edit.gain_db, 0.0f);
    r.defaulted("curve", edit.curve, std::vector<DrawnPoint>{}, json::list_of(read_drawn_point));
    return r.finish_with(std::move(edit));
}

void write_selection_edit(json::Writer& w, const SelectionEdit& edit) {
    w.begin_object();
    w.key("range");
    w.sample_span(edit.range.start, edit.range.end);
    w.key("parameters");
    write_parameter_patch(w, edit.parameters);
    w.end_object();
}

std::expected<SelectionEdit, json::Error> read_selection_edit(json::Value v) {
    SelectionEdit edit;
    json::SampleSpan range;
    json::RecordReader r(v, kSelectionShape);
    r.required("range", range);
    r.required("parameters", edit.parameters, read_parameter_patch);
    edit.range = {range.start, range.end};
    return r.finish_with(std::move(edit));
}

void write_correction_layers(json::Writer& w, const CorrectionLayers& layers) {
    w.begin_object();
    w.key("global");
    write_correction_params(w, layers.global);
    w.key("track");
    write_parameter_patch(w, layers.track);
    w.key("notes");
    w.list(layers.notes, write_note_edit);
    w.key("selections");
    w.list(layers.selections, write_selection_edit);
    w.end_object();
}

}  // namespace pitch
