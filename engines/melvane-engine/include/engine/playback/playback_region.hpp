#pragma once
// A stretch of the preview, as the loop and the play range hold it.

#include <utility>

namespace engine {

using PlaybackRegion = std::pair<double, double>;  // start, end in seconds

}  // namespace engine
