#pragma once
// Spectral onsets on a contour's frame grid: one flux value per frame of a
// PitchTrack, measured on the analysed take itself.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "pcm/audio_buffer.hpp"
#include "pitch/notes/note_sequence.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "sync/cancel_token.hpp"

namespace pitch {

// Immutable once built; shared read-only. [any-thread]
struct NoteSpectrum {
    std::vector<bool> voiced;  // one per track frame: the frame has a pitch
    std::vector<float> flux;   // one per track frame, 0..=1; 0 where unvoiced
    std::uint64_t source_frames = 0;
    std::uint32_t source_rate = 0;
    std::uint32_t analysis_rate = 0;
    std::uint32_t analysis_hop = 0;
};

// The note spectrum of `track` measured on `audio`, the take it was detected
// from. Errors (InvalidInput texts): "invalid pitch track for spectrum", then
// those of compute_note_flux. Nothing partial is returned. [any-thread]
[[nodiscard]] std::expected<NoteSpectrum, NoteAnalysisError> analyze_note_spectrum(
    const PitchTrack& track, const pcm::AudioBuffer& audio, const concurrency::CancelToken& cancel);

// Flux of `frames`, a contiguous stretch of `track.frames` in track order, one
// value per frame. Each voiced frame compares the sum-normalised Hann magnitude
// spectrum of a window centred on its source position with the previous
// frame's; an unvoiced frame gives 0 and restarts from silence, so the first
// voiced frame after it gives 1 (0 on digital silence).
// Errors: InvalidInput "invalid PCM for note spectrum" (fails validate_pcm),
// InvalidInput "note spectrum source differs from pitch analysis" (rate or
// frame count differs from the track), Spectrum (transform failure),
// Cancelled (tested once per frame). [any-thread]
[[nodiscard]] std::expected<std::vector<float>, NoteAnalysisError> compute_note_flux(
    const PitchTrack& track, const pcm::AudioBuffer& audio, std::span<const PitchFrame> frames,
    const concurrency::CancelToken& cancel);

// Mean of max(current - previous, 0) over the first min(sizes) bins; 0 when
// either is empty. [any-thread]
float spectral_flux(std::span<const float> previous, std::span<const float> current);

}  // namespace pitch
