#pragma once
// Small values the plug-in's editor draws: the dynamic-EQ curve's response
// and bulleted title lines. [any-thread]

#include <cstdint>
#include <string>
#include <string_view>

#include "rack/domain/rack/rack_state.hpp"

namespace rack {

// One dynamic-EQ band as the editor's curve sees it.
struct DynamicEqBand {
    float frequency_hz = 1000.0f;
    float q = 1.0f;
    float static_gain_db = 0.0f;
    float dynamic_range_db = 0.0f;  // added to the static gain at full action
};

struct CurveValue {
    float static_db = 0.0f;   // the bell at its static gain
    float dynamic_db = 0.0f;  // at static gain + dynamic range
};

// The band's response at its own centre frequency; the rate becomes a float
// limited to 8000..384000 Hz.
CurveValue module_curve_value(const DynamicEqBand& band, std::uint32_t sample_rate);
// The dynamic-EQ module's band (its "freq", "q", "gain" and "range" controls
// in `values`) at `frequency_hz`; the rate limited to 8000..384000 Hz, 48000
// when not finite. A control the module lacks keeps DynamicEqBand's default.
CurveValue module_curve_value(const ModuleValues& values, float sample_rate, double frequency_hz);

// "" for an empty name; otherwise "• " + name with the flag, the name without.
std::string bullet_title_text(std::string_view name, bool bulleted);

}  // namespace rack
