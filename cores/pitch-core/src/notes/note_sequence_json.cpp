#include "pitch/notes/note_sequence_json.hpp"

#include <string_view>

#include "json/read.hpp"
#include "json/record_reader.hpp"

namespace pitch {

namespace {

constexpr std::string_view kPointKeys[] = {"position", "pitch"};
constexpr json::RecordShape kPointShape{"PitchPoint", kPointKeys, json::Extra::Skip};

constexpr std::string_view kVibratoKeys[] = {"onset", "rate_hz", "depth_cents"};
constexpr json::RecordShape kVibratoShape{"Vibrato", kVibratoKeys, json::Extra::Skip};

constexpr std::string_view kGlideKeys[] = {"from", "to"};
constexpr json::RecordShape kGlideShape{"Glide", kGlideKeys, json::Extra::Skip};

constexpr std::string_view kExpressionKeys[] = {"drift_cents", "modulation_rms_cents", "vibrato", "glide"};
constexpr json::RecordShape kExpressionShape{"NoteExpression", kExpressionKeys, json::Extra::Skip};

constexpr std::string_view kNoteKeys[] = {"id", "range", "center", "confidence", "source_curve", "expression"};
constexpr json::RecordShape kNoteShape{"Note", kNoteKeys, json::Extra::Skip};

constexpr std::string_view kSequenceKeys[] = {"rate", "source_frames", "notes", "next_id"};
constexpr json::RecordShape kSequenceShape{"NoteSequence", kSequenceKeys, json::Extra::Skip};

std::expected<NoteId, json::Error> read_note_id(json::Value v) {
    auto id = json::read_nonzero_u64(v);
    if (!id) return std::unexpected(std::move(id.error()));
    return NoteId{*id};
}

std::expected<FrameRange, json::Error> read_frame_range(json::Value v) {
    auto span = json::read_sample_span(v);
    if (!span) return std::unexpected(std::move(span.error()));
    return FrameRange{span->start, span->end};
}

}  // namespace

void write_pitch_point(json::Writer& w, const PitchPoint& point) {
    w.begin_object();
    w.member("position", point.position);
    w.member("pitch", point.pitch);
    w.end_object();
}

std::expected<PitchPoint, json::Error> read_pitch_point(json::Value v) {
    PitchPoint point;
    json::RecordReader r(v, kPointShape);
    r.required("position", point.position);
    r.optional("pitch", point.pitch);
    return r.finish_with(std::move(point));
}

void write_pitch_curve(json::Writer& w, const PitchCurve& curve) {
    w.begin_object();
    w.member("rate", curve.rate);
    w.member("frames", curve.frames);
    w.key("points");
    w.list(curve.points, write_pitch_point);
    w.end_object();
}

void write_vibrato(json::Writer& w, const Vibrato& vibrato) {
    w.begin_object();
    w.member("onset", vibrato.onset);
    w.member("rate_hz", vibrato.rate_hz);
    w.member("depth_cents", vibrato.depth_cents);
    w.end_object();
}

std::expected<Vibrato, json::Error> read_vibrato(json::Value v) {
    Vibrato vibrato;
    json::RecordReader r(v, kVibratoShape);
    r.required("onset", vibrato.onset);
    r.required("rate_hz", vibrato.rate_hz);
    r.required("depth_cents", vibrato.depth_cents);
    return r.finish_with(std::move(vibrato));
}

void write_glide(json::Writer& w, const Glide& glide) {
    w.begin_object();
    w.member("from", glide.from);
    w.member("to", glide.to);
    w.end_object();
}

std::expected<Glide, json::Error> read_glide(json::Value v) {
    Glide glide;
    json::RecordReader r(v, kGlideShape);
    r.required("from", glide.from, json::read_pitch_hz);
    r.required("to", glide.to, json::read_pitch_hz);
    return r.finish_with(std::move(glide));
}

void write_note_expression(json::Writer& w, const NoteExpression& expression) {
    w.begin_object();
    w.member("drift_cents", expression.drift_cents);
    w.member("modulation_rms_cents", expression.modulation_rms_cents);
    w.key("vibrato");
    if (expression.vibrato) {
        write_vibrato(w, *expression.vibrato);
    } else {
        w.null();
    }
    w.key("glide");
    if (expression.glide) {
        write_glide(w, *expression.glide);
    } else {
        w.null();
    }
    w.end_object();
}

std::expected<NoteExpression, json::Error> read_note_expression(json::Value v) {
    NoteExpression expression;
    json::RecordReader r(v, kExpressionShape);
    r.required("drift_cents", expression.drift_cents);
    r.required("modulation_rms_cents", expression.modulation_rms_cents);
    r.optional("vibrato", expression.vibrato, read_vibrato);
    r.optional("glide", expression.glide, read_glide);
    return r.finish_with(std::move(expression));
}

void write_note(json::Writer& w, const Note& note) {
    w.begin_object();
    w.member("id", note.id.value);
    w.key("range");
    w.sample_span(note.range.start, note.range.end);
    w.member("center", note.center);
    w.member("confidence", note.confidence);
    w.key("source_curve");
    w.list(note.source_curve, write_pitch_point);
    w.key("expression");
    write_note_expression(w, note.expression);
    w.end_object();
}

std::expected<Note, json::Error> read_note(json::Value v) {
    Note note;
    json::RecordReader r(v, kNoteShape);
    r.required("id", note.id, read_note_id);
    r.required("range", note.range, read_frame_range);
    r.required("center", note.center, json::read_pitch_hz);
    r.required("confidence", note.confidence);
    r.required("source_curve", note.source_curve, json::list_of(read_pitch_point));
    r.required("expression", note.expression, read_note_expression);
    return r.finish_with(std::move(note));
}

void write_note_sequence(json::Writer& w, const NoteSequence& sequence) {
    w.begin_object();
    w.member("rate", sequence.rate);
    w.member("source_frames", sequence.source_frames);
    w.key("notes");
    w.list(sequence.notes, write_note);
    w.member("next_id", sequence.next_id);
    w.end_object();
}

std::expected<NoteSequence, json::Error> read_note_sequence(json::Value v) {
    NoteSequence sequence;
    json::RecordReader r(v, kSequenceShape);
    r.required("rate", sequence.rate);
    r.required("source_frames", sequence.source_frames);
    r.required("notes", sequence.notes, json::list_of(read_note));
    r.required("next_id", sequence.next_id);
    return r.finish_with(std::move(sequence));
}

void write_note_segmentation(json::Writer& w, const NoteSegmentation& settings) {
    w.begin_object();
    w.member("min_note_frames", settings.min_note_frames);
    w.member("change_cents", settings.change_cents);
    w.member("reattack_db", settings.reattack_db);
    w.end_object();
}

}  // namespace pitch
