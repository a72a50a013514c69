/*
 * Chooses the MIDI note that a sung pitch should move to. candidate_targets lists up to five
 * permitted notes, nearest first; target_for_pitch takes the first of them. assign_scale_targets
 * treats the candidates of a whole melody as layers of a graph and finds the cheapest path,
 * weighing distance from the sung pitch against how well the steps between targets follow the sung
 * steps. The two functions returning std::expected validate their input before calling
 * candidate_targets, which does no checking of its own.
 */
#include "harmony/scale_targets.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <optional>

namespace harmony {

namespace {

// Indexed by the numeric value of NoteRule, so the order must match the enumeration.
constexpr std::string_view kNoteRuleTexts[] = {"inherit", "allow", "forbid", "bypass"};

HarmonyError targets_error(const char* text) { return {HarmonyError::Kind::InvalidTargets, text}; }

// NaN fails both comparisons and is refused as well.
bool shift_valid(double shift) { return shift >= 0.0 && shift <= 127.0; }

// Clamps a rounded bound into 0..=255 before it meets the 8-bit range.
int clamp_bound(double value) {
    // std::clamp would pass NaN through, and converting NaN to int is undefined.
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(value, 0.0, 255.0));
}

// One node of the path search. `pitch` is what step costs are measured from, `accumulated` is the
// cheapest cost of reaching and including this node, and `predecessor` indexes the layer before.
struct Candidate {
    ScaleTarget target;
    double pitch;
    double local;
    double accumulated = 0.0;
    std::size_t predecessor = 0;
};

}  // namespace

std::string_view note_rule_text(NoteRule rule) { return kNoteRuleTexts[static_cast<std::size_t>(rule)]; }

TargetRules default_target_rules() { return TargetRules{}; }

TargetRules target_rules_for_scale(const Scale& scale) {
    TargetRules rules;
    rules.scale = scale;
    return rules;
}

bool note_rule_at(const TargetRules& rules, std::uint8_t n) {
    // Rules go by pitch class, so all octaves share one. Allow admits a note even outside the
    // scale.
    switch (rules.notes[n % 12]) {
    case NoteRule::Allow: return true;
    case NoteRule::Forbid:
    case NoteRule::Bypass: return false;
    case NoteRule::Inherit: return scale_contains_pitch_class(rules.scale, static_cast<std::uint8_t>(n % 12));
    }
    return false;
}

std::vector<ScaleTarget> candidate_targets(const TargetRules& rules, double sung_pitch) {
    const int nearest = clamp_bound(std::round(sung_pitch));
    // Bypass is decided by the nearest note alone, before range and shift; a Bypass class further
    // away is merely left out of the candidates.
    if (rules.notes[static_cast<std::size_t>(nearest % 12)] == NoteRule::Bypass) return {ScaleTarget::bypass()};
    // Rounding inward keeps the notes within the shift: 60.4 with shift 3 gives 58..63. With shift
    // 0, 60.2 gives low 61 and high 60, so the loop finds nothing.
    const int low = std::max<int>(rules.range[0], clamp_bound(std::ceil(sung_pitch - rules.max_shift_semitones)));
    const int high = std::min<int>(rules.range[1], clamp_bound(std::floor(sung_pitch + rules.max_shift_semitones)));
    std::vector<std::uint8_t> allowed;
    for (int n = low; n <= high; ++n) {
        if (note_rule_at(rules, static_cast<std::uint8_t>(n))) allowed.push_back(static_cast<std::uint8_t>(n));
    }
    // Notes arrive ascending and the sort is stable, so the lower one wins a tie: 66.0 in C major
    // puts 65 before 67.
    std::stable_sort(allowed.begin(), allowed.end(), [&](std::uint8_t a, std::uint8_t b) {
        return std::abs(a - sung_pitch) < std::abs(b - sung_pitch);
    });
    if (allowed.size() > 5) allowed.resize(5);
    // The result holds at least one entry, which front() and the path search depend on.
    if (allowed.empty()) return {ScaleTarget::no_target()};
    std::vector<ScaleTarget> candidates;
    for (std::uint8_t n : allowed) candidates.push_back(ScaleTarget::assigned(n));
    return candidates;
}

std::expected<ScaleTarget, HarmonyError> target_for_pitch(const TargetRules& rules, double sung_pitch) {
    if (!shift_valid(rules.max_shift_semitones)) {
        return std::unexpected(targets_error("maximum shift must be in 0..=127 semitones"));
    }
    if (!(sung_pitch >= 0.0 && sung_pitch <= 127.0)) {
        return std::unexpected(HarmonyError{HarmonyError::Kind::InvalidPitch, "melody pitch must be in MIDI range"});
    }
    return candidate_targets(rules, sung_pitch).front();
}

