#pragma once
// The spectrum the grid may draw under the notes, owned by the caller.

#include <cstdint>
#include <vector>

namespace kavri_pitch {

// Magnitudes 0..1, frame after frame, `bins` to a frame; bins are spaced
// linearly from `first_bin_hz` to `last_bin_hz`. A record whose frames × bins
// exceeds the list, or whose times or frequencies are not finite, is not drawn.
struct CanvasSpectrum {
    std::vector<float> magnitudes;
    std::uint64_t frames = 0;
    std::uint64_t bins = 0;
    double start = 0.0;  // seconds of the first frame
    double end = 0.0;    // seconds after the last frame
    float first_bin_hz = 0.0f;
    float last_bin_hz = 0.0f;
};

}  // namespace kavri_pitch
