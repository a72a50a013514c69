// Harmony voice planning.
//
// Sections: the voice check; voice notes per mode; pitch jitter; correction
// layers; the planner.

#include "pitch/harmony/harmony_voice.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "harmony/scale_targets.hpp"
#include "harmony/harmony_voice_steps.hpp"
#include "mix/stem_settings.hpp"
#include "pitch/harmony/harmony_voice_jitter.hpp"
#include "pitch/correction/target_curve.hpp"

namespace pitch {

namespace {

// Half of the smallest positive float, 2^-149. A double at or below this rounds to zero as a
// float, while anything above it stays positive.
constexpr double kMinFrequency = 0x1p-150;
// Four octaves up or down, so a voice note's frequency may lie between 1/16 and 16 times the lead
// note's center.
constexpr double kLargestOffsetCents = 4800.0;

// Merges several lambdas into one callable, so std::visit picks the one matching the active
// alternative. The visit below has no catch-all, so a new mode without a handler fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

std::unexpected<HarmonyVoiceError> invalid(const char* text) {
    return std::unexpected(HarmonyVoiceError::invalid(text));
}
// Carries the lead note's id, so the caller can tell which note could not be harmonised.
std::unexpected<HarmonyVoiceError> no_target(NoteId note) {
    return std::unexpected(HarmonyVoiceError::no_eligible_target(note));
}
std::unexpected<HarmonyVoiceError> harmony_error(harmony::HarmonyError error) {
    return std::unexpected(HarmonyVoiceError{HarmonyVoiceError::Harmony{std::move(error)}});
}

constexpr const char* kUnorderedSpans = "chords and MIDI guide notes need ordered nonoverlapping spans";
constexpr const char* kOutsideF32 = "harmony target frequency outside f32 PCM range";

// Every span non-empty and starting at or after the end of the one before.
template <class T>
bool spans_ordered(const std::vector<T>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Touching spans such as 0 to 10 and 10 to 20 pass, while 0 to 10 and 9 to 20 fail. An
        // empty list passes.
        if (items[i].span.end <= items[i].span.start) return false;
        if (i > 0 && items[i].span.start < items[i - 1].span.end) return false;
    }
    return true;
}

// ---- voice notes per mode --------------------------------------------------------------

std::expected<double, HarmonyVoiceError> midi_pitch_of(const Note& note, double a4_hz) {
    // Converts the center frequency to a fractional MIDI number relative to the given A4, so 440
    // Hz with A4 at 440 is 69.
    auto m = harmony::frequency_to_midi_pitch(a4_hz, note.center);
    if (!m) return harmony_error(std::move(m.error()));
    return *m;
}

// A target MIDI note as an f32 frequency.
std::expected<float, HarmonyVoiceError> midi_note_frequency(double a4_hz, double midi_note) {
    auto hz = harmony::midi_to_frequency(a4_hz, midi_note);
    if (!hz) return harmony_error(std::move(hz.error()));
    // A value can be valid as a double and still round to zero or overflow as a float, so the
    // narrowing is checked.
    const auto f = detail::f32_frequency(*hz);
    if (!f) return invalid(kOutsideF32);
    return *f;
}

harmony::TargetRules voice_rules(const harmony::Scale& scale) {
    harmony::TargetRules rules = harmony::target_rules_for_scale(scale);
    // Replaces the scale's own shift limit with one octave for every harmony voice.
    rules.max_shift_semitones = 12.0;
    return rules;
}

std::expected<void, HarmonyVoiceError> midi_voice_notes(const VoiceMode::Midi& mode, const NoteSequence& lead,
                                                        double a4_hz, std::vector<VoiceNote>& out) {
    // Produces one voice note for each overlap between a lead note and a guide note. Both lists
    // must be in time order, because first never moves back. A lead note without any guide under
    // it produces nothing.
    std::size_t first = 0;
    for (const Note& note : lead.notes) {
        while (first < mode.notes.size() && mode.notes[first].span.end <= note.range.start) ++first;
        // The inner loop uses its own index because a long guide note can reach into the next lead
        // note and must be seen again. With leads at 100 to 200 and 200 to 300, a guide at 150 to
        // 250 yields 150 to 200 and 200 to 250, each owned by its own lead.
        for (std::size_t g = first; g < mode.notes.size() && mode.notes[g].span.start < note.range.end; ++g) {
            const MidiGuideNote& guide = mode.notes[g];
            auto hz = midi_note_frequency(a4_hz, guide.pitch);
            if (!hz) return std::unexpected(std::move(hz.error()));
            // The guide supplies the pitch, but the span is clipped to the lead note, as there is
            // nothing to sing outside it.
            out.push_back({note.id, std::max(guide.span.start, note.range.start),
                           std::min(guide.span.end, note.range.end), *hz});
        }
    }
    return {};
}

// Turns one scale decision per melody note into voice notes.
std::expected<void, HarmonyVoiceError> assigned_voice_notes(std::span<const harmony::MelodyNote> melody,
                                                            std::span<const NoteId> owners,
                                                            std::span<const harmony::ScaleTarget> targets,
                                                            double a4_hz, std::vector<VoiceNote>& out) {
    // The three lists are parallel: entry i of each describes the same piece of melody. The
    // callers push to melody and owners together to keep them aligned.
    for (std::size_t i = 0; i < melody.size(); ++i) {
        // One piece without a target fails the whole voice instead of leaving a silent hole.
        if (targets[i].kind != harmony::ScaleTarget::Kind::Assigned) return no_target(owners[i]);
        auto hz = midi_note_frequency(a4_hz, targets[i].midi_note);
        if (!hz) return std::unexpected(std::move(hz.error()));
        out.push_back({owners[i], melody[i].start, melody[i].end, *hz});
    }
    return {};
}

std::expected<void, HarmonyVoiceError> contrary_voice_notes(const VoiceMode::Contrary& mode,
                                                            const NoteSequence& lead, double a4_hz,
                                                            std::vector<VoiceNote>& out) {
    // Reflects each lead note around the pivot and then lets the scale assignment pick targets for
    // the reflected melody, so the voice falls where the lead rises.
    std::vector<harmony::MelodyNote> melody;
    std::vector<NoteId> owners;
    for (const Note& note : lead.notes) {
        auto m = midi_pitch_of(note, a4_hz);
        if (!m) return std::unexpected(std::move(m.error()));
        // With the pivot at 60, a lead at 64 becomes 56. The clamp keeps notes far from the pivot
        // inside the MIDI range.
        const double mirrored = std::clamp(2.0 * mode.pivot - *m, 0.0, 127.0);
        // The drift changes sign because a reflected melody also bends the other way. The division
        // turns cents into semitones.
        melody.push_back({note.range.start, note.range.end, mirrored, -note.expression.drift_cents / 100.0});
        owners.push_back(note.id);
    }
    // No regions are passed, so the one scale governs the whole melody.
    auto targets = harmony::assign_scale_targets(melody, voice_rules(mode.scale), {});
    if (!targets) return harmony_error(std::move(targets.error()));
    return assigned_voice_notes(melody, owners, *targets, a4_hz, out);
}

// Rules of a chord: its intervals (and a slash chord's bass) as a custom
// scale on the root, limited to the register.
std::expected<harmony::TargetRules, HarmonyVoiceError> chord_rules(const harmony::ChordSymbol& chord,
                                                                   std::array<std::uint8_t, 2> range) {
    std::vector<std::uint8_t> classes;
    // Folds extended chord notes into one octave, so an interval of 14 becomes 2.
    for (std::uint8_t interval : chord.intervals) classes.push_back(interval % 12);
    if (chord.bass) {
        // Gives the bass as an interval above the root. Root 9 with bass 4 gives (4 - 9 + 12) % 12
        // = 7; adding 12 keeps the left operand of % from going negative when the bass is below
        // the root.
        const int above = (static_cast<int>(*chord.bass) - static_cast<int>(chord.root) + 12) % 12;
        classes.push_back(static_cast<std::uint8_t>(above));
    }
    auto kind = harmony::custom_scale_kind(classes);
    if (!kind) return harmony_error(std::move(kind.error()));
    harmony::TargetRules rules = voice_rules(harmony::Scale{chord.root, *kind});
    // Set after voice_rules, so the caller's register replaces whatever range came with the scale.
    rules.range = range;
    return rules;
}

std::expected<void, HarmonyVoiceError> chord_voice_notes(const VoiceMode::Chord& mode, const NoteSequence& lead,
                                                         double a4_hz, std::vector<VoiceNote>& out) {
    // Cuts each lead note at the chord boundaries and assigns a target to each piece. The melody,
    // regions and owners lists grow together, one entry per piece.
    std::vector<harmony::MelodyNote> melody;
    std::vector<harmony::TargetRegion> regions;
    std::vector<NoteId> owners;
    std::size_t first = 0;
    for (const Note& note : lead.notes) {
        auto m = midi_pitch_of(note, a4_hz);
        if (!m) return std::unexpected(std::move(m.error()));
        // m is finite and below 2^14 in magnitude for any positive A4 and center.
        const auto rounded = static_cast<std::int64_t>(std::round(*m));
        // The pitch to aim for. It keeps the fraction of the lead pitch and is only a preference,
        // since the rules decide which notes are allowed.
        const double preferred = std::clamp(*m + mode.preferred_semitones, 0.0, 127.0);
        // The register lies strictly on one side of the rounded lead pitch. For a lead at 60.3, a
        // preference of +4 allows 61 to 127 and aims at 64.3, while -5 allows 0 to 59 and aims at
        // 55.3.
        const std::int64_t low = mode.preferred_semitones > 0 ? rounded + 1 : 0;
        const std::int64_t high = mode.preferred_semitones > 0 ? 127 : rounded - 1;
        // Catches leads at the edge of the MIDI range, such as 127 with an upward preference,
        // where low would be 128. It also ensures that both bounds fit the narrowing to uint8_t
        // below.
        if (low > high || low < 0 || high > 127) return no_target(note.id);
        const std::array<std::uint8_t, 2> range = {static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high)};

        const double length = static_cast<double>(note.range.end - note.range.start);
        auto add_piece = [&](std::uint64_t start, std::uint64_t end,
                             const harmony::ChordSymbol* chord) -> std::expected<void, HarmonyVoiceError> {
            // A piece with no chord keeps these rules, which use a default-constructed scale
            // within the same register.
            harmony::TargetRules rules = voice_rules(harmony::Scale{});
            rules.range = range;
            if (chord) {
                auto made = chord_rules(*chord, range);
                if (!made) return std::unexpected(std::move(made.error()));
                rules = *made;
            }
            // Spreads the note's drift over its pieces by length. A 25-frame piece of a 100-frame
            // note with 40 cents of drift gets 0.25 * 40 / 100 = 0.1 semitones.
            const double share = static_cast<double>(end - start) / length;
            melody.push_back({start, end, preferred, share * note.expression.drift_cents / 100.0});
            // Every piece gets a region with exactly its own bounds, so its rules apply to it and
            // to no neighbour.
            regions.push_back({start, end, rules});
            owners.push_back(note.id);
            return {};
        };

        while (first < mode.progression.size() && mode.progression[first].span.end <= note.range.start) ++first;
        // Marks how far the note has been covered. For a note at 0 to 100 with chords at 20 to 50
        // and 50 to 80, the pieces are 0 to 20 without a chord, the two chords, and 80 to 100
        // without a chord.
        std::uint64_t position = note.range.start;
        for (std::size_t c = first; c < mode.progression.size() && mode.progression[c].span.start < note.range.end;
             ++c) {
            const ChordRegion& region = mode.progression[c];
            // Fills the gap before a chord. A chord that began before the note skips this, so its
            // piece starts at position, the start of the note.
            if (region.span.start > position) {
                if (auto added = add_piece(position, region.span.start, nullptr); !added) return added;
                position = region.span.start;
            }
            const std::uint64_t end = std::min(region.span.end, note.range.end);
            if (auto added = add_piece(position, end, &region.chord); !added) return added;
            position = end;
        }
        // Covers what remains after the last chord, or the entire note when no chord overlaps it.
        if (position < note.range.end) {
            if (auto added = add_piece(position, note.range.end, nullptr); !added) return added;
        }
    }
    auto targets = harmony::assign_scale_targets(melody, harmony::default_target_rules(), regions);
    if (!targets) return harmony_error(std::move(targets.error()));
    return assigned_voice_notes(melody, owners, *targets, a4_hz, out);
}

}  // namespace

