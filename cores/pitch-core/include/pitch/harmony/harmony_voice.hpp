#pragma once
// Harmony voices made from the lead take: the voice record with its six pitch
// modes and its settings, the check of a record, and planning, which turns a
// voice, the lead notes and the lead contour into the voice's notes, target
// curve and timing-jitter map.
//
// Positions are source frames of the lead take, ranges half-open [start, end).

#include <cstdint>
#include <expected>
#include <optional>
#include <variant>
#include <vector>

#include "harmony/scale.hpp"
#include "json/uuid.hpp"
#include "pitch/harmony/harmony_voice_error.hpp"
#include "pitch/notes/note_sequence.hpp"
#include "pitch/correction/pitch_curve.hpp"
#include "resample/time_map.hpp"
#include "sync/cancel_token.hpp"

namespace pitch {

// How the voice's stem enters the mix.
struct StemMix {
    float gain = 1.0f;  // linear fader, 0..=16
    float pan = 0.0f;   // -1..=1
    bool mute = false;
    bool solo = false;
    friend bool operator==(const StemMix&, const StemMix&) = default;
};

struct VoiceSettings {
    float fine_cents = 0.0f;                 // -100..=100, added to every voice note
    std::int64_t offset_frames = 0;          // placement of the stem, used by the engine
    float pitch_jitter_cents = 0.0f;         // 0..=100, amplitude of the per-note pitch jitter
    std::uint32_t timing_jitter_frames = 0;  // largest onset offset of the timing jitter
    std::uint64_t seed = 0;                  // second input of every jitter draw
    float formant_semitones = 0.0f;          // -12..=12, formant shift of the stem
    StemMix mix;
    friend bool operator==(const VoiceSettings&, const VoiceSettings&) = default;
};

struct MidiGuideNote {
    FrameRange span;
    std::uint8_t pitch = 60;  // MIDI note 0..=127
    friend bool operator==(const MidiGuideNote&, const MidiGuideNote&) = default;
};

struct ChordRegion {
    FrameRange span;
    harmony::ChordSymbol chord;
    friend bool operator==(const ChordRegion&, const ChordRegion&) = default;
};

// Case fields have no initialisers so that the variant can default to Fixed{};
// value-initialise a case (VoiceMode::Fixed{}) to get zeros.
struct VoiceMode {
    struct Fixed {
        std::int8_t semitones;  // -24..=24
        friend bool operator==(const Fixed&, const Fixed&) = default;
    };
    struct Diatonic {
        harmony::Scale scale;
        std::int8_t degrees;  // nonzero, -14..=14
        friend bool operator==(const Diatonic&, const Diatonic&) = default;
    };
    struct Chord {
        std::vector<ChordRegion> progression;  // ordered, nonoverlapping
        std::int8_t preferred_semitones;        // nonzero, -24..=24
        friend bool operator==(const Chord&, const Chord&) = default;
    };
    struct Midi {
        std::vector<MidiGuideNote> notes;  // ordered, nonoverlapping
        friend bool operator==(const Midi&, const Midi&) = default;
    };
    struct Contrary {
        harmony::Scale scale;
        std::uint8_t pivot;  // MIDI note 0..=127
        friend bool operator==(const Contrary&, const Contrary&) = default;
    };
    struct DoubleTrack {
        friend bool operator==(const DoubleTrack&, const DoubleTrack&) = default;
    };

    std::variant<Fixed, Diatonic, Chord, Midi, Contrary, DoubleTrack> value;
    friend bool operator==(const VoiceMode&, const VoiceMode&) = default;
};

struct VoiceSpec {
    std::uint64_t id = 0;  // nonzero; first input of the voice's jitter
    json::Uuid asset;      // the audio asset the voice belongs to
    VoiceMode mode;
    VoiceSettings settings;
    friend bool operator==(const VoiceSpec&, const VoiceSpec&) = default;
};

struct VoiceNote {
    NoteId lead;  // the lead note it derives from
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // exclusive
    float frequency_hz = 0.0f;
    friend bool operator==(const VoiceNote&, const VoiceNote&) = default;
};

struct VoicePlan {
    std::vector<VoiceNote> notes;                        // lead-note order
    PitchCurve curve;                                    // target pitch on the lead's timeline
    resample::TimeMap time_map;                          // timing jitter
    std::optional<std::vector<FrameRange>> guide_spans;  // MIDI mode only: where the voice sounds
    std::int64_t offset_frames = 0;
    std::uint64_t seed = 0;
    float fine_cents = 0.0f;
    float pitch_jitter_cents = 0.0f;
    std::uint32_t timing_jitter_frames = 0;
    float formant_semitones = 0.0f;
    StemMix mix;
    std::uint64_t id = 0;
};

// The first failure of, in order: the mix limits (Mix); fine_cents,
// pitch_jitter_cents and formant_semitones ranges, NaN failing (Invalid);
// the mode's own check (Invalid). [any-thread]
[[nodiscard]] std::expected<void, HarmonyVoiceError> validate_voice_spec(const VoiceSpec& spec);

// Plans one voice. `a4_hz` is the reference pitch, positive and finite (else
// Harmony InvalidPitch "A4 needs a positive finite frequency").
// Errors: Cancelled (before validation, before each note's jitter, in the
// curve and the time map); those of validate_voice_spec; Notes for invalid lead notes;
// Invalid when notes and contour describe different sources or a planned
// frequency leaves the f32 range; NoEligibleTarget naming the lead note;
// Harmony from the scale module; Correction from the target curve; the
// failures of jitter_time_map. Deterministic: equal inputs give equal plans,
// bit for bit. [any-thread]
[[nodiscard]] std::expected<VoicePlan, HarmonyVoiceError> plan_harmony_voices(const VoiceSpec& spec,
                                                                              const NoteSequence& lead,
                                                                              const PitchCurve& contour, double a4_hz,
                                                                              const concurrency::CancelToken& token);

}  // namespace pitch
