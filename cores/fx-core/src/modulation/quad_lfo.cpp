/*
 * Turns one phase into four offset cosine values without keeping state, warping each cycle by
 * symmetry and flattening its peaks by shape.
 */
#include "fx/modulation/quad_lfo.hpp"

#include <cmath>
#include <numbers>

namespace fx {

std::array<double, 4> shape_quad_lfo(const std::array<double, 4>& offsets, double phase, double symmetry,
                                     double shape) noexcept {
    std::array<double, 4> values{};
    for (std::size_t i = 0; i < 4; ++i) {
        const double sum = offsets[i] + phase;
        const double x = sum - std::floor(sum);
        // Values of x below symmetry fill the first half cycle: symmetry 0.25 maps x = 0.125 to y
        // = 0.25.
        const double y = x < symmetry ? 0.5 * x / symmetry : 0.5 + 0.5 * (x - symmetry) / (1.0 - symmetry);
        const double c = std::cos(2.0 * std::numbers::pi * y);
        values[i] = c + shape * (7.0 * c / (6.0 * std::fabs(c) + 1.0) - c);
    }
    return values;
}

}  // namespace fx
