/*
 * Reads one colour from a texture at the coordinates u, v. sample_texel decodes the wrap and
 * filter options, takes the stored first texel as a shortcut at the origin, and otherwise wraps
 * the coordinates, scales them to texels and passes them to the nearest or the linear path. NaN
 * survives the wrapping and only becomes an integer in saturating_int32; each path then brings its
 * indices into the texture, and texel_at checks the result.
 */
#include "raster/texel_sampling.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "color/pixel_formulas.hpp"
#include "raster/contract.hpp"

namespace raster {

namespace {

enum class Wrap : std::uint8_t { clamp, repeat, mirror };

Wrap wrap_of(const RasterTexture& t) {
    // Option values other than 0 and 1 all select mirror.
    switch (t.options[kWrapOption]) {
    case 0: return Wrap::clamp;
    case 1: return Wrap::repeat;
    default: return Wrap::mirror;
    }
}

// A coordinate into 0..1; NaN stays NaN.
float wrap_unit(float c, Wrap wrap) {
    switch (wrap) {
    case Wrap::clamp: return c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    case Wrap::repeat: {
        const float f = std::fmod(c, 1.0f);  // exact, with the sign of c
        // -0.25 becomes 0.75. A tiny negative remainder can round up to exactly 1, which nearest
        // sampling clamps to the last texel.
        return f < 0.0f ? f + 1.0f : f;
    }
    case Wrap::mirror: break;
    }
    // Mirroring has a period of 2: 1.25 folds back to 0.75, while -0.25 becomes 1.75 and then
    // 0.25.
    float f = std::fmod(c, 2.0f);
    if (f < 0.0f) f = f + 2.0f;
    return f > 1.0f ? 2.0f - f : f;
}

// Truncation to a saturating signed 32-bit integer; NaN gives 0.
std::int64_t saturating_int32(float f) {
    // Only NaN differs from itself. It and values out of range must be caught before the cast,
    // whose result is undefined for them.
    if (!(f == f)) return 0;
    if (f <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    if (f >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(f);
}

// An integer texel index of one axis under the wrap mode (extent >= 1).
std::int64_t wrap_index(std::int64_t i, std::int64_t extent, Wrap wrap) {
    switch (wrap) {
    case Wrap::clamp: return i < 0 ? 0 : (i > extent - 1 ? extent - 1 : i);
    case Wrap::repeat: {
        raster_check(extent != 0, "assertion failed: wrap divisor != 0");
        const std::int64_t r = i % extent;
        // The remainder takes the sign of i, so with extent 4 index -1 gives -1 and needs the
        // extent added to reach 3.
        return r < 0 ? r + extent : r;
    }
    case Wrap::mirror: break;
    }
    // One period runs forward and back with the edge texel repeated: with extent 4, index 4 gives
    // min(4, 3) = 3, and -1 becomes 7 and gives 0.
    const std::int64_t period = 2 * extent;
    raster_check(period != 0, "assertion failed: wrap divisor != 0");
    std::int64_t r = i % period;
    if (r < 0) r += period;
    return std::min(r, period - 1 - r);
}

std::uint32_t texel_at(const RasterTexture& t, std::int64_t x, std::int64_t y) {
    const std::int64_t index = y * std::int64_t{t.width} + x;
    raster_check(index >= 0 && static_cast<std::uint64_t>(index) < t.texels.size(),
                 "assertion failed: texel index < texel count");
    return t.texels[static_cast<std::size_t>(index)];
}

float unit_channel(std::uint32_t texel, int k) { return static_cast<float>(detail::channel(texel, k)) / 255.0f; }

std::uint32_t sample_nearest(const RasterTexture& t, float tx, float ty) {
    // A wrapped coordinate of 1 scales to the full width, one past the last column, so the clamp
    // is needed for ordinary input too.
    const std::int64_t x = std::clamp<std::int64_t>(saturating_int32(tx), 0, t.last_column);
    const std::int64_t y = std::clamp<std::int64_t>(saturating_int32(ty), 0, t.last_row);
    return texel_at(t, x, y);
}

std::uint32_t sample_linear(const RasterTexture& t, float tx, float ty, Wrap wrap) {
    // Texel centres lie at half positions. For tx = 2.25, sx is 1.75, x0 is 1 and fx is 0.75, so
    // texel 2 gets three quarters of the horizontal weight.
    const float sx = tx - 0.5f;
    const float sy = ty - 0.5f;
    const std::int64_t x0 = saturating_int32(std::floor(sx));
    const std::int64_t y0 = saturating_int32(std::floor(sy));
    const float fx = sx - static_cast<float>(x0);
    const float fy = sy - static_cast<float>(y0);
    const std::int64_t wx0 = wrap_index(x0, t.width, wrap);
    const std::int64_t wy0 = wrap_index(y0, t.height, wrap);
    if (fx == 0.0f && fy == 0.0f) return texel_at(t, wx0, wy0);  // a texel centre: no rounding
    const std::int64_t wx1 = wrap_index(x0 + 1, t.width, wrap);
    const std::int64_t wy1 = wrap_index(y0 + 1, t.height, wrap);
    const std::uint32_t t00 = texel_at(t, wx0, wy0);
    const std::uint32_t t10 = texel_at(t, wx1, wy0);
    const std::uint32_t t01 = texel_at(t, wx0, wy1);
    const std::uint32_t t11 = texel_at(t, wx1, wy1);
    const float w00 = (1.0f - fx) * (1.0f - fy);
    const float w01 = (1.0f - fx) * fy;
    const float w10 = fx * (1.0f - fy);
    const float w11 = fx * fy;
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        // Float addition is not associative, so regrouping these terms can change the last bits
        // and with them the rounded byte.
        const float s = ((unit_channel(t00, k) * w00 + unit_channel(t01, k) * w01) + unit_channel(t10, k) * w10) +
                        unit_channel(t11, k) * w11;
        out |= detail::unit_to_byte_of(s) << (8 * k);
    }
    return out;
}

}  // namespace

std::uint32_t sample_texel(const RasterTexture& texture, float u, float v) {
    const Wrap wrap = wrap_of(texture);
    const bool linear = texture.options[kFilterOption] != 0;
    // At 0, 0 only linear repeat reaches past the first texel (to the opposite edges).
    if (u == 0.0f && v == 0.0f && !(linear && wrap == Wrap::repeat)) return texture.first_texel;
    const float tx = wrap_unit(u, wrap) * texture.width_f;
    const float ty = wrap_unit(v, wrap) * texture.height_f;
    return linear ? sample_linear(texture, tx, ty, wrap) : sample_nearest(texture, tx, ty);
}

}  // namespace raster
