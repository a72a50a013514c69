#include "support/sung_voice_fixture.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "pitch/analysis/yin_detector.hpp"
#include "pitch/correction/target_curve.hpp"
#include "pitch/notes/note_expression.hpp"

namespace pitch::sung_voice {

namespace {

double midi_hz(int midi) { return 440.0 * std::exp2((midi - 69) / 12.0); }

}  // namespace

std::expected<SungVoice, std::string> make_sung_voice(std::string name, const demo_take::VoiceSpec& spec) {
    SungVoice v;
    v.name = std::move(name);
    v.take = demo_take::synthesize_voice(spec);
    const auto token = concurrency::new_cancel_token();
    auto track = detect_pitch_yin(v.take.audio, DetectionThresholds{}, token, {});
    if (!track) return std::unexpected(track.error().message());
    v.track = std::move(*track);
    auto curve = collect_pitch_points(v.track);
    if (!curve) return std::unexpected(curve.error().message());
    v.source = std::move(*curve);
    v.notes = {v.take.audio.sample_rate, v.take.audio.frame_count(), {}, 1};
    for (const demo_take::ScoreNote& s : v.take.notes) {
        // The note spans the voiced frames of its score range, as a segmented
        // note would.
        std::uint64_t start = s.end_frame, end = s.start_frame;
        for (const PitchFrame& frame : v.track.frames) {
            if (!frame.pitch || frame.source_position < s.start_frame || frame.source_position >= s.end_frame) continue;
            start = std::min(start, frame.source_position);
            end = frame.source_position + 1;
        }
        if (start >= end) return std::unexpected("a score note without voiced frames");
        auto note = analyze_note_range(v.track, NoteId{v.notes.next_id++}, start, end, std::nullopt);
        if (!note) return std::unexpected(note.error().message());
        v.notes.notes.push_back(std::move(*note));
    }
    // The prepared source owns copies, so the voice may move.
    auto prepared = prepare_synthesis_source_whole(std::make_shared<const pcm::AudioBuffer>(v.take.audio),
                                                   std::make_shared<const PitchCurve>(v.source), token);
    if (!prepared) return std::unexpected(prepared.error().message());
    v.prepared = std::move(*prepared);
    return v;
}

std::vector<VoiceSpecNamed> sung_voice_specs() {
    const demo_take::VoiceSpec high = demo_take::high_voice_spec();
    return {{"high", high}, {"low", demo_take::transposed(high, -18)}};
}

std::expected<PitchCurve, std::string> corrected_target(const SungVoice& voice, const Correction& correction) {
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
        targets.push_back({voice.notes.notes[i].id,
                           Target::tune(static_cast<float>(midi_hz(voice.take.notes[i].midi_note)))});
    }
    auto target = build_target_curve(voice.source, voice.notes, std::span<const AutomaticTarget>(targets), layers,
                                     concurrency::new_cancel_token());
    if (!target) return std::unexpected(target.error().message());
    return std::move(*target);
}

const demo_take::ScoreNote* note_at(const SungVoice& voice, std::uint64_t frame) {
    for (const demo_take::ScoreNote& n : voice.take.notes) {
        if (n.start_frame <= frame && frame < n.end_frame) return &n;
    }
    return nullptr;
}

bool flattened(const SungVoice& voice, std::uint64_t frame) {
    const demo_take::ScoreNote* note = note_at(voice, frame);
    if (note == nullptr) return false;
    return voice.notes.notes[static_cast<std::size_t>(note - voice.take.notes.data())].expression.vibrato.has_value();
}

std::optional<double> wanted_hz(const SungVoice& voice, const Correction& correction, std::uint64_t frame,
                                double source_hz) {
    if (correction.shift_cents) return source_hz * std::exp2(*correction.shift_cents / 1200.0);
    const demo_take::ScoreNote* note = note_at(voice, frame);
    if (note == nullptr) return std::nullopt;
    return midi_hz(note->midi_note);
}

bool tracked(const SungVoice& voice, std::uint64_t frame, std::uint64_t reach) {
    if (frame < reach) return false;
    return std::ranges::any_of(voice.prepared.regions, [&](const EpochRegion& r) {
        return r.first_epoch <= frame - reach && frame + reach <= r.last_epoch;
    });
}

double voiced_level_change_db(const SungVoice& voice, const pcm::AudioBuffer& output) {
    const auto& in = voice.take.audio.samples;
    const auto& out = output.samples;
    const std::uint64_t half = voice.take.audio.sample_rate * voice.track.analysis_hop / voice.track.analysis_rate / 2;
    double source = 0.0, rendered = 0.0;
    for (const PitchFrame& frame : voice.track.frames) {
        if (!frame.pitch || !tracked(voice, frame.source_position, half)) continue;
        for (std::uint64_t i = frame.source_position - half; i < frame.source_position + half; ++i) {
            if (i >= in.size() || i >= out.size()) break;
            source += static_cast<double>(in[i]) * in[i];
            rendered += static_cast<double>(out[i]) * out[i];
        }
    }
    return source > 0.0 && rendered > 0.0 ? 10.0 * std::log10(rendered / source) : -999.0;
}

}  // namespace pitch::sung_voice
