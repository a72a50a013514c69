#pragma once
// Valid (low, high) band edges in Hz from user-supplied ones: the high edge
// within its range below a rate-dependent limit, the low edge within its
// range below the high edge. Edges that are not finite take defaults; the
// bounds are ordered for every rate. [any-thread]

#include <utility>

namespace fx {

// The rack engine's band modules: high 300 .. min(0.42 x rate, 12500)
// (default 5800), low 90 .. min(high / 1.059463094359, 10000) (default
// 1400). The rate is limited to 8000..384000; a rate that is not finite
// gives the limit 12500.
std::pair<double, double> clamp_band_edges(float rate, double low_hz, double high_hz) noexcept;

// The multiband compressor and the harmonic drive: high 80 ..
// min(0.45 x rate, 20000) (default 2800), low 30 ..
// min(high / 1.122462048309373, 18000) (default 180).
std::pair<double, double> clamp_drive_band_edges(float rate, double low_hz, double high_hz) noexcept;

}  // namespace fx
