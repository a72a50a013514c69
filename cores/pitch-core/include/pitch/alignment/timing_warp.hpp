#pragma once
// The time map that moves a take's confidently matched notes towards the
// timing of the reference notes they sing.

#include <cstdint>
#include <expected>

#include "pitch/alignment/reference_alignment.hpp"
#include "resample/time_map.hpp"

namespace pitch {

// Map over recording frames [a, b), counted from a, with markers at the start
// and end of every note matched with status Matched or Manual. Note lengths
// and the gaps between consecutive such notes blend from the recording's
// values towards the reference's (converted to the recording rate) by
// config.timing_strength, clamped to 0..=1; the stretch before the first such
// note is 1:1. The identity map over b - a frames for a = b, mode PitchOnly or
// strength 0. Expects matches in recording order with ordered reference spans,
// as align_reference and a checked read give. Errors: Invalid for b beyond the
// recording, a > b, a range cutting a note that has a match record, or a
// reference rate of 0; Stretch Capacity when a position leaves 64 bits;
// Stretch InvalidMap for markers that break the map rules. The four-times
// stretch limit is not applied. [any-thread]
[[nodiscard]] std::expected<resample::TimeMap, AlignmentError> alignment_time_map(const SavedAlignment& alignment,
                                                                                  std::uint64_t a, std::uint64_t b);

// alignment_time_map over [0, source_frames). [any-thread]
[[nodiscard]] std::expected<resample::TimeMap, AlignmentError> whole_alignment_time_map(
    const SavedAlignment& alignment);

}  // namespace pitch
