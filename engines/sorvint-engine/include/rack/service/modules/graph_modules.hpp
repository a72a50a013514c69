#pragma once
// What the graph-backed modules share with the editor: the expander's
// controls as its node receives them, its static curve with hysteresis, and
// the resonance suppressor's band edges. Every function is [any-thread] and
// allocates nothing.

#include <cstddef>
#include <utility>

#include "rack/service/modules/module_processor.hpp"

namespace rack {

// Control `index` of the expander's values, 0 when the control is flagged
// off-at-default and sits at its default ("key_hp" 20 Hz, "key_lp"
// 20000 Hz). Throws ContractFailure for an index the module does not list.
float read_expander_control(const ModuleValues& values, const ModuleSpec& spec, std::size_t index);

// The attenuation in dB that a static expander with threshold `threshold_db`
// gives a level of `level_db`: the distance below the threshold through a
// soft knee of `knee_db`, times ratio - 1, at most `range_db` (which a NaN
// product gives too).
float expander_curve_attenuation(float threshold_db, float level_db, float ratio, float knee_db,
                                 float range_db) noexcept;

struct ExpanderCurvePoint {
    float opening_db = 0.0f;  // at the threshold
    float closing_db = 0.0f;  // at the threshold less the hysteresis
};

// The expander's static curve at `level_db` from its control values.
ExpanderCurvePoint expander_static_curve(const ModuleValues& values, const ModuleSpec& spec, float level_db) noexcept;

// The resonance suppressor's (low, high) band edges in Hz at `rate_hz` from
// its "focus_low" and "focus_high" values.
std::pair<float, float> band_split_frequencies(float rate_hz, const ModuleValues& values,
                                               const ModuleSpec& spec) noexcept;

}  // namespace rack
