#pragma once
// The eighteen correction parameters and the layers they are set in:
// project-wide set, track patch, note edits and selection edits.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pitch/notes/note_sequence.hpp"
#include "pitch/analysis/pitch_analysis_error.hpp"

namespace pitch {

// Ranges are in kCorrectionFields. The defaults are those an unset patch field
// takes, and leave the detected contour unchanged.
struct CorrectionParams {
    float center = 0.0f;
    float modulation = 1.0f;
    float drift = 0.0f;
    float shift_semitones = 0.0f;
    float fine_cents = 0.0f;
    float retune_ms = 0.0f;
    float humanize = 0.0f;
    float flex_cents = 0.0f;
    float vibrato_depth_cents = 0.0f;
    float vibrato_rate_hz = 0.0f;
    float vibrato_preserve = 1.0f;
    float vibrato_onset_ms = 0.0f;
    float transition_ms = 0.0f;
    float tilt_cents = 0.0f;
    float offset_cents = 0.0f;
    float scale = 1.0f;
    float limit_cents = 2400.0f;
    float leveling = 0.0f;

    friend bool operator==(const CorrectionParams&, const CorrectionParams&) = default;
};

// The same fields, each optional; unset fields take the base's value.
struct ParameterPatch {
    std::optional<float> center, modulation, drift, shift_semitones, fine_cents, retune_ms, humanize, flex_cents,
        vibrato_depth_cents, vibrato_rate_hz, vibrato_preserve, vibrato_onset_ms, transition_ms, tilt_cents,
        offset_cents, scale, limit_cents, leveling;

    friend bool operator==(const ParameterPatch&, const ParameterPatch&) = default;
};

// One parameter: its key, its place in both records and its closed range.
struct CorrectionField {
    std::string_view key;
    float CorrectionParams::*value;
    std::optional<float> ParameterPatch::*patch;
    float min;
    float max;
};

// The eighteen fields in table (and JSON, and check) order.
extern const std::array<CorrectionField, 18> kCorrectionFields;

// What a note is corrected towards.
struct Target {
    enum class Kind : std::uint8_t { Keep, Bypass, Tune };
    Kind kind = Kind::Keep;
    float frequency_hz = 0.0f;  // Tune only

    static constexpr Target keep() { return {Kind::Keep, 0.0f}; }
    static constexpr Target bypass() { return {Kind::Bypass, 0.0f}; }
    static constexpr Target tune(float hz) { return {Kind::Tune, hz}; }
    friend bool operator==(const Target&, const Target&) = default;
};

struct DrawnPoint {
    std::uint64_t position = 0;  // source frame, absolute
    float offset_cents = 0.0f;   // magnitude at most 4800
    friend bool operator==(const DrawnPoint&, const DrawnPoint&) = default;
};

struct NoteEdit {
    NoteId id;
    std::optional<Target> target;  // none: follow the automatic target
    ParameterPatch parameters;
    float manual_cents = 0.0f;     // magnitude at most 4800
    float gain_db = 0.0f;          // -24..=12
    std::vector<DrawnPoint> curve;  // inside the note, positions rising
    friend bool operator==(const NoteEdit&, const NoteEdit&) = default;
};

struct SelectionEdit {
    FrameRange range;
    ParameterPatch parameters;
    friend bool operator==(const SelectionEdit&, const SelectionEdit&) = default;
};

struct CorrectionLayers {
    CorrectionParams global;
    ParameterPatch track;
    std::vector<NoteEdit> notes;
    std::vector<SelectionEdit> selections;
};

struct CorrectionError {
    struct Invalid {
        std::string text;
    };
    struct Cancelled {};
    std::variant<Invalid, PitchAnalysisError, NoteAnalysisError, Cancelled> value;

    static CorrectionError invalid(std::string text) { return {Invalid{std::move(text)}}; }
    std::string message() const;
};

// Each field in table order against its range; the first failure names the field's key.
[[nodiscard]] std::expected<void, CorrectionError> validate_correction_params(const CorrectionParams& params);

// Set fields of the patch over the defaults, then validated.
[[nodiscard]] std::expected<CorrectionParams, CorrectionError> correction_params_from_patch(const ParameterPatch& patch);

// Set fields of the patch over `base`; checks nothing.
CorrectionParams apply_parameter_patch(const CorrectionParams& base, const ParameterPatch& patch);

// The layers against the notes they edit; the first failure is returned.
[[nodiscard]] std::expected<void, CorrectionError> validate_correction_layers(const CorrectionLayers& layers,
                                                                              const NoteSequence& sequence);

// Offset of a drawn curve at a source frame, in cents: held before the first
// and after the last point, linear in between, 0 for an empty curve.
double drawn_offset_at(std::span<const DrawnPoint> curve, std::uint64_t position);

}  // namespace pitch
