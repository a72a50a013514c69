#include "fx/filters/polyphase_sinc_table.hpp"

#include <cmath>
#include <numbers>

namespace fx {

namespace {

// sin(pi z)/(pi z) with sinc(0) = 1, exactly 0 at the other whole numbers
// (where the window ends), which sin(pi z) in floating point misses by 1e-16.
double sinc(double z) {
    if (z == 0.0) return 1.0;
    if (z == std::round(z)) return 0.0;
    return std::sin(std::numbers::pi * z) / (std::numbers::pi * z);
}

PolyphaseSincTable build_table() {
    PolyphaseSincTable table{};
    table[8 * 64] = 1.0f;
    for (int i = 1; i < kPolyphasePhases; ++i) {
        double taps[kPolyphaseTaps];
        double sum = 0.0;
        for (int j = 0; j < kPolyphaseTaps; ++j) {
            const double x = i / 8.0 + j - 64;
            const double y = (j - 64) / 64.0;
            taps[j] = sinc(x) * sinc(y);
            sum += taps[j];
        }
        for (int j = 0; j < kPolyphaseTaps; ++j) table[8 * j + i] = static_cast<float>(taps[j] / sum);
    }
    return table;
}

}  // namespace

const PolyphaseSincTable& polyphase_sinc_table() noexcept {
    static const PolyphaseSincTable table = build_table();
    return table;
}

}  // namespace fx
