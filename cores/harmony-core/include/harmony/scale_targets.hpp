#pragma once
// Which scale note each sung note is pulled to: rules per pitch class and by
// scale, local rules for stretches of a clip, and the melody-wide assignment.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "harmony/harmony_error.hpp"
#include "harmony/scale.hpp"

namespace harmony {

enum class NoteRule : std::uint8_t {
    Inherit,  // allowed exactly when the scale contains the pitch class
    Allow,
    Forbid,
    Bypass,   // a note sung on this pitch class is not corrected
};

// "inherit", "allow", "forbid", "bypass".
std::string_view note_rule_text(NoteRule rule);

struct TargetRules {
    Scale scale;
    std::array<std::uint8_t, 2> range = {0, 127};  // MIDI low..=high
    std::array<NoteRule, 12> notes{};               // C..B, all Inherit
    double max_shift_semitones = 3.0;               // 0..=127
    friend bool operator==(const TargetRules&, const TargetRules&) = default;
};

struct TargetRegion {
    std::uint64_t start = 0;  // first source frame
    std::uint64_t end = 0;    // first frame after the region
    TargetRules rules;
    friend bool operator==(const TargetRegion&, const TargetRegion&) = default;
};

struct MelodyNote {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // exclusive
    double pitch = 0.0;     // fractional MIDI semitones
    double motion = 0.0;    // drift over the note, semitones
};

struct ScaleTarget {
    enum class Kind : std::uint8_t { Assigned, Bypass, NoTarget };
    Kind kind = Kind::NoTarget;
    std::uint8_t midi_note = 0;  // Assigned only

    static constexpr ScaleTarget assigned(std::uint8_t n) { return {Kind::Assigned, n}; }
    static constexpr ScaleTarget bypass() { return {Kind::Bypass, 0}; }
    static constexpr ScaleTarget no_target() { return {Kind::NoTarget, 0}; }
    friend constexpr bool operator==(ScaleTarget, ScaleTarget) = default;
};

// C chromatic, 0..=127, all Inherit, shift 3.
TargetRules default_target_rules();
TargetRules target_rules_for_scale(const Scale& scale);

// Whether MIDI note `n` is an allowed target.
bool note_rule_at(const TargetRules& rules, std::uint8_t n);

// 1 to 5 candidates for a sung pitch, best first.
std::vector<ScaleTarget> candidate_targets(const TargetRules& rules, double sung_pitch);

// The first candidate; InvalidTargets for a bad maximum shift, InvalidPitch
// for a pitch outside 0..=127.
[[nodiscard]] std::expected<ScaleTarget, HarmonyError> target_for_pitch(const TargetRules& rules, double sung_pitch);

// One decision per note in note order: candidates per note and a shortest
// path that weighs distance to the sung pitch against the melody's motion.
[[nodiscard]] std::expected<std::vector<ScaleTarget>, HarmonyError> assign_scale_targets(
    std::span<const MelodyNote> notes, const TargetRules& base, std::span<const TargetRegion> regions);

}  // namespace harmony