// ---- the voice check -------------------------------------------------------------------

std::expected<void, HarmonyVoiceError> validate_voice_spec(const VoiceSpec& spec) {
    const VoiceSettings& s = spec.settings;
    if (!mix::stem_settings_valid(s.mix.gain, s.mix.pan)) return std::unexpected(HarmonyVoiceError{HarmonyVoiceError::Mix{}});
    // Written as a negated conjunction so that NaN is rejected: every comparison with NaN is
    // false, which makes the whole test fail.
    if (!(std::abs(s.fine_cents) <= 100.0f && s.pitch_jitter_cents >= 0.0f && s.pitch_jitter_cents <= 100.0f &&
          std::abs(s.formant_semitones) <= 12.0f)) {
        return invalid("detune, pitch variation or formant shift outside supported range");
    }
    return std::visit(
        Overloaded{
            [](const VoiceMode::Fixed& m) -> std::expected<void, HarmonyVoiceError> {
                if (m.semitones < -24 || m.semitones > 24) return invalid("fixed harmony needs -24 to 24 semitones");
                return {};
            },
            [](const VoiceMode::Diatonic& m) -> std::expected<void, HarmonyVoiceError> {
                if (m.degrees == 0 || m.degrees < -14 || m.degrees > 14) {
                    return invalid("diatonic harmony needs a nonzero displacement within 14 scale degrees");
                }
                return {};
            },
            [](const VoiceMode::Chord& m) -> std::expected<void, HarmonyVoiceError> {
                // Zero has to be refused because chord_voice_notes uses the sign to choose between
                // the registers above and below the lead.
                if (m.preferred_semitones == 0 || m.preferred_semitones < -24 || m.preferred_semitones > 24) {
                    return invalid("chord harmony needs a nonzero register interval within 24 semitones");
                }
                // chord_voice_notes walks the progression with a cursor that only moves forward,
                // and it relies on this order to cut pieces that do not overlap.
                if (!spans_ordered(m.progression)) return invalid(kUnorderedSpans);
                for (const ChordRegion& region : m.progression) {
                    if (region.chord.intervals.empty()) return invalid("a chord must have at least one note");
                }
                return {};
            },
            [](const VoiceMode::Midi& m) -> std::expected<void, HarmonyVoiceError> {
                // midi_voice_notes depends on the same order, and so does the guide gate, whose
                // spans are derived from these notes.
                if (!spans_ordered(m.notes)) return invalid(kUnorderedSpans);
                return {};
            },
            [](const VoiceMode::Contrary&) -> std::expected<void, HarmonyVoiceError> { return {}; },
            [](const VoiceMode::DoubleTrack&) -> std::expected<void, HarmonyVoiceError> { return {}; },
        },
        spec.mode.value);
}

