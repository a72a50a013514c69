/*
 * Chooses automatic pitch targets for notes from scale rules, given by the caller or else derived
 * from the estimated key, and from target regions. Notes become MIDI pitches, go together through
 * assign_scale_targets, and the decisions are turned back into frequencies in the same order. One
 * failed conversion ends the whole run with an error.
 */
#include "engine/correction/automatic_note_targets.hpp"

#include <cmath>

namespace engine {

namespace {

std::optional<harmony::TargetRules> rules_of_key(const tonality::KeyEstimate& key) {
    if (!key.key) return std::nullopt;
    const auto kind = key.key->mode == tonality::KeyMode::Major ? harmony::ScaleKind::Tag::Major
                                                                : harmony::ScaleKind::Tag::Minor;
    return harmony::target_rules_for_scale(
        harmony::Scale{static_cast<harmony::Note>(key.key->tonic % 12), harmony::ScaleKind{kind, 0}});
}

bool midpoint_in_a_region(const pitch::Note& note, std::span<const harmony::TargetRegion> regions) {
    // Half the length is added to the start because the sum of both ends could overflow. A note
    // from 100 to 201 has its midpoint at 150.
    const std::uint64_t midpoint = note.range.start + (note.range.end - note.range.start) / 2;
    for (const harmony::TargetRegion& region : regions) {
        if (region.start <= midpoint && midpoint < region.end) return true;
    }
    return false;
}

}  // namespace

std::expected<std::vector<pitch::AutomaticTarget>, EngineFault> automatic_note_targets(
    const pitch::NoteSequence& notes, const tonality::KeyEstimate& key,
    const std::optional<harmony::TargetRules>& rules, std::span<const harmony::TargetRegion> regions, double a4_hz) {
    const std::optional<harmony::TargetRules> chosen = rules ? rules : rules_of_key(key);
    // With neither rules nor regions there is nothing to decide by, so the list is empty and does
    // not hold a keep target per note.
    if (!chosen && regions.empty()) return std::vector<pitch::AutomaticTarget>{};

    std::vector<harmony::MelodyNote> melody;
    melody.reserve(notes.notes.size());
    for (const pitch::Note& note : notes.notes) {
        auto pitch = harmony::frequency_to_midi_pitch(a4_hz, note.center);
        if (!pitch) return std::unexpected(to_engine_fault(std::move(pitch.error())));
        // Drift goes from cents to semitones, the unit of the pitch beside it: 50 cents become
        // 0.5.
        melody.push_back({note.range.start, note.range.end, *pitch, note.expression.drift_cents / 100.0});
    }
    auto decisions =
        harmony::assign_scale_targets(melody, chosen.value_or(harmony::default_target_rules()), regions);
    if (!decisions) return std::unexpected(to_engine_fault(std::move(decisions.error())));

    std::vector<pitch::AutomaticTarget> targets;
    targets.reserve(notes.notes.size());
    for (std::size_t i = 0; i < notes.notes.size(); ++i) {
        const pitch::Note& note = notes.notes[i];
        const harmony::ScaleTarget decision = (*decisions)[i];
        // Without chosen rules the call above ran on default rules, so an assigned note whose
        // midpoint lies outside the regions keeps its pitch.
        pitch::Target target = pitch::Target::keep();
        if (decision.kind == harmony::ScaleTarget::Kind::Bypass) {
            target = pitch::Target::bypass();
        } else if (decision.kind == harmony::ScaleTarget::Kind::Assigned &&
                   (chosen || midpoint_in_a_region(note, regions))) {
            auto hz = harmony::midi_to_frequency(a4_hz, decision.midi_note);
            if (!hz) return std::unexpected(to_engine_fault(std::move(hz.error())));
            // A finite double can still become infinity or zero as a float, hence the test after
            // the narrowing.
            const float frequency = static_cast<float>(*hz);
            if (!(std::isfinite(frequency) && frequency > 0.0f)) {
                return std::unexpected(EngineFault::invalid_input("target frequency is unrepresentable"));
            }
            target = pitch::Target::tune(frequency);
        }
        targets.emplace_back(note.id, target);
    }
    return targets;
}

}  // namespace engine
