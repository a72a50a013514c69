#pragma once
// Pieces shared by the note spectrum and note segmentation.

#include <cstdint>

#include "pitch/analysis/pitch_track.hpp"

namespace pitch::detail {

// Nonzero hop, length and frame count; every frame on the 128-bit position
// grid and inside the take; confidences in 0..=1; finite level; any raw or
// accepted pitch finite and positive.
bool note_track_is_valid(const PitchTrack& track);

// Decimation d = ceil(rate / 48000), the rate after it, and the frame size:
// the smallest power of two >= floor(effective / 45), clamped to 256..=2048.
struct NoteSpectrumGeometry {
    std::uint32_t decimation = 1;
    std::uint32_t effective_rate = 0;
    std::uint64_t frame_size = 256;
};

NoteSpectrumGeometry note_spectrum_geometry(std::uint32_t source_rate);

}  // namespace pitch::detail
