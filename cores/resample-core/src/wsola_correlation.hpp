#pragma once
// Cross and energy sums of a run of WSOLA search candidates, several
// candidates per vector. Candidate c pairs reference term t with sample c + t
// of every lane. Each candidate's sums run over t in order, left lane before
// right, so every vector lane adds in the scalar loop's order and gives its
// bits.

#include <array>
#include <cstddef>

namespace resample::detail {

// Candidates per vector; runs are computed in whole vectors.
inline constexpr std::size_t kCorrelationWidth = 4;

inline constexpr std::size_t padded_candidates(std::size_t count) {
    return (count + kCorrelationWidth - 1) / kCorrelationWidth * kCorrelationWidth;
}

struct CorrelationRun {
    std::array<const double*, 2> reference{};  // `terms` entries per lane
    std::array<const double*, 2> samples{};    // padded_candidates(count) + terms - 1 entries per lane
    std::size_t lanes = 1;
    std::size_t terms = 0;
    std::size_t count = 0;
};

// cross[c] = sum over t of reference[l][t] * samples[l][c + t] and energy[c] =
// sum of samples[l][c + t] squared, for c < padded_candidates(count).
void correlate_candidates(const CorrelationRun& run, double* cross, double* energy);

}  // namespace resample::detail
