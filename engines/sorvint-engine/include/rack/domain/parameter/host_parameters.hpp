#pragma once
// The host's view of a rack: each parameter id's normalised value, default,
// title and value text. [any-thread] on the caller's rack; getting and setting
// allocate nothing (they run on the audio thread), the texts allocate.

#include <string>

#include "rack/domain/parameter/param_address.hpp"
#include "rack/domain/rack/rack_state.hpp"

namespace rack {

// 0..1; an id outside the list reads 0.
float param_get_normalized(ParamId id, const RackState& rack) noexcept;
// Stores a host value: switches are on from 0.5, a control takes its
// denormalised value and the rack is sanitised, the master level maps
// 0..1 to -24..+12 dB. A non-finite value counts as 0, except that it resets
// a peak-guard control to its default. An id outside the list changes nothing.
void param_set_normalized(ParamId id, RackState& rack, float normalized) noexcept;
// A plain value (in the control's own unit) on 0..1; non-finite results give 0.
float param_plain_to_normalized(const ParamAddress& address, float plain) noexcept;
float param_default_normalized(ParamId id) noexcept;

// "Opto Comp / Threshold", "True Limiter / Enabled", "Master / Peak Guard /
// Ceiling"; "—" for an id outside the list.
std::string param_title_text(ParamId id);
// The value text of the parameter in `rack`: the control's text, "On"/"Off"
// for switches, "+0.0 dB" for the master level, the peak guard's own texts
// ("dBTP" for the ceiling in true-peak mode); "—" for an id outside the list.
std::string param_display_text(ParamId id, const RackState& rack);

}  // namespace rack
