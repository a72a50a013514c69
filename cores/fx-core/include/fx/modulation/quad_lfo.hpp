#pragma once
// Four LFO values from one phase, each at its own phase offset, with a
// symmetry skew and a shape between cosine and a squarer wave. [audio-thread]

#include <array>

namespace fx {

// For each offset: x = (offset + phase) modulo 1; y = 0.5 x / s below the
// symmetry s, else 0.5 + 0.5 (x - s) / (1 - s); c = cos(2 pi y); the value is
// c + shape x (7c / (6|c| + 1) - c). Shape 0 is the skewed cosine, shape 1
// flattens it towards +-1 while keeping +-1 at the extremes.
std::array<double, 4> shape_quad_lfo(const std::array<double, 4>& offsets, double phase, double symmetry,
                                     double shape) noexcept;

}  // namespace fx
