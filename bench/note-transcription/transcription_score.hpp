#pragma once
// Note transcription scores as mir_eval.transcription computes them: a
// maximum bipartite matching of estimated to reference notes whose onsets lie
// within a tolerance and whose pitches lie within 50 cents, offsets either
// ignored or within 20% of the reference note (at least 50 ms). Onset and
// offset distances are rounded to 4 decimals before the comparison, as
// mir_eval does.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace transcription {

struct TimedNote {
    double onset_s = 0.0;
    double offset_s = 0.0;
    double pitch_hz = 0.0;
};

struct MatchRule {
    double onset_tolerance_s = 0.05;
    double pitch_tolerance_cents = 50.0;
    std::optional<double> offset_ratio;  // none: offsets ignored
    double offset_min_tolerance_s = 0.05;
};

// Pairs (reference index, estimate index) of one maximum matching.
std::vector<std::pair<std::size_t, std::size_t>> match_notes(const std::vector<TimedNote>& reference,
                                                             const std::vector<TimedNote>& estimate,
                                                             const MatchRule& rule);

struct Score {
    double precision = 0.0;
    double recall = 0.0;
    double f1 = 0.0;
};

// Precision, recall and F1 of `matched` pairs; all 0 when either list is empty.
Score score_of(std::size_t matched, std::size_t reference_count, std::size_t estimate_count);

// Reads "onset_s offset_s midi" lines; nothing on a missing or malformed file.
std::optional<std::vector<TimedNote>> read_note_file(const char* path);

}  // namespace transcription
