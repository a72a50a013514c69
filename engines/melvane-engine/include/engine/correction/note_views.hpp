#pragma once
// What the note canvas draws of each note of a clip: its span on the project
// clock, detected and target pitch, correction amount, level and shape; and
// the clip placement and conversions every piece of correction data shares.
// All functions are pure. [any-thread on values nobody changes]

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/clip/clip_context.hpp"
#include "engine/import/waveform.hpp"
#include "engine/model/project.hpp"
#include "pitch/correction/correction.hpp"
#include "pitch/correction/pitch_curve.hpp"
#include "pitch/notes/note_sequence.hpp"
#include "resample/time_map.hpp"

namespace engine {

// A clip on the project clock: source frames map through the time map, then
// seconds = render frame / asset rate + start.
struct ProjectClockPlacement {
    resample::TimeMap time_map;
    double start_seconds = 0.0;  // clip position / project rate
    std::uint32_t asset_rate = 0;
};

// The placement of `clip`; a project rate of 0 puts the clip at 0 s.
ProjectClockPlacement project_clock_placement(const Clip& clip, std::uint32_t project_rate, std::uint32_t asset_rate);

// The automatic target of one note.
struct NoteTarget {
    pitch::NoteId note;
    pitch::Target target;
    friend bool operator==(const NoteTarget&, const NoteTarget&) = default;
};

// The pairs the target curve builder reads, in the same order.
std::vector<std::pair<pitch::NoteId, pitch::Target>> to_automatic_targets(std::span<const NoteTarget> targets);

struct NoteView {
    std::vector<float> envelope;  // 24 samples in 0.08..=1, or the 4-sample fallback shape
    std::uint64_t id = 0;
    std::uint64_t key = 0;  // the id again
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // source frames, exclusive
    double start_seconds = 0.0;
    double end_seconds = 0.0;   // project clock
    float center_pitch = 0.0f;  // MIDI pitch units
    float detected_pitch = 0.0f;
    float target_pitch = 0.0f;
    float manual_cents = 0.0f;
    float correction_cents = 0.0f;
    float loudness = 0.0f;  // 0.1..=1
    float vibrato_depth_cents = 0.0f;
    float vibrato_rate_hz = 0.0f;
    float vibrato_preserve = 0.0f;
    float drift = 0.0f;
    float formant_semitones = 0.0f;  // project plus note shift, -12..=12
    float note_formant_semitones = 0.0f;
    float gain_db = 0.0f;
    float leveling_db = 0.0f;
    float fine_cents = 0.0f;
    std::uint8_t edit_sets_vibrato_preserve = 0;
    std::uint8_t edit_sets_drift = 0;
    bool edited = false;

    friend bool operator==(const NoteView&, const NoteView&) = default;
};

// MIDI pitch of `frequency_hz` against A4 = `concert_pitch_hz`; none unless
// the frequency is positive and finite and the result is a finite f32.
std::optional<float> midi_pitch_of(double concert_pitch_hz, double frequency_hz);

// Seconds on the project clock of the source span [start, end): from the
// first mapped render range's start to the last one's end. None when nothing
// of the span maps (a cut, past the map) or the asset rate is 0.
std::optional<std::pair<double, double>> map_span_seconds(const ProjectClockPlacement& placement, std::uint64_t start,
                                                          std::uint64_t end);

struct NoteLevel {
    float loudness = 0.0f;        // 0.1..=1
    std::vector<float> envelope;  // 24 samples, or 4 for the fallback
    friend bool operator==(const NoteLevel&, const NoteLevel&) = default;
};

// The normaliser of the overview's levels: 1 without an overview or levels,
// 0.05 for an empty finest level, else its largest absolute peak, at least 0.05.
float overview_peak(const WaveformOverview* overview);

// Level and shape of one note from the finest level of `overview` (nullptr:
// none) normalised by `peak` (overview_peak); the shape from the note's
// confidence when there is no overview or the note starts past its bins.
// None for a note whose end is not after its start.
std::optional<NoteLevel> note_level(const pitch::Note& note, const WaveformOverview* overview, float peak);

// One gain in dB per loudness, pulling each towards the median (kept within
// 0.25..=0.85) with strength 0.85 x leveling and a limit of 8.5 x leveling
// dB (0.5 to 8.5). All 0 for leveling below 0.01 (NaN counts as 0).
std::vector<float> leveling_gains(std::span<const float> loudness, float leveling);

// The views of the notes that show: a note is left out when its span is
// empty, does not map onto the project clock or lasts 0.002 s or less, or
// when its center has no MIDI pitch. `curve` is the clip's target curve, the
// pitch read inside each note; `overview` may be nullptr; `formant_shift` is
// the project's effective formant shift in semitones.
std::vector<NoteView> build_note_views(std::span<const pitch::Note> notes, const Clip& clip,
                                       std::span<const NoteTarget> targets, const ClipContext& context,
                                       const pitch::PitchCurve& curve, const WaveformOverview* overview,
                                       float formant_shift, const ProjectClockPlacement& placement,
                                       double concert_pitch_hz);

}  // namespace engine