std::expected<std::vector<ScaleTarget>, HarmonyError> assign_scale_targets(std::span<const MelodyNote> notes,
                                                                           const TargetRules& base,
                                                                           std::span<const TargetRegion> regions) {
    if (!shift_valid(base.max_shift_semitones)) {
        return std::unexpected(targets_error("maximum shift must be in 0..=127 semitones"));
    }
    for (const MelodyNote& note : notes) {
        if (!(note.pitch >= 0.0 && note.pitch <= 127.0)) {
            return std::unexpected(HarmonyError{HarmonyError::Kind::InvalidPitch, "melody pitch must be in MIDI range"});
        }
        if (!(note.start < note.end && std::abs(note.motion) <= 127.0)) {
            return std::unexpected(targets_error("notes need a nonempty span and a valid pitch motion"));
        }
    }
    for (const TargetRegion& region : regions) {
        if (!shift_valid(region.rules.max_shift_semitones)) {
            return std::unexpected(targets_error("maximum shift must be in 0..=127 semitones"));
        }
        if (!(region.start < region.end)) return std::unexpected(targets_error("local rules need a nonempty span"));
    }
    // Touching spans pass. Comparing neighbours is enough because empty and reversed spans were
    // refused above.
    auto disjoint = [](auto span) {
        for (std::size_t i = 1; i < span.size(); ++i) {
            if (span[i].start < span[i - 1].end) return false;
        }
        return true;
    };
    if (!disjoint(notes) || !disjoint(regions)) {
        return std::unexpected(targets_error("notes and local rules need ordered disjoint spans"));
    }
    // Must come before the median, which indexes into the lengths.
    if (notes.empty()) return std::vector<ScaleTarget>{};

    std::vector<std::uint64_t> lengths;
    for (const MelodyNote& note : notes) lengths.push_back(note.end - note.start);
    std::sort(lengths.begin(), lengths.end());
    const double median = static_cast<double>(lengths[lengths.size() / 2]);

    auto rules_of = [&](const MelodyNote& note) -> const TargetRules& {
        // Halving the difference avoids overflow in start + end.
        const std::uint64_t midpoint = note.start + (note.end - note.start) / 2;
        // Finds the first region starting after the midpoint; with ordered disjoint regions, just
        // the one before it can hold the midpoint.
        const auto after = std::partition_point(regions.begin(), regions.end(),
                                                [&](const TargetRegion& r) { return r.start <= midpoint; });
        if (after != regions.begin() && midpoint < (after - 1)->end) return (after - 1)->rules;
        return base;
    };

    std::vector<std::vector<Candidate>> layers;
    layers.reserve(notes.size());
    for (const MelodyNote& note : notes) {
        const double length = static_cast<double>(note.end - note.start);
        // Longer notes pay more for straying: a note of median length weighs 1.4, one a quarter as
        // long 0.9.
        const double weight = std::clamp(std::sqrt(length / median), 0.15, 3.0) + 0.4;
        std::vector<Candidate> layer;
        for (ScaleTarget target : candidate_targets(rules_of(note), note.pitch)) {
            if (target.kind == ScaleTarget::Kind::Assigned) {
                const double d = static_cast<double>(target.midi_note) - note.pitch;
                layer.push_back({target, static_cast<double>(target.midi_note),
                                 weight * (0.35 * d * d + 0.65 * std::abs(d))});
            } else {
                // A note without a target is a lone candidate at its sung pitch, so neighbouring
                // steps can still be measured.
                layer.push_back({target, note.pitch, 0.0});
            }
        }
        layers.push_back(std::move(layer));
    }
    for (Candidate& c : layers.front()) c.accumulated = c.local;
    for (std::size_t i = 1; i < notes.size(); ++i) {
        const MelodyNote& prev = notes[i - 1];
        const MelodyNote& cur = notes[i];
        const double m = cur.pitch - prev.pitch;
        const double mu = (prev.motion + cur.motion) / 2.0;
        const double e = m - mu;
        const double g = static_cast<double>(cur.start - prev.end) / median;
        for (Candidate& c : layers[i]) {
            std::optional<double> best;
            for (std::size_t j = 0; j < layers[i - 1].size(); ++j) {
                const Candidate& p = layers[i - 1][j];
                const double t = c.pitch - p.pitch;
                // Adds a penalty when a sung step of at least 0.6 semitones would become flat or
                // reversed.
                const double a = (std::abs(m) >= 0.6 && m * t <= 0.0) ? 0.85 : 0.0;
                const double b = (e * t < 0.0 && m * e > 0.0) ? 0.2 : 0.0;
                // A rest as long as the median note halves the step cost, loosening the tie across
                // gaps.
                const double transition = (0.5 * std::abs(m - t) + a + b) / (g + 1.0) + p.accumulated;
                // A strict comparison keeps the earlier candidate on ties, which is the one nearer
                // the sung pitch or the lower of two equally near.
                if (!best || std::strong_order(transition, *best) < 0) {
                    best = transition;
                    c.predecessor = j;
                }
            }
            c.accumulated = c.local + *best;
        }
    }
    std::size_t winner = 0;
    const auto& last = layers.back();
    for (std::size_t j = 1; j < last.size(); ++j) {
        if (std::strong_order(last[j].accumulated, last[winner].accumulated) < 0) winner = j;
    }
    std::vector<ScaleTarget> result(notes.size());
    // Follows the predecessors back from the cheapest last node; the one read at index 0 goes
    // unused.
    for (std::size_t i = notes.size(); i-- > 0;) {
        result[i] = layers[i][winner].target;
        winner = layers[i][winner].predecessor;
    }
    return result;
}

}  // namespace harmony
