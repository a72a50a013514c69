#pragma once
// Segmentation of a pitch contour into notes: voiced runs are cut where the
// boundary evidence peaks, at glides too slow for it and where the
// detector's confidence dips between sure frames, choosing the cuts by
// dynamic programming under a minimum note length; pieces too short or too
// unsteady to be sung notes join a neighbour, cuts and a run's first note
// start at the voice's onset (a cut in a level dip where the level rises
// out of it),
// runs the detector hardly believes give no note, a run goes on over a
// short dropout of the detector inside a held note, and a note ends where
// its pitch leaves it.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "pcm/audio_buffer.hpp"
#include "pitch/notes/note_sequence.hpp"
#include "pitch/notes/note_spectrum.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "sync/cancel_token.hpp"

namespace pitch {

struct NoteSegmentation {
    std::uint32_t min_note_frames = 3;  // 2..=32 contour frames
    float change_cents = 75.0f;         // 30..=400: pitch change that starts a new note
    float reattack_db = 7.0f;           // 2..=30: level dip that counts as a re-attack
    // 0..=32 contour frames: a piece of a run shorter than this joins the
    // neighbour nearer in pitch; 0 keeps every piece.
    std::uint32_t min_fragment_frames = 8;
    // 0..=32 contour frames each: a run's first note starts at the strongest
    // onset (spectral flux and level rise) from this many frames before its
    // first voiced frame to this many after; 0 and 0 start it there.
    std::uint32_t onset_back_frames = 2;
    std::uint32_t onset_ahead_frames = 6;
    // 0..=32 contour frames: a piece of a run shorter than this whose middle
    // half spans more than 0.4 x change_cents (a scoop, a fall or a glide
    // between notes, not a held pitch) joins the neighbour nearer in pitch;
    // 0 keeps them.
    std::uint32_t transition_frames = 12;
    // 0..=1: a voiced run whose mean confidence is below this (a breath, a
    // consonant, noise the detector half believed) gives no note, and a dip
    // of the confidence below it between frames of 0.88 or more (a
    // consonant the detector does not quite lose) can cut a run where the
    // detector is sure again; 0 keeps every run and cuts at no dip.
    float min_run_confidence = 0.75f;
    // 0..=32 contour frames: a cut inside a run moves to the strongest onset
    // within this many frames of it, then, when it falls in a level dip of
    // at least 0.55 x reattack_db (the lowest frame from onset_back_frames
    // before it to onset_ahead_frames after it), to where the level has
    // risen half way out of the dip; 0 leaves it where the pitch and level
    // evidence put it.
    std::uint32_t cut_onset_frames = 2;
    // 0..=8 contour frames: an unvoiced gap this short where the detector
    // lost a held note is bridged, the voiced runs on both sides becoming
    // one: three sure frames (confidence 0.88 or more) on either side whose
    // median pitches lie within half of change_cents, and the level of the
    // gap and the two frames after it within half of reattack_db of the
    // frame before (a consonant or a breath dips, a new attack rises);
    // 0 bridges none.
    std::uint32_t bridge_gap_frames = 2;
    // 0 or 10..=400 cents: a note ends before its last frames that lie more
    // than this from its median pitch (a release, a fall, the glide to the
    // next note), keeping min_note_frames; those frames belong to no note.
    // 0 keeps them.
    float release_cents = 45.0f;
};

// The settings the engine analyses imported takes with.
inline constexpr NoteSegmentation kImportedTakeSegmentation{3, 75.0f, 7.0f, 8, 2, 6, 12, 0.75f, 2, 2, 45.0f};

// Errors: InvalidInput "invalid minimum length, pitch-change or attack
// threshold" when a field is outside its range (NaN included). [any-thread]
[[nodiscard]] std::expected<void, NoteAnalysisError> validate_note_segmentation(const NoteSegmentation& settings);

// Compact JSON object, keys in declaration order, shortest float text:
// {"min_note_frames":3,"change_cents":75.0,"reattack_db":7.0,
// "min_fragment_frames":8,"onset_back_frames":2,"onset_ahead_frames":6,
// "transition_frames":12,"min_run_confidence":0.75,"cut_onset_frames":2,
// "bridge_gap_frames":2,"release_cents":45.0}. [any-thread]
std::string note_segmentation_json(const NoteSegmentation& settings);

// Where the flux values come from: nothing (all 0), the analysed take (flux
// computed for the frames needed) or a note spectrum computed beforehand.
using NoteFluxSource = std::variant<std::monostate, std::reference_wrapper<const pcm::AudioBuffer>,
                                    std::reference_wrapper<const NoteSpectrum>>;

// The notes of `track` inside `selection` (source frames; none is the whole
// take), ids 1, 2, ... in time order. Checks in order: settings, track
// validity (InvalidInput "invalid source pitch track"), cancellation,
// selection (InvalidInput "note analysis selection is outside the source"
// when empty or past the end), the spectrum's grid (InvalidInput "note
// spectrum differs from the pitch track's voiced grid"). Errors of the flux
// computation and of analyze_note_range are passed on unchanged; a note whose
// end lies before its start gives InvalidInput "invalid note range";
// IdsExhausted; Cancelled (before the runs, before each run and inside the
// boundary search). Nothing partial is returned. [any-thread]
[[nodiscard]] std::expected<NoteSequence, NoteAnalysisError> segment_notes(
    const PitchTrack& track, const NoteFluxSource& flux_source, std::optional<FrameRange> selection,
    const NoteSegmentation& settings, const concurrency::CancelToken& cancel);

// segment_notes with a spectrum of this track. [any-thread]
[[nodiscard]] std::expected<NoteSequence, NoteAnalysisError> analyze_notes(
    const PitchTrack& track, const NoteSpectrum& spectrum, std::optional<FrameRange> selection,
    const NoteSegmentation& settings, const concurrency::CancelToken& cancel);

// segment_notes with the analysed take, or without flux when `audio` is null. [any-thread]
[[nodiscard]] std::expected<NoteSequence, NoteAnalysisError> analyze_notes_in_selection(
    const PitchTrack& track, const pcm::AudioBuffer* audio, std::optional<FrameRange> selection,
    const NoteSegmentation& settings, const concurrency::CancelToken& cancel);

// Boundary offsets of one voiced run: ascending, from 0 to frames.size(),
// every segment at least min_note_frames long (and min_fragment_frames
// unless it is the only one) unless the run is shorter than twice
// min_note_frames, which stays one segment. Besides the boundary evidence's
// peaks, the cuts are chosen among the midpoints of glides that pass its
// ramp test on the contour averaged over pairs of frames (outside vibrato)
// and the ends of confidence dips (see min_run_confidence). Short pieces
// whose pitch moves (see transition_frames) join a neighbour, and each cut
// then moves as cut_onset_frames says. `flux` holds one value per frame
// (missing values count as 0); `frame_seconds` is hop / analysis rate.
// `settings` must be valid. Errors: Cancelled. [any-thread]
[[nodiscard]] std::expected<std::vector<std::size_t>, NoteAnalysisError> partition_note_boundaries(
    std::span<const PitchFrame> frames, std::span<const float> flux, float frame_seconds,
    const NoteSegmentation& settings, const concurrency::CancelToken& cancel);

}  // namespace pitch
