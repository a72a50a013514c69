/*
 * Converts between the knob values of the interface and the correction settings of the engine, and
 * holds the built-in presets. Values are clamped to their knob ranges in both directions.
 */
#include "app/state/custom_presets/knob_values.hpp"

#include <algorithm>
#include <cmath>

#include "fx/formant_shift_settings.hpp"

namespace app {

namespace {

// In BuiltinPreset order.
constexpr KnobValues kBuiltinKnobs[] = {
    {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},      {0.72f, 26.0f, 0.28f, 10.0f, 0.95f, 0.35f, 0.35f, 0.0f},
    {0.86f, 16.0f, 0.5f, 6.0f, 0.88f, 0.22f, 0.55f, 0.0f}, {0.96f, 7.0f, 0.8f, 2.0f, 0.6f, 0.1f, 0.7f, 0.0f},
    {1.0f, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.65f, 0.0f},     {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.68f, 0.0f},
};

}  // namespace

KnobValues knobs_from_correction(const pitch::CorrectionParams& correction, float formant_semitones) {
    return clamp_knob_set(KnobValues{
        .center = correction.center,
        .retune_ms = correction.retune_ms,
        .drift = correction.drift,
        .flex_cents = correction.flex_cents,
        .vibrato_keep = correction.vibrato_preserve,
        .humanize = correction.humanize,
        .leveling = correction.leveling,
        .formant_semitones = std::isnan(formant_semitones) ? 0.0f : formant_semitones,
    });
}

KnobValues project_knobs(const engine::Project& project) {
    return knobs_from_correction(project.correction, fx::resolve_formant_shift(project.formant).value_or(0.0f));
}

bool knobs_match(const KnobValues& a, const KnobValues& b) {
    for (std::size_t i = 0; i < kKnobFields.size(); ++i) {
        const float difference = std::abs(a.*kKnobFields[i].member - b.*kKnobFields[i].member);
        // Written as a negated less-than so that a NaN difference counts as no match.
        if (!(difference < kKnobMatchTolerances[i])) return false;
    }
    return true;
}

// Fields without a knob keep their current value. The formant is not part of these parameters, so
// apply_knob_values sets it separately.
pitch::CorrectionParams apply_knobs_to_correction(const KnobValues& knobs, const pitch::CorrectionParams& current) {
    const KnobValues k = clamp_knob_set(knobs);
    pitch::CorrectionParams c = current;
    c.center = k.center;
    c.drift = k.drift;
    c.retune_ms = k.retune_ms;
    c.humanize = k.humanize;
    c.flex_cents = k.flex_cents;
    c.vibrato_preserve = k.vibrato_keep;
    c.leveling = k.leveling;
    // The transition follows the retune time within 2 to 24 ms: 26 ms gives 14.3, 2 ms gives 1.1
    // and is raised to 2. With the center near zero there is no transition.
    c.transition_ms = k.center < 0.01f ? 0.0f : std::clamp(0.55f * k.retune_ms, 2.0f, 24.0f);
    return c;
}

// A value outside the table falls back to the first entry.
KnobValues builtin_preset_knobs(BuiltinPreset preset) {
    const auto index = static_cast<std::size_t>(preset);
    return index < std::size(kBuiltinKnobs) ? kBuiltinKnobs[index] : kBuiltinKnobs[0];
}

}  // namespace app
