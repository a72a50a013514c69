#pragma once
// Building blocks of the envelope stage, open to its tests.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fx/formant_envelope.hpp"

namespace fx::detail {

// An empty lifter with room for cut-offs up to `cutoff` without allocating.
Lifter new_lifter(std::uint64_t cutoff);

// Appends the taper cos^2((pi/2) max(0, (k/L - 0.55)/0.45)) for k in
// [first, last] to the low part; L = 0 counts as 1.
void fill_lifter_taper(Lifter& lifter, std::uint64_t cutoff, std::uint64_t first, std::uint64_t last);

// Makes `lifter` the lifter of cut-off `cutoff`; allocates only beyond its room.
void rebuild_lifter(Lifter& lifter, std::uint64_t cutoff);

// 1 / ((1 - 2x) cos(pi x) + (2/pi) sin(pi x)) with x = k / n, for k = 0 .. last.
std::vector<float> window_lag_weights(std::uint64_t frame_size, std::uint64_t last);

struct BandWeights {
    std::uint64_t first_bin = 0;
    std::vector<float> weights;  // the run of bins from the first to the last positive one
};

BandWeights band_weights(std::uint32_t sample_rate, std::uint64_t frame_size, float min_hz, float max_hz);

// The refined cepstral value at quefrency q (1 <= q, q + 1 < both sizes) when
// q is a peak of the weighted cepstrum whose value reaches `threshold`.
std::optional<float> find_cepstral_peak(std::span<const float> cepstrum, std::span<const float> lag_weights,
                                        std::uint64_t q, float shortest_period, float threshold);

}  // namespace fx::detail
