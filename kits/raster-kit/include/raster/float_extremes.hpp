#pragma once
// std::fmin and std::fmax inlined for loops over every vertex: on x86-64 the
// C library's functions are calls, which cost more than the comparison. Two
// numbers give x < y ? x : y (x > y ? x : y), as the library's minss (maxss)
// does; a NaN takes the library's own path.

#include <cmath>

namespace raster {

[[nodiscard]] inline float least_of(float x, float y) {
    if (x == x && y == y) return x < y ? x : y;
    return std::fmin(x, y);
}

[[nodiscard]] inline float greatest_of(float x, float y) {
    if (x == x && y == y) return x > y ? x : y;
    return std::fmax(x, y);
}

}  // namespace raster
