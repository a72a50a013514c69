#pragma once
// Sung takes the synthesis checks render: the high sung voice and the same
// melody an octave and a half lower (the demo take's generator), or a real
// recording with annotated notes; each analysed by YIN, prepared for
// synthesis and given notes on its score; and the corrections they are
// rendered with (a hard correction of every note to its pitch, and two
// constant shifts). Shared by the tests, the peer-tracker render tool and the
// synthesis bench.

#include <cmath>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "demo_take/demo_take.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "pitch/notes/note_sequence.hpp"
#include "pitch/synthesis/prepared_source.hpp"

namespace pitch::sung_voice {

// A note of a score: its frames and the pitch it is corrected to.
struct ScoredNote {
    FrameRange range;
    double hz = 0.0;
};

struct SungVoice {
    std::string name;
    pcm::AudioBuffer audio;
    PitchTrack track;
    PitchCurve source;
    NoteSequence notes;           // analysed on the YIN track, each over the voiced frames of its score note
    std::vector<double> note_hz;  // per note, its score pitch
    PreparedSource prepared;
};

// The take `audio` with notes on `score`. A score note without voiced frames,
// or overlapping the note before, fails when `every_note` is set and is
// left out otherwise. Failure: the failing stage's message.
[[nodiscard]] std::expected<SungVoice, std::string> make_sung_voice(std::string name, pcm::AudioBuffer audio,
                                                                    std::span<const ScoredNote> score,
                                                                    bool every_note);

// "high" (the high voice) and "low" (18 semitones lower), notes on their
// score.
[[nodiscard]] std::expected<std::vector<SungVoice>, std::string> demo_sung_voices();

struct Correction {
    const char* name;                   // "hard", "+200", "-300"
    std::optional<double> shift_cents;  // none: the hard correction
};

// Every note to its score pitch with retune 0 ms, drift 1, vibrato kept 0 and
// the centre 1; then +200 and -300 cents on the whole take.
inline constexpr Correction kCorrections[] = {{"hard", std::nullopt}, {"+200", 200.0}, {"-300", -300.0}};

// The target curve of `correction`. Failure: the curve builder's message.
[[nodiscard]] std::expected<PitchCurve, std::string> corrected_target(const SungVoice& voice,
                                                                      const Correction& correction);

// The index of the note holding `frame`, if any.
std::optional<std::size_t> note_at(const SungVoice& voice, std::uint64_t frame);

// Whether the hard correction flattens the note holding `frame`: the analysis
// found the vibrato it removes. (It misses the vibrato of a note entered by a
// legato glide, whose start breaks the lag correlation; such a note keeps its
// vibrato under the correction, by the target curve.)
bool flattened(const SungVoice& voice, std::uint64_t frame);

// The pitch (Hz) the output should have at a source frame: the score pitch of
// the note holding it for the hard correction (none outside notes), else
// `source_hz` (the source's pitch there as a tracker measured it) moved by
// the shift.
std::optional<double> wanted_hz(const SungVoice& voice, const Correction& correction, std::uint64_t frame,
                                double source_hz);

// Whether [frame - reach, frame + reach] lies inside one tracked epoch span.
bool tracked(const SungVoice& voice, std::uint64_t frame, std::uint64_t reach);

// The summed powers of the source and of `output` over the source's voiced
// analysis frames that pass `counted`.
struct VoicedPower {
    double source = 0.0;
    double output = 0.0;

    // The level change in dB; -999 when either is silent.
    double change_db() const { return source > 0.0 && output > 0.0 ? 10.0 * std::log10(output / source) : -999.0; }
};

template <class Counted>
VoicedPower voiced_power(const SungVoice& voice, const pcm::AudioBuffer& output, Counted&& counted) {
    const auto& in = voice.audio.samples;
    const auto& out = output.samples;
    const std::uint64_t half = voice.audio.sample_rate * voice.track.analysis_hop / voice.track.analysis_rate / 2;
    VoicedPower power;
    for (const PitchFrame& frame : voice.track.frames) {
        if (!frame.pitch || frame.source_position < half || !counted(frame.source_position)) continue;
        for (std::uint64_t i = frame.source_position - half; i < frame.source_position + half; ++i) {
            if (i >= in.size() || i >= out.size()) break;
            power.source += static_cast<double>(in[i]) * in[i];
            power.output += static_cast<double>(out[i]) * out[i];
        }
    }
    return power;
}

// Whether a frame's analysis window lies inside one tracked epoch span.
bool tracked_frame(const SungVoice& voice, std::uint64_t frame);

// The level change (dB) from the source to `output` over the voiced frames
// inside tracked spans.
double voiced_level_change_db(const SungVoice& voice, const pcm::AudioBuffer& output);

}  // namespace pitch::sung_voice
