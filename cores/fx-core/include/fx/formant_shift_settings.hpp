#pragma once
// The user-facing formant setting of a project, a note or a harmony voice.

#include <expected>

#include "fx/formant_shift_error.hpp"

namespace fx {

struct FormantSettings {
    float shift_semitones = 0.0f;                 // -12..12
    float preserve = 1.0f;                        // 0..1, share of the source envelope movement undone
    float pitch_envelope_shift_semitones = 0.0f;  // -24..24, envelope movement of a pitch change

    friend bool operator==(const FormantSettings&, const FormantSettings&) = default;
};

// shift - preserve x movement, clamped to -12..12 semitones. Error: Settings
// when a field is outside its range or NaN. [any-thread]
[[nodiscard]] std::expected<float, FormantError> resolve_formant_shift(const FormantSettings& settings);

}  // namespace fx
