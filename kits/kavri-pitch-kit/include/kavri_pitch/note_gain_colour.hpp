#pragma once
// The note blobs' fill for a loudness level, for views that colour by it.

#include "kavri/color.hpp"

namespace kavri_pitch {

// The four-stop ramp over (level − 0.16) / 0.88 within 0..1 (NaN reads as
// 0), in the dark or light appearance's stops; the same fill the canvas
// gives a note of that level.
kavri::Color note_gain_colour(float level, bool dark);

}  // namespace kavri_pitch
