/*
 * Scores estimated notes against an annotation. Matching first lists which pairs a rule allows,
 * then picks the largest one-to-one set among them; the size of that set and the two note counts
 * give precision, recall and F1. Annotations are read from text into the same seconds and hertz
 * that the matching compares.
 */
#include "transcription_score.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

namespace transcription {

namespace {

// Keeps binary rounding from failing a difference right at the tolerance: 1.05 - 1.0 comes out
// just above 0.05, but rounds to 0.05 and passes.
double rounded(double x) { return std::nearbyint(x * 1e4) / 1e4; }

// Kuhn's augmenting path from reference note r; `owner[e]` is the reference
// note holding estimate e.
bool augment(std::size_t r, const std::vector<std::vector<std::size_t>>& edges, std::vector<char>& seen,
             std::vector<std::size_t>& owner) {
    for (const std::size_t e : edges[r]) {
        if (seen[e]) continue;
        // Each estimate is tried once per search, which ends the recursion. If note 0 holds
        // estimate 0 but also fits 1, note 1 can take 0 and push note 0 to 1.
        seen[e] = 1;
        if (owner[e] == SIZE_MAX || augment(owner[e], edges, seen, owner)) {
            owner[e] = r;
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> match_notes(const std::vector<TimedNote>& reference,
                                                             const std::vector<TimedNote>& estimate,
                                                             const MatchRule& rule) {
    std::vector<std::vector<std::size_t>> edges(reference.size());
    for (std::size_t r = 0; r < reference.size(); ++r) {
        const TimedNote& a = reference[r];
        // With a ratio of 0.2 and a floor of 0.05 s, a 2 s note allows 0.4 s, while a 0.1 s note
        // gets the floor instead of 0.02 s.
        const double offset_window =
            rule.offset_ratio ? std::max(*rule.offset_ratio * (a.offset_s - a.onset_s), rule.offset_min_tolerance_s)
                              : 0.0;
        for (std::size_t e = 0; e < estimate.size(); ++e) {
            const TimedNote& b = estimate[e];
            if (rounded(std::abs(a.onset_s - b.onset_s)) > rule.onset_tolerance_s) continue;
            const double cents = std::abs(1200.0 * (std::log2(a.pitch_hz) - std::log2(b.pitch_hz)));
            // Written as a negation so that a NaN distance is rejected.
            if (!(cents <= rule.pitch_tolerance_cents)) continue;
            if (rule.offset_ratio && rounded(std::abs(a.offset_s - b.offset_s)) > offset_window) continue;
            edges[r].push_back(e);
        }
    }
    std::vector<std::size_t> owner(estimate.size(), SIZE_MAX);
    for (std::size_t r = 0; r < reference.size(); ++r) {
        // Cleared for each reference note, as an estimate passed over in one search may be movable
        // in the next.
        std::vector<char> seen(estimate.size(), 0);
        augment(r, edges, seen, owner);
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t e = 0; e < estimate.size(); ++e) {
        if (owner[e] != SIZE_MAX) pairs.emplace_back(owner[e], e);
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

Score score_of(std::size_t matched, std::size_t reference_count, std::size_t estimate_count) {
    // Returns before either division could have a zero divisor.
    if (reference_count == 0 || estimate_count == 0) return {};
    Score s;
    s.precision = static_cast<double>(matched) / static_cast<double>(estimate_count);
    s.recall = static_cast<double>(matched) / static_cast<double>(reference_count);
    s.f1 = s.precision + s.recall > 0.0 ? 2.0 * s.precision * s.recall / (s.precision + s.recall) : 0.0;
    return s;
}

std::optional<std::vector<TimedNote>> read_note_file(const char* path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::vector<TimedNote> notes;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::array<double, 3> values{};
        const char* at = line.data();
        const char* end = line.data() + line.size();
        for (double& value : values) {
            while (at < end && (*at == ' ' || *at == '\t')) ++at;
            const auto parsed = std::from_chars(at, end, value);
            // One malformed line rejects the whole file; text after the third number is ignored.
            if (parsed.ec != std::errc{}) return std::nullopt;
            at = parsed.ptr;
        }
        // The third column is a MIDI note number: 69 gives 440 Hz, 81 gives 880 Hz.
        notes.push_back({values[0], values[1], 440.0 * std::exp2((values[2] - 69.0) / 12.0)});
    }
    return notes;
}

}  // namespace transcription
