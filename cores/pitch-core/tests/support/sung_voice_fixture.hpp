#pragma once
// The sung voices the synthesis checks render: the high voice and the same
// melody an octave and a half lower, analysed by YIN, prepared for synthesis
// and segmented on their score; and the corrections they are rendered with
// (a hard correction of every note to its pitch, and two constant shifts).
// Shared by the tests, the peer-tracker render tool and the synthesis bench.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "demo_take/demo_take.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "pitch/notes/note_sequence.hpp"
#include "pitch/synthesis/prepared_source.hpp"

namespace pitch::sung_voice {

struct SungVoice {
    std::string name;  // "high", "low"
    demo_take::DemoTake take;
    PitchTrack track;
    PitchCurve source;
    NoteSequence notes;  // one per score note, analysed on the YIN track
    PreparedSource prepared;
};

// The voice `spec` sings. Failure: the failing stage's message.
[[nodiscard]] std::expected<SungVoice, std::string> make_sung_voice(std::string name, const demo_take::VoiceSpec& spec);

struct VoiceSpecNamed {
    const char* name;
    demo_take::VoiceSpec spec;
};

// "high" (the high voice) and "low" (18 semitones lower).
std::vector<VoiceSpecNamed> sung_voice_specs();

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

// The pitch (Hz) the output should have at a source frame: the pitch of the
// score note holding it for the hard correction (none outside notes), else
// `source_hz` (the source's pitch there as a tracker measured it) moved by
// the shift.
std::optional<double> wanted_hz(const SungVoice& voice, const Correction& correction, std::uint64_t frame,
                                double source_hz);

// The score note holding `frame`, if any.
const demo_take::ScoreNote* note_at(const SungVoice& voice, std::uint64_t frame);

// Whether the hard correction flattens the note holding `frame`: the analysis
// found the vibrato it removes. (It misses the vibrato of a note entered by a
// legato glide, whose start breaks the lag correlation; such a note keeps its
// vibrato under the correction, by the target curve.)
bool flattened(const SungVoice& voice, std::uint64_t frame);

// Whether [frame - reach, frame + reach] lies inside one tracked epoch span.
bool tracked(const SungVoice& voice, std::uint64_t frame, std::uint64_t reach);

// The change of RMS level (dB) from the source to `output` over the frames
// of the source's voiced, tracked analysis frames.
double voiced_level_change_db(const SungVoice& voice, const pcm::AudioBuffer& output);

}  // namespace pitch::sung_voice
