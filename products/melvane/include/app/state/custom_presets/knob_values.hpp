#pragma once
// The eight global knobs as values: read from the correction, compared with a
// preset within per-knob tolerances, and turned back into correction
// parameters when a preset is applied.

#include <array>

#include "app/state/custom_presets/builtin_preset.hpp"
#include "app/state/custom_presets/custom_presets.hpp"
#include "engine/model/project.hpp"
#include "pitch/correction/correction.hpp"

namespace app {

// Per knob, in KnobValues order: two sets match while every difference is below these.
inline constexpr std::array<float, 8> kKnobMatchTolerances = {0.015f, 1.5f, 0.015f, 0.6f, 0.02f, 0.015f, 0.015f, 0.08f};

// The eight knob values of a built-in preset.
KnobValues builtin_preset_knobs(BuiltinPreset preset);

// The knobs of the global correction, each limited to its range; the formant
// shift is the global one in semitones (not a number reads as 0).
KnobValues knobs_from_correction(const pitch::CorrectionParams& correction, float formant_semitones);

// The knobs of a project: its global correction and its resolved global formant shift.
KnobValues project_knobs(const engine::Project& project);

// Every absolute difference below its tolerance; a value that is not a number matches nothing.
bool knobs_match(const KnobValues& a, const KnobValues& b);

// `current` with the seven correction knobs of `knobs` (limited to their
// ranges) and the transition time they imply: 0 while the center is below
// 0.01, else 0.55 x retune within 2..24 ms. The formant is not part of it.
pitch::CorrectionParams apply_knobs_to_correction(const KnobValues& knobs, const pitch::CorrectionParams& current);

}  // namespace app