namespace detail {

std::optional<float> f32_frequency(double hz) {
    // The negated comparison also turns NaN away. Together with the finite check below, it means
    // that a returned value is positive and finite.
    if (!(hz > kMinFrequency)) return std::nullopt;
    const float f = static_cast<float>(hz);
    if (!std::isfinite(f)) return std::nullopt;
    return f;
}

// Handles the modes whose harmony depends on one lead note at a time. plan_voice_notes sends the
// MIDI, contrary and chord modes elsewhere, because they need the whole sequence.
std::expected<float, HarmonyVoiceError> voice_note_frequency(const VoiceMode& mode, const Note& lead, double a4_hz) {
    if (const auto* fixed = std::get_if<VoiceMode::Fixed>(&mode.value)) {
        // Scales the sung center directly, without rounding to a scale or using A4. Twelve
        // semitones give exp2(1) = 2, so 220 Hz becomes 440 Hz.
        const auto f = f32_frequency(lead.center * std::exp2(fixed->semitones * 100.0 / 1200.0));
        if (!f) return no_target(lead.id);
        return *f;
    }
    if (const auto* diatonic = std::get_if<VoiceMode::Diatonic>(&mode.value)) {
        auto m = midi_pitch_of(lead, a4_hz);
        if (!m) return std::unexpected(std::move(m.error()));
        // The lead is first matched to a note of the scale, so that the degree steps below start
        // from a scale member even when the singer is between notes.
        auto target = harmony::target_for_pitch(voice_rules(diatonic->scale), std::clamp(*m, 0.0, 127.0));
        if (!target) return harmony_error(std::move(target.error()));
        if (target->kind != harmony::ScaleTarget::Kind::Assigned) return no_target(lead.id);
        const auto moved = harmony::step_scale_degrees(diatonic->scale, target->midi_note, diatonic->degrees);
        if (!moved) return no_target(lead.id);
        return midi_note_frequency(a4_hz, *moved);
    }
    // A double keeps the lead's pitch; any difference in pitch comes from the jitter and detune
    // that plan_voice_notes adds later.
    if (std::holds_alternative<VoiceMode::DoubleTrack>(mode.value)) return lead.center;
    return invalid("this harmony mode requires a complete guide");
}

std::expected<std::vector<VoiceNote>, HarmonyVoiceError> plan_voice_notes(const VoiceSpec& spec,
                                                                          const NoteSequence& lead, double a4_hz,
                                                                          const concurrency::CancelToken& token) {
    std::vector<VoiceNote> voice;
    // A default-constructed expected holds success, so the per-note branch, which returns its
    // errors directly, can leave it untouched.
    std::expected<void, HarmonyVoiceError> made;
    if (const auto* midi = std::get_if<VoiceMode::Midi>(&spec.mode.value)) {
        made = midi_voice_notes(*midi, lead, a4_hz, voice);
    } else if (const auto* contrary = std::get_if<VoiceMode::Contrary>(&spec.mode.value)) {
        made = contrary_voice_notes(*contrary, lead, a4_hz, voice);
    } else if (const auto* chord = std::get_if<VoiceMode::Chord>(&spec.mode.value)) {
        made = chord_voice_notes(*chord, lead, a4_hz, voice);
    } else {
        voice.reserve(lead.notes.size());
        for (const Note& note : lead.notes) {
            auto hz = voice_note_frequency(spec.mode, note, a4_hz);
            if (!hz) return std::unexpected(std::move(hz.error()));
            voice.push_back({note.id, note.range.start, note.range.end, *hz});
        }
    }
    if (!made) return std::unexpected(std::move(made.error()));

    // ---- pitch jitter and detune
    const VoiceSettings& s = spec.settings;
    // Runs after all modes, so each of them gets the same jitter and detune treatment.
    for (VoiceNote& v : voice) {
        if (token.is_cancelled()) return std::unexpected(HarmonyVoiceError::cancelled());
        // The arguments depend on the voice, the seed and the lead note, not on the position in
        // the list. Pieces cut from one lead note therefore share one offset and keep their
        // intervals to each other.
        const double j = seeded_jitter(spec.id, s.seed, v.lead.value, kPitchJitterTag);
        // Cents become a ratio through exp2(cents / 1200). With j at 0.5, a jitter of 20 and a
        // detune of 5, the shift is 15 cents, a factor of about 1.0087.
        const auto f = f32_frequency(v.frequency_hz * std::exp2((j * s.pitch_jitter_cents + s.fine_cents) / 1200.0));
        if (!f) return no_target(v.lead);
        v.frequency_hz = *f;
    }
    return voice;
}

// ---- correction layers -----------------------------------------------------------------

std::expected<CorrectionLayers, HarmonyVoiceError> voice_correction_layers(const VoiceSpec& spec,
                                                                           const NoteSequence& lead,
                                                                           std::span<const VoiceNote> voice) {
    // Splits the pitch change in two: the global layer holds the shift common to all notes, and
    // the note edits hold only what is left over for each note.
    CorrectionLayers layers;
    CorrectionParams& g = layers.global;
    g = CorrectionParams{};
    g.center = 1.0f;
    g.modulation = 1.0f;
    g.drift = 0.0f;
    const auto* fixed = std::get_if<VoiceMode::Fixed>(&spec.mode.value);
    // Only the fixed mode has one interval for the whole voice. The other modes express their
    // intervals through the note edits.
    g.shift_semitones = fixed ? static_cast<float>(fixed->semitones) : 0.0f;
    g.fine_cents = spec.settings.fine_cents;
    g.vibrato_preserve = 1.0f;
    g.scale = 1.0f;
    g.limit_cents = 4800.0f;
    // The global shift in cents, for example 710 for 7 semitones and 10 cents. It is subtracted
    // from each note below, because the voice frequencies already include it and it would
    // otherwise count twice.
    const double d = 100.0 * g.shift_semitones + g.fine_cents;

    // Reads the voice notes as consecutive runs, one per lead note. This needs them grouped by
    // lead and in the order of the lead notes, which is how plan_voice_notes appends them.
    std::size_t cursor = 0;
    for (const Note& note : lead.notes) {
        const std::size_t first = cursor;
        while (cursor < voice.size() && voice[cursor].lead == note.id) ++cursor;
        const std::span<const VoiceNote> run = voice.subspan(first, cursor - first);
        // Happens in MIDI mode when no guide note overlaps the lead note. Such a note gets no
        // edit.
        if (run.empty()) continue;
        std::vector<double> offsets;
        offsets.reserve(run.size());
        for (const VoiceNote& v : run) {
            const double offset = 1200.0 * std::log2(static_cast<double>(v.frequency_hz) / note.center);
            // The negated form rejects NaN as well as offsets of more than four octaves. This
            // tests the full offset, while the curve branch below tests again after removing the
            // global part.
            if (!(std::abs(offset) <= kLargestOffsetCents)) return no_target(note.id);
            offsets.push_back(offset);
        }
        NoteEdit edit;
        edit.id = note.id;
        // A single voice note spanning the entire lead note can be stated as one target pitch.
        // Several pieces, or one that covers only part of the note, need a drawn curve.
        if (run.size() == 1 && run[0].start == note.range.start && run[0].end == note.range.end) {
            // Takes the global shift back out. For a fixed voice this returns to about the lead's
            // center, and what remains is the pitch jitter.
            const auto tune = f32_frequency(run[0].frequency_hz * std::exp2(-d / 1200.0));
            if (!tune) return no_target(note.id);
            // An exact match means that the global layer already gives the right pitch, so an edit
            // would add nothing.
            if (*tune == note.center) continue;
            edit.target = Target::tune(*tune);
        } else {
            for (std::size_t i = 0; i < run.size(); ++i) {
                const double drawn = offsets[i] - d;
                if (!(std::abs(drawn) <= kLargestOffsetCents)) return no_target(note.id);
                // Each piece becomes a flat segment with a point on its first and last frame.
                // Pieces at 100 to 150 and 150 to 200 give points at 100, 149, 150 and 199, so the
                // pitch steps between 149 and 150 instead of gliding across the piece.
                edit.curve.push_back({run[i].start, static_cast<float>(drawn)});
                // A one-frame piece has the same first and last frame, so a second point would
                // duplicate the position.
                if (run[i].end - run[i].start > 1) edit.curve.push_back({run[i].end - 1, static_cast<float>(drawn)});
            }
        }
        layers.notes.push_back(std::move(edit));
    }
    return layers;
}

// Joins voice notes that touch, even when their pitches differ, so that the gate does not fade out
// and in at the seam. Notes at 100 to 200 and 200 to 300 become one span, while a gap of a single
// frame keeps them apart. The input must be in time order.
std::vector<FrameRange> merge_guide_spans(std::span<const VoiceNote> voice) {
    std::vector<FrameRange> spans;
    for (const VoiceNote& v : voice) {
        if (!spans.empty() && spans.back().end == v.start) {
            spans.back().end = v.end;
        } else {
            spans.push_back({v.start, v.end});
        }
    }
    return spans;
}

}  // namespace detail

