#pragma once
// The automatic correction target of every note of a clip, from the project's
// scale-target rules (or the clip's key) and the clip's local rules.

#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "engine/service/engine_fault.hpp"
#include "harmony/scale_targets.hpp"
#include "pitch/notes/note_sequence.hpp"
#include "pitch/correction/target_curve.hpp"
#include "tonality/key_inference.hpp"

namespace engine {

// One target per note, in note order; an empty list when there are neither
// rules nor regions. The rules are `rules`, else the major or minor scale of
// `key.key`'s tonic, else none; without rules a note whose midpoint lies in
// no region keeps its pitch. `a4_hz` is the reference pitch in Hz.
// Errors: Theory from the MIDI conversions and the target assignment;
// InvalidInput "target frequency is unrepresentable" for a tune frequency
// that is zero, negative or not finite as f32. [any-thread]
[[nodiscard]] std::expected<std::vector<pitch::AutomaticTarget>, EngineFault> automatic_note_targets(
    const pitch::NoteSequence& notes, const tonality::KeyEstimate& key,
    const std::optional<harmony::TargetRules>& rules, std::span<const harmony::TargetRegion> regions, double a4_hz);

}  // namespace engine
