#pragma once
// JSON of correction records.
//
// Writers put keys in kCorrectionFields order (parameters) or declaration
// order into whatever form the writer has; a non-finite float goes out as
// null. Readers take an object or the positional array of the values in key
// order, and check kinds only: ranges, note ids and curve placement are left
// to validate_correction_params and validate_correction_layers.
// CorrectionParams, ParameterPatch, NoteEdit and SelectionEdit refuse an
// unknown key; DrawnPoint skips it. [any-thread]

#include <expected>

#include "json/document.hpp"
#include "json/error.hpp"
#include "json/writer.hpp"
#include "pitch/correction/correction.hpp"

namespace pitch {

// All eighteen keys; an absent key reads as its default, null fails.
void write_correction_params(json::Writer& w, const CorrectionParams& params);
[[nodiscard]] std::expected<CorrectionParams, json::Error> read_correction_params(json::Value v);

// Only the set fields ({} when none); an absent key or null reads as unset.
void write_parameter_patch(json::Writer& w, const ParameterPatch& patch);
[[nodiscard]] std::expected<ParameterPatch, json::Error> read_parameter_patch(json::Value v);

// "keep", "bypass" or {"tune": Hz}; {"keep": null} reads as "keep"; the
// frequency must be finite and positive ("pitch must be finite and positive").
void write_target(json::Writer& w, const Target& target);
[[nodiscard]] std::expected<Target, json::Error> read_target(json::Value v);

// Position u64 and offset f32, both required.
void write_drawn_point(json::Writer& w, const DrawnPoint& point);
[[nodiscard]] std::expected<DrawnPoint, json::Error> read_drawn_point(json::Value v);

// All six fields, the target null when none. Only the id (nonzero) is required.
void write_note_edit(json::Writer& w, const NoteEdit& edit);
[[nodiscard]] std::expected<NoteEdit, json::Error> read_note_edit(json::Value v);

// Range [start, end] and parameter patch, both required; a reversed range
// fails ("sample span is reversed"), an empty one reads.
void write_selection_edit(json::Writer& w, const SelectionEdit& edit);
[[nodiscard]] std::expected<SelectionEdit, json::Error> read_selection_edit(json::Value v);

// Written only, for content keys.
void write_correction_layers(json::Writer& w, const CorrectionLayers& layers);

}  // namespace pitch
