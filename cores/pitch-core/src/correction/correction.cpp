/*
 * Holds the table of correction parameters and the rules that settle, check and merge the layers
 * of a correction. Validation, patching and the parameter JSON all walk kCorrectionFields, so a
 * range or key is stated once. Layers are checked against a note sequence, since a note edit only
 * makes sense with the id and range of its note. Errors are returned as CorrectionError and the
 * first one found ends the check. The last function reads a drawn curve between its points and
 * relies on the point order that this validation enforces.
 */
#include "pitch/correction/correction.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace pitch {

namespace {

constexpr const char* kBadNoteEdit = "invalid, duplicate or unordered note edit";

// Inherits the call operators of the lambdas it is built from, so std::visit picks one by the type
// of the alternative held. An alternative without a matching lambda fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

std::unexpected<CorrectionError> invalid(std::string text) {
    return std::unexpected(CorrectionError::invalid(std::move(text)));
}

// Both ends are included. NaN fails both comparisons, so it counts as out of range without a
// separate test.
bool within(float value, float lo, float hi) { return value >= lo && value <= hi; }

// Checks the parts of an edit that are not parameters; those go through
// correction_params_from_patch. The frequency is tested for Tune targets alone, as Keep and Bypass
// do not use it.
bool edit_values_valid(const NoteEdit& edit, const Note& note) {
    if (!within(edit.manual_cents, -4800.0f, 4800.0f) || !within(edit.gain_db, -24.0f, 12.0f)) return false;
    if (edit.target && edit.target->kind == Target::Kind::Tune &&
        !(std::isfinite(edit.target->frequency_hz) && edit.target->frequency_hz > 0.0f)) {
        return false;
    }
    // Drawn points must lie inside the half-open note range with strictly increasing positions.
    // For a note over [100, 200), 199 is accepted and 200 refused. Equal positions would make
    // drawn_offset_at divide by zero.
    for (std::size_t i = 0; i < edit.curve.size(); ++i) {
        const DrawnPoint& p = edit.curve[i];
        if (p.position < note.range.start || p.position >= note.range.end ||
            !within(p.offset_cents, -4800.0f, 4800.0f) || (i > 0 && p.position <= edit.curve[i - 1].position)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// One name gives the key text and both member pointers, so a key cannot drift from the fields it
// stands for.
#define MELVANE_FIELD(name, lo, hi) CorrectionField{#name, &CorrectionParams::name, &ParameterPatch::name, lo, hi}
const std::array<CorrectionField, 18> kCorrectionFields = {
    MELVANE_FIELD(center, 0.0f, 1.0f),
    MELVANE_FIELD(modulation, 0.0f, 3.0f),
    MELVANE_FIELD(drift, 0.0f, 1.0f),
    MELVANE_FIELD(shift_semitones, -36.0f, 36.0f),
    MELVANE_FIELD(fine_cents, -100.0f, 100.0f),
    MELVANE_FIELD(retune_ms, 0.0f, 2000.0f),
    MELVANE_FIELD(humanize, 0.0f, 1.0f),
    MELVANE_FIELD(flex_cents, 0.0f, 150.0f),
    MELVANE_FIELD(vibrato_depth_cents, 0.0f, 300.0f),
    MELVANE_FIELD(vibrato_rate_hz, 0.0f, 20.0f),
    MELVANE_FIELD(vibrato_preserve, 0.0f, 2.0f),
    MELVANE_FIELD(vibrato_onset_ms, 0.0f, 5000.0f),
    MELVANE_FIELD(transition_ms, 0.0f, 500.0f),
    MELVANE_FIELD(tilt_cents, -1200.0f, 1200.0f),
    MELVANE_FIELD(offset_cents, -2400.0f, 2400.0f),
    MELVANE_FIELD(scale, 0.0f, 3.0f),
    MELVANE_FIELD(limit_cents, 0.0f, 4800.0f),
    MELVANE_FIELD(leveling, 0.0f, 1.0f),
};
#undef MELVANE_FIELD

std::string CorrectionError::message() const {
    return std::visit(Overloaded{
                          [](const Invalid& e) { return "invalid correction setting or edit: " + e.text; },
                          [](const PitchAnalysisError& e) { return e.message(); },
                          [](const NoteAnalysisError& e) { return e.message(); },
                          [](const Cancelled&) { return std::string("correction cancelled"); },
                      },
                      value);
}

// Reports the key of the first field out of range, in table order.
std::expected<void, CorrectionError> validate_correction_params(const CorrectionParams& params) {
    for (const CorrectionField& field : kCorrectionFields) {
        if (!within(params.*field.value, field.min, field.max)) return invalid(std::string(field.key));
    }
    return {};
}

// Lays the patch over default parameters and checks the result. Ranges are per field, so layers
// that pass on their own still pass once merged.
std::expected<CorrectionParams, CorrectionError> correction_params_from_patch(const ParameterPatch& patch) {
    const CorrectionParams params = apply_parameter_patch(CorrectionParams{}, patch);
    if (auto valid = validate_correction_params(params); !valid) return std::unexpected(valid.error());
    return params;
}

// Fields the patch leaves unset keep the base value. A field set to zero is still set and replaces
// the base.
CorrectionParams apply_parameter_patch(const CorrectionParams& base, const ParameterPatch& patch) {
    CorrectionParams result = base;
    for (const CorrectionField& field : kCorrectionFields) {
        if (const auto& set = patch.*field.patch) result.*field.value = *set;
    }
    return result;
}

std::expected<void, CorrectionError> validate_correction_layers(const CorrectionLayers& layers,
                                                                const NoteSequence& sequence) {
    if (auto valid = validate_correction_params(layers.global); !valid) return valid;
    if (auto track = correction_params_from_patch(layers.track); !track) return std::unexpected(track.error());
    if (auto notes = validate_note_sequence(sequence); !notes) {
        return std::unexpected(CorrectionError{notes.error()});
    }
    // A second edit for the same note is refused, so later code can look edits up by note id
    // without choosing between two.
    std::set<std::uint64_t> seen;
    for (const NoteEdit& edit : layers.notes) {
        if (auto params = correction_params_from_patch(edit.parameters); !params) {
            return std::unexpected(params.error());
        }
        const auto note = std::find_if(sequence.notes.begin(), sequence.notes.end(),
                                       [&](const Note& n) { return n.id == edit.id; });
        if (note == sequence.notes.end()) return invalid("unknown target note");
        if (!seen.insert(edit.id.value).second || !edit_values_valid(edit, *note)) return invalid(kBadNoteEdit);
    }
    for (const SelectionEdit& selection : layers.selections) {
        if (auto params = correction_params_from_patch(selection.parameters); !params) {
            return std::unexpected(params.error());
        }
        // Empty selections and those reaching past the source are refused; an end equal to
        // source_frames is allowed because ranges are half-open.
        if (selection.range.start == selection.range.end || selection.range.end > sequence.source_frames) {
            return invalid("selection has an invalid source range");
        }
    }
    return {};
}

// Linear between points, constant before the first and after the last, zero for an empty curve.
// With 0 cents at 100 and 50 cents at 200, position 125 gives x = 0.25 and 12.5 cents.
double drawn_offset_at(std::span<const DrawnPoint> curve, std::uint64_t position) {
    if (curve.empty()) return 0.0;
    if (position <= curve.front().position) return curve.front().offset_cents;
    if (position >= curve.back().position) return curve.back().offset_cents;
    // The early returns leave a position strictly between the first and last points, so there is a
    // point on both sides of it.
    const auto right = std::upper_bound(curve.begin(), curve.end(), position,
                                        [](std::uint64_t p, const DrawnPoint& d) { return p < d.position; });
    const DrawnPoint& r = *right;
    const DrawnPoint& l = *(right - 1);
    const double x = static_cast<double>(position - l.position) / static_cast<double>(r.position - l.position);
    return (1.0 - x) * l.offset_cents + x * r.offset_cents;
}

}  // namespace pitch