// ---- the planner ---------------------------------------------------------------------------

std::expected<VoicePlan, HarmonyVoiceError> plan_harmony_voices(const VoiceSpec& spec, const NoteSequence& lead,
                                                                const PitchCurve& contour, double a4_hz,
                                                                const concurrency::CancelToken& token) {
    if (token.is_cancelled()) return std::unexpected(HarmonyVoiceError::cancelled());
    // Must precede the planning steps, which assume ordered spans and settings within range and do
    // not check them again.
    if (auto valid = validate_voice_spec(spec); !valid) return std::unexpected(std::move(valid.error()));
    if (auto valid = validate_note_sequence(lead); !valid) {
        return std::unexpected(HarmonyVoiceError{HarmonyVoiceError::Notes{std::move(valid.error())}});
    }
    // Notes and contour are combined by frame index, so the rate and the frame count must both
    // agree.
    if (lead.rate != contour.rate || lead.source_frames != contour.frames) {
        return invalid("the lead notes and pitch contour must describe the same source");
    }
    // Rejects zero, negative, infinite and NaN values before the tuning is used in any pitch
    // conversion.
    if (!(std::isfinite(a4_hz) && a4_hz > 0.0)) {
        return harmony_error({harmony::HarmonyError::Kind::InvalidPitch, "A4 needs a positive finite frequency"});
    }

    auto voice = detail::plan_voice_notes(spec, lead, a4_hz, token);
    if (!voice) return std::unexpected(std::move(voice.error()));
    auto layers = detail::voice_correction_layers(spec, lead, *voice);
    if (!layers) return std::unexpected(std::move(layers.error()));
    std::optional<std::vector<FrameRange>> guide_spans;
    // Only the MIDI mode sets this. No value means that the stem is not gated, whereas a present
    // but empty list, from a guide that never meets the lead, silences it entirely. It must be
    // computed before the voice notes are moved into the plan.
    if (std::holds_alternative<VoiceMode::Midi>(spec.mode.value)) guide_spans = detail::merge_guide_spans(*voice);

    // Applies the correction layers to the contour. The voice notes themselves are not passed, so
    // the layers must carry their entire pitch change.
    auto curve = build_target_curve(contour, lead, std::nullopt, *layers, token);
    if (!curve) return std::unexpected(HarmonyVoiceError{HarmonyVoiceError::Correction{std::move(curve.error())}});
    auto time_map = jitter_time_map(spec, lead, token);
    if (!time_map) return std::unexpected(std::move(time_map.error()));

    const VoiceSettings& s = spec.settings;
    VoicePlan plan;
    plan.notes = std::move(*voice);
    plan.curve = std::move(*curve);
    plan.time_map = std::move(*time_map);
    plan.guide_spans = std::move(guide_spans);
    plan.offset_frames = s.offset_frames;
    plan.seed = s.seed;
    // The detune and pitch jitter are already worked into plan.notes and plan.curve. These copies
    // record the settings, and applying them again would double the shift.
    plan.fine_cents = s.fine_cents;
    plan.pitch_jitter_cents = s.pitch_jitter_cents;
    plan.timing_jitter_frames = s.timing_jitter_frames;
    plan.formant_semitones = s.formant_semitones;
    plan.mix = s.mix;
    plan.id = spec.id;
    return plan;
}

}  // namespace pitch
