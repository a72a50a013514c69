/*
 * Turns a take and its score into an analysed voice, and answers questions about what a correction
 * of it should sound like. Building runs in a fixed order: pitch detection, source curve, one note
 * per usable score entry, then the prepared synthesis source, and the first failure ends it. The
 * later functions read the finished voice and rely on its notes being in time order and on the
 * score pitches having the same indices as the notes.
 */
#include "support/sung_voice_fixture.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "pitch/analysis/yin_detector.hpp"
#include "pitch/correction/target_curve.hpp"
#include "pitch/notes/note_expression.hpp"

namespace pitch::sung_voice {

std::expected<SungVoice, std::string> make_sung_voice(std::string name, pcm::AudioBuffer audio,
                                                      std::span<const ScoredNote> score, bool every_note) {
    SungVoice v;
    v.name = std::move(name);
    v.audio = std::move(audio);
    const auto token = concurrency::new_cancel_token();
    auto track = detect_pitch_yin(v.audio, DetectionThresholds{}, token, {});
    if (!track) return std::unexpected(track.error().message());
    v.track = std::move(*track);
    auto curve = collect_pitch_points(v.track);
    if (!curve) return std::unexpected(curve.error().message());
    v.source = std::move(*curve);
    v.notes = {v.audio.sample_rate, v.audio.frame_count(), {}, 1};
    for (const ScoredNote& s : score) {
        // The note spans the voiced frames of its score range, as a segmented
        // note would.
        std::uint64_t start = s.range.end, end = s.range.start;
        // The bounds start out swapped, so a score range without voiced frames leaves start >= end
        // and is caught below. Voiced frames from 1000 to 3000 give the half-open range [1000,
        // 3001).
        for (const PitchFrame& frame : v.track.frames) {
            if (!frame.pitch || frame.source_position < s.range.start || frame.source_position >= s.range.end) continue;
            start = std::min(start, frame.source_position);
            end = frame.source_position + 1;
        }
        // Only the previous note is checked, so the score must be in time order. This also keeps
        // the notes sorted for the search in note_at.
        const bool overlaps = !v.notes.notes.empty() && start < v.notes.notes.back().range.end;
        if (start >= end || overlaps) {
            if (every_note) return std::unexpected("a score note without voiced frames of its own");
            continue;
        }
        // The id is taken only after the skip above, so left-out score notes leave no gaps and
        // next_id stays above every id in use.
        auto note = analyze_note_range(v.track, NoteId{v.notes.next_id++}, start, end, std::nullopt);
        if (!note) return std::unexpected(note.error().message());
        v.notes.notes.push_back(std::move(*note));
        // Pushed together with the note, so index i means the same note in both lists;
        // corrected_target and wanted_hz depend on it.
        v.note_hz.push_back(s.hz);
    }
    // The prepared source owns copies, so the voice may move.
    auto prepared = prepare_synthesis_source_whole(std::make_shared<const pcm::AudioBuffer>(v.audio),
                                                   std::make_shared<const PitchCurve>(v.source), token);
    if (!prepared) return std::unexpected(prepared.error().message());
    v.prepared = std::move(*prepared);
    return v;
}

std::expected<std::vector<SungVoice>, std::string> demo_sung_voices() {
    const demo_take::VoiceSpec high = demo_take::high_voice_spec();
    const struct {
        const char* name;
        demo_take::VoiceSpec spec;
    } specs[] = {{"high", high}, {"low", demo_take::transposed(high, -18)}};
    std::vector<SungVoice> voices;
    for (const auto& [name, spec] : specs) {
        demo_take::DemoTake take = demo_take::synthesize_voice(spec);
        std::vector<ScoredNote> score;
        for (const demo_take::ScoreNote& n : take.notes) {
            // MIDI note 69 is 440 Hz and each semitone is a factor of 2^(1/12), so note 57 gives
            // 220 Hz.
            score.push_back({{n.start_frame, n.end_frame}, 440.0 * std::exp2((n.midi_note - 69) / 12.0)});
        }
        // Every score note must become a note here, so one without voiced frames fails the whole
        // set instead of shrinking it.
        auto voice = make_sung_voice(name, std::move(take.audio), score, true);
        if (!voice) return std::unexpected(voice.error());
        voices.push_back(std::move(*voice));
    }
    return voices;
}

std::expected<PitchCurve, std::string> corrected_target(const SungVoice& voice, const Correction& correction) {
    // Tests whether a shift is present, not its size: a shift of 0 cents would still take this
    // branch. Unvoiced points keep no pitch, and +200 cents turns 220 Hz into about 246.9 Hz.
    if (correction.shift_cents) {
        PitchCurve target = voice.source;
        for (PitchPoint& p : target.points) {
            if (p.pitch) *p.pitch = static_cast<float>(*p.pitch * std::exp2(*correction.shift_cents / 1200.0));
        }
        return target;
    }
    CorrectionLayers layers;
    layers.global.center = 1.0f;
    layers.global.retune_ms = 0.0f;
    layers.global.drift = 1.0f;
    layers.global.vibrato_preserve = 0.0f;
    std::vector<AutomaticTarget> targets;
    for (std::size_t i = 0; i < voice.notes.notes.size(); ++i) {
        // Each target is tied to its note by id, with the pitch taken from the score and not from
        // the analysis.
        targets.push_back({voice.notes.notes[i].id, Target::tune(static_cast<float>(voice.note_hz[i]))});
    }
    auto target = build_target_curve(voice.source, voice.notes, std::span<const AutomaticTarget>(targets), layers,
                                     concurrency::new_cancel_token());
    if (!target) return std::unexpected(target.error().message());
    return std::move(*target);
}

std::optional<std::size_t> note_at(const SungVoice& voice, std::uint64_t frame) {
    const auto& notes = voice.notes.notes;
    // Finds the first note starting after the frame, so the one before it is the only candidate.
    // With notes [0, 100) and [150, 300), frame 120 selects the first, whose end rules it out, and
    // frame 150 selects the second.
    const auto after = std::partition_point(notes.begin(), notes.end(),
                                            [&](const Note& n) { return n.range.start <= frame; });
    // The begin test must come first, since there is no element before it to look at.
    if (after == notes.begin() || frame >= std::prev(after)->range.end) return std::nullopt;
    return static_cast<std::size_t>(std::prev(after) - notes.begin());
}

bool flattened(const SungVoice& voice, std::uint64_t frame) {
    const auto note = note_at(voice, frame);
    return note && voice.notes.notes[*note].expression.vibrato.has_value();
}

std::optional<double> wanted_hz(const SungVoice& voice, const Correction& correction, std::uint64_t frame,
                                double source_hz) {
    if (correction.shift_cents) return source_hz * std::exp2(*correction.shift_cents / 1200.0);
    const auto note = note_at(voice, frame);
    if (!note) return std::nullopt;
    return voice.note_hz[*note];
}

bool tracked(const SungVoice& voice, std::uint64_t frame, std::uint64_t reach) {
    // Positions are unsigned: without this, frame - reach would wrap to a huge value near the
    // start of the take.
    if (frame < reach) return false;
    // One region must hold both ends; a window that spans two neighbouring regions does not count.
    return std::ranges::any_of(voice.prepared.regions, [&](const EpochRegion& r) {
        return r.first_epoch <= frame - reach && frame + reach <= r.last_epoch;
    });
}

bool tracked_frame(const SungVoice& voice, std::uint64_t frame) {
    // Half an analysis hop in source frames, 48000 * 256 / 16000 / 2 = 384 at 48 kHz. It must stay
    // equal to the half width in voiced_power, so that the span checked here covers the samples
    // measured there.
    return tracked(voice, frame, voice.audio.sample_rate * voice.track.analysis_hop / voice.track.analysis_rate / 2);
}

double voiced_level_change_db(const SungVoice& voice, const pcm::AudioBuffer& output) {
    // Windows near the edge of a tracked region are left out of both sums, so source and output
    // are compared over the same samples.
    return voiced_power(voice, output, [&](std::uint64_t frame) { return tracked_frame(voice, frame); }).change_db();
}

}  // namespace pitch::sung_voice
