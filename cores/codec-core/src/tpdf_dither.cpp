#include "codec/tpdf_dither.hpp"

#include <algorithm>
#include <cmath>

namespace codec {

namespace {

constexpr std::uint64_t kGoldenStep = 0x9E3779B97F4A7C15ULL;

std::uint64_t splitmix64_output(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double unit_interval(std::uint64_t z) { return static_cast<double>(splitmix64_output(z) >> 11) * 0x1.0p-53; }

}  // namespace

TpdfDitherState TpdfDitherState::from(const Dither& dither) {
    if (const auto* tpdf = std::get_if<TpdfDither>(&dither)) return {true, tpdf->seed};
    return {};
}

std::int32_t quantize_sample(float x, unsigned bits, TpdfDitherState& dither) {
    const double scale = bits == 24 ? 8388608.0 : 32768.0;
    double d = 0.0;
    if (dither.active) {
        const std::uint64_t z1 = dither.state + kGoldenStep;
        const std::uint64_t z2 = dither.state + kTpdfDitherStep;
        dither.state = z2;
        d = unit_interval(z1) - unit_interval(z2);
    }
    const double v = static_cast<double>(x) * scale + d;
    if (std::isnan(v)) return 0;
    // Beyond the range the clamp decides; inside it |v| < 2^24, where the
    // fraction below is exact and rounds halves away from zero.
    if (v >= scale) return static_cast<std::int32_t>(scale - 1.0);
    if (v <= -scale) return static_cast<std::int32_t>(-scale);
    auto whole = static_cast<std::int32_t>(v);
    const double fraction = v - whole;
    whole += static_cast<std::int32_t>(fraction >= 0.5) - static_cast<std::int32_t>(fraction <= -0.5);
    return std::min(whole, static_cast<std::int32_t>(scale - 1.0));
}

}  // namespace codec
