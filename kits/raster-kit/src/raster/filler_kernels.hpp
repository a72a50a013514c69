/*
 * Turns one prepared triangle or rectangle into runs of target pixels and fills or blends them. A
 * triangle filler gets its edges from setup_triangle, walk_rows finds the covered run of each row,
 * and a second callback moves the interpolated values down one row. A rectangle filler rounds the
 * bounds to a pixel range and goes through its rows directly. Values built up by repeated addition
 * are also stepped through the rows above the row window, so drawing in windows gives the same
 * pixels as drawing whole. The caller must have set the triangle fields its filler reads, such as
 * the combined colour for solid fills.
 */
#pragma once
// The triangle and rectangle fillers as templates over the set-up precision
// and a level's vector primitives (`Ops`). Each SIMD level's unit includes
// this header and instantiates it with its own primitives, so every level runs
// code compiled for it. Internal linkage, as for the pixel formulas.
//
// Ops provides, all noexcept and bit-identical across levels:
//   blend_row(source, destination, count)        source-over of a run
//   blend_gradient_span(tint, gradient, pixels, count)
//   fill(pixels, count, color)                   stores one colour

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "color/pixel_formulas.hpp"
#include "raster/contract.hpp"
#include "raster/pixel_surface.hpp"
#include "raster/raster_texture.hpp"
#include "raster/raster_triangle.hpp"
#include "raster/row_span_formula.hpp"
#include "raster/texel_sampling.hpp"
#include "raster/triangle_setup.hpp"

namespace raster::detail {
namespace {

constexpr std::size_t kChunk = 64;  // pixels of a stack run handed to Ops::blend_row
constexpr const char* kSliceText = "assertion failed: row slice inside the target";

// Multiplies two packed colours channel by channel, alpha included. The products are joined with
// OR, so each must fit in 8 bits or it would spill into the next channel.
inline std::uint32_t tint_of(std::uint32_t texel, std::uint32_t color) {
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) out |= mul_div255_of(channel(texel, k), channel(color, k)) << (8 * k);
    return out;
}

// Adds channel by channel and caps at 255: 200 + 100 gives 255. Without the cap, the carry of one
// channel would change the next.
inline std::uint32_t saturating_add(std::uint32_t dst, std::uint32_t src) {
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t v = channel(dst, k) + channel(src, k);
        out |= (v < 255 ? v : 255) << (8 * k);
    }
    return out;
}

// `count` pixels of the target from `index`, checked against its pixels.
inline std::uint32_t* target_slice(const PixelSurface& target, std::uint64_t index, std::uint64_t count) {
    // The count is compared with what is left after index, because index + count could wrap. The
    // first test must hold before the subtraction makes sense. With 100 pixels, index 90 and count
    // 20, 20 exceeds 10 and the check fails. A run that crosses the end of its row but stays in
    // the buffer passes, so the clip has to keep columns within the width.
    raster_check(index <= target.pixels.size() && count <= target.pixels.size() - index, kSliceText);
    return target.pixels.data() + index;
}

// ---- shared runs --------------------------------------------------------------

template <class Ops>
void blend_solid_run(std::uint32_t* pixels, std::size_t count, std::uint32_t color) {
    // With alpha 0, source-over keeps the destination at full weight and simply adds the colour,
    // so such a colour still brightens pixels and can't be skipped as invisible.
    if ((color >> 24) == 0) {
        for (std::size_t i = 0; i < count; ++i) pixels[i] = saturating_add(pixels[i], color);
        return;
    }
    std::array<std::uint32_t, kChunk> source;
    // One filled chunk serves as the source for the whole run; a count of 150 is blended as 64, 64
    // and 22 pixels.
    source.fill(color);
    for (std::size_t done = 0; done < count; done += kChunk) {
        Ops::blend_row(source.data(), pixels + done, std::min(kChunk, count - done));
    }
}

template <class Ops>
void blend_tinted_run(const std::uint32_t* texels, std::uint32_t color, std::uint32_t* pixels, std::size_t count) {
    std::array<std::uint32_t, kChunk> source;
    for (std::size_t done = 0; done < count; done += kChunk) {
        const std::size_t n = std::min(kChunk, count - done);
        // Only the first n entries are written, and blend_row is given the same n, so the
        // uninitialised rest of the array is not read.
        for (std::size_t i = 0; i < n; ++i) source[i] = tint_of(texels[done + i], color);
        Ops::blend_row(source.data(), pixels + done, n);
    }
}

// ---- triangle walk ------------------------------------------------------------

// Calls span(pixels, count, first) for every row's covered run inside the
// row window and next_row() after every row of the set-up's box up to the
// window's end, so rows above the window advance the interpolation as if
// they were drawn.
template <class Span, class NextRow>
void walk_rows(const PixelSurface& target, const TriangleSetup& setup, RowWindow rows, Span&& span,
               NextRow&& next_row) {
    const std::int64_t box_width = setup.x1 - setup.x0;
    // Narrow boxes use scan_of_row and do without reciprocals. Wider ones prepare the reciprocals
    // once, and all their rows share them.
    const bool scanned = box_width <= kScannedSpanWidth;
    const auto reciprocals =
        scanned ? std::array<DivisionReciprocal, 3>{} : prepare_row_divisions(setup.edges.functions);
    std::array<std::int64_t, 3> x_steps{};
    std::array<std::int64_t, 3> values{};
    for (int k = 0; k < 3; ++k) {
        x_steps[k] = setup.edges.functions[k].x_step;
        values[k] = setup.edges.functions[k].value;
    }
    // Rows below the window are not visited, as no later row needs their steps. The callbacks'
    // running values therefore stop at the window's end.
    const std::int64_t end = std::min<std::int64_t>(setup.y1, rows.end);
    for (std::int64_t y = setup.y0; y < end; ++y) {
        // Skipped rows are stepped one at a time because next_row may add floats: many rounded
        // additions can differ in the last bits from one multiplication, and a windowed drawing
        // would then differ from a whole one.
        if (y < rows.first) {
            for (int k = 0; k < 3; ++k) values[k] += setup.edges.functions[k].y_step;
            next_row();
            continue;
        }
        std::array<std::int64_t, 3> tests{};
        // The biases go into a copy used for the coverage test. Added to values itself, they would
        // pile up from row to row.
        for (int k = 0; k < 3; ++k) tests[k] = values[k] + setup.edges.biases[k];
        const RowSpan s = scanned ? scan_of_row(x_steps.data(), tests.data(), box_width)
                                  : span_of_row(x_steps.data(), tests.data(), box_width, reciprocals.data());
        // A row of the box may cover no pixel. The span is then left out, but the steps below
        // still run, or the following rows would use values of the wrong row.
        if (s.first < s.end) {
            const auto count = static_cast<std::uint64_t>(s.end - s.first);
            // s.first counts from the box's left edge, not the target's. With width 100, y 3, x0
            // 10 and a span of 2 to 7, the index is 312 and the count 5. The product is widened to
            // 64 bits first so that it can't overflow 32.
            const std::uint64_t index = static_cast<std::uint64_t>(y) * target.width +
                                        static_cast<std::uint64_t>(setup.x0 + s.first);
            span(target_slice(target, index, count), static_cast<std::size_t>(count), s.first);
        }
        for (int k = 0; k < 3; ++k) values[k] += setup.edges.functions[k].y_step;
        next_row();
    }
}

// The running value of a span's first pixel: row value + first x step.
inline ColorF span_start(const ColorF& row, const ColorF& step, std::int64_t first) {
    // Jumps to the first covered column with one multiplication: a row value of 0.25 with step
    // 0.125 and first 2 starts at 0.5.
    const auto f = static_cast<float>(first);
    ColorF out{};
    for (int k = 0; k < 4; ++k) out[k] = row[k] + f * step[k];
    return out;
}

inline ColorGradient uv_plane(const TriangleSetup& setup, const RasterTriangle& t) {
    // Texture coordinates ride in the first two of four colour channels, so the colour set-up can
    // serve them too. Readers must take u from entry 0 and v from entry 1.
    const std::array<ColorF, 3> uvs{ColorF{t.uvs[0].x, t.uvs[0].y, 0.0f, 0.0f},
                                    ColorF{t.uvs[1].x, t.uvs[1].y, 0.0f, 0.0f},
                                    ColorF{t.uvs[2].x, t.uvs[2].y, 0.0f, 0.0f}};
    return setup_color_gradient(setup.edges.functions, uvs, setup.inverse_doubled_area);
}

inline ColorGradient color_plane(const TriangleSetup& setup, const RasterTriangle& t) {
    return setup_color_gradient(setup.edges.functions, t.vertex_colors, setup.inverse_doubled_area);
}

// Walks the triangle with one interpolated plane per entry of `planes`
// (colour, texture coordinate); pixel(pixel, running...) computes each pixel.
template <class Pixel>
void walk_planes(const PixelSurface& target, const TriangleSetup& setup, RowWindow rows,
                 std::array<ColorGradient, 2>& planes, std::size_t plane_count, Pixel&& pixel) {
    walk_rows(
        target, setup, rows,
        [&](std::uint32_t* pixels, std::size_t count, std::int64_t first) {
            // Each span restarts from row_color, so rounding gathered along one row doesn't reach
            // the next. The walk changes the caller's planes, which makes them good for a single
            // walk.
            for (std::size_t p = 0; p < plane_count; ++p) {
                planes[p].running_color = span_start(planes[p].row_color, planes[p].step_per_column, first);
            }
            for (std::size_t i = 0; i < count; ++i) {
                // Both running values are passed even when plane_count is 1; the second is then an
                // unused default that the callback must ignore.
                pixels[i] = pixel(pixels[i], planes[0].running_color, planes[1].running_color);
                for (std::size_t p = 0; p < plane_count; ++p) {
                    advance(planes[p].running_color, planes[p].step_per_column);
                }
            }
        },
        [&] {
            for (std::size_t p = 0; p < plane_count; ++p) advance(planes[p].row_color, planes[p].step_per_row);
        });
}

// ---- the six triangle fillers ---------------------------------------------------

template <Precision P, class Ops>
void blend_triangle_textured_gradient_of(const PixelSurface& target, const RasterTriangle& t,
                                         const RasterTexture& texture) {
    const auto setup = setup_triangle(t.positions, t.clip, P);
    if (!setup) return;
    // The order of the planes fixes the order of the callback's arguments: colour first, then
    // texture coordinate.
    std::array<ColorGradient, 2> planes{color_plane(*setup, t), uv_plane(*setup, t)};
    walk_planes(target, *setup, t.rows, planes, 2, [&](std::uint32_t dst, const ColorF& color, const ColorF& uv) {
        const std::uint32_t texel = sample_texel(texture, uv[0], uv[1]);
        std::uint32_t source = 0;
        for (int k = 0; k < 4; ++k) {
            // The interpolated colour is rounded to a byte before it is multiplied by the texel,
            // so the product is done in integers.
            source |= mul_div255_of(unit_to_byte_of(color[k]), channel(texel, k)) << (8 * k);
        }
        return blend_over_of(dst, source);
    });
}

template <Precision P, class Ops>
void blend_triangle_textured_of(const PixelSurface& target, const RasterTriangle& t, const RasterTexture& texture) {
    const auto setup = setup_triangle(t.positions, t.clip, P);
    if (!setup) return;
    // The texture coordinate is plane 0 here, unlike in the gradient version, and the empty second
    // plane only fills the array.
    std::array<ColorGradient, 2> planes{uv_plane(*setup, t), ColorGradient{}};
    walk_planes(target, *setup, t.rows, planes, 1, [&](std::uint32_t dst, const ColorF& uv, const ColorF&) {
        return blend_over_of(dst, tint_of(sample_texel(texture, uv[0], uv[1]), t.uniform));
    });
}

template <Precision P, class Ops>
void fill_triangle_gradient_of(const PixelSurface& target, const RasterTriangle& t) {
    const auto setup = setup_triangle(t.positions, t.clip, P);
    if (!setup) return;
    std::array<ColorGradient, 2> planes{color_plane(*setup, t), ColorGradient{}};
    // The destination argument is ignored and the pixel is overwritten, so the caller must know
    // that the result is opaque.
    walk_planes(target, *setup, t.rows, planes, 1,
                [&](std::uint32_t, const ColorF& color, const ColorF&) { return gradient_source(color, t.texel); });
}

template <Precision P, class Ops>
void blend_triangle_gradient_of(const PixelSurface& target, const RasterTriangle& t) {
    const auto setup = setup_triangle(t.positions, t.clip, P);
    if (!setup) return;
    ColorGradient gradient = color_plane(*setup, t);
    walk_rows(
        target, *setup, t.rows,
        [&](std::uint32_t* pixels, std::size_t count, std::int64_t first) {
            // The whole run goes to the level's own primitive, which needs running_color set to
            // the run's first pixel. row_color is left for the row step below.
            gradient.running_color = span_start(gradient.row_color, gradient.step_per_column, first);
            Ops::blend_gradient_span(t.texel, gradient, pixels, count);
        },
        [&] { advance(gradient.row_color, gradient.step_per_row); });
}

// Hands every covered run of the triangle to run(pixels, count).
template <Precision P, class Run>
void triangle_runs(const PixelSurface& target, const RasterTriangle& t, Run&& run) {
    const auto setup = setup_triangle(t.positions, t.clip, P);
    if (!setup) return;
    // A solid colour needs neither the run's starting column nor a row step, so the first is
    // dropped and the second is empty.
    walk_rows(
        target, *setup, t.rows, [&](std::uint32_t* pixels, std::size_t count, std::int64_t) { run(pixels, count); },
        [] {});
}

template <Precision P, class Ops>
void fill_triangle_solid_of(const PixelSurface& target, const RasterTriangle& t) {
    // The colour is t.combined, the texel already multiplied by the uniform colour. It is stored
    // as it stands, so the mesh walk comes here only when its alpha is 255.
    triangle_runs<P>(target, t, [&](std::uint32_t* pixels, std::size_t count) { Ops::fill(pixels, count, t.combined); });
}

template <Precision P, class Ops>
void blend_triangle_solid_of(const PixelSurface& target, const RasterTriangle& t) {
    triangle_runs<P>(target, t,
                     [&](std::uint32_t* pixels, std::size_t count) { blend_solid_run<Ops>(pixels, count, t.combined); });
}

// ---- rectangles -----------------------------------------------------------------

struct PixelRange {
    // Half-open ranges in target pixels: columns c0 up to but not including c1, rows r0 up to but
    // not including r1.
    std::uint32_t c0 = 0;
    std::uint32_t c1 = 0;
    std::uint32_t r0 = 0;
    std::uint32_t r1 = 0;
};

// a + 0.5 truncated toward zero, saturating to 64 bits.
inline std::int64_t round_bound(float a) {
    const float r = a + 0.5f;
    // The limits are 2^63, beyond which the cast would be undefined. NaN passes both tests, so
    // callers must reject it first, as rect_range does.
    if (r >= 9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

// The pixels whose centres c satisfy min < c <= max, inside the clip; false
// when the box is not finite or the range is empty.
inline bool rect_range(const RasterTriangle& t, PixelRange& range) {
    const RectF& b = t.bounds;
    if (!std::isfinite(b.min_x) || !std::isfinite(b.min_y) || !std::isfinite(b.max_x) || !std::isfinite(b.max_y)) {
        return false;
    }
    // Bounds from 2.5 to 5.5 give c0 = 3 and c1 = 6, the pixels with centres 3.5, 4.5 and 5.5. A
    // neighbour starting at 5.5 begins at column 6, so a shared edge is neither drawn twice nor
    // left open.
    const std::int64_t c0 = std::max<std::int64_t>(round_bound(b.min_x), t.clip.x0);
    const std::int64_t c1 = std::min<std::int64_t>(round_bound(b.max_x), t.clip.x1);
    const std::int64_t r0 = std::max<std::int64_t>(round_bound(b.min_y), t.clip.y0);
    const std::int64_t r1 = std::min<std::int64_t>(round_bound(b.max_y), t.clip.y1);
    // Rejecting empty ranges here lets later code subtract the unsigned ends without wrapping. The
    // clip has already brought the values into 32 bits, so the casts below lose nothing.
    if (c1 <= c0 || r1 <= r0) return false;
    range = {static_cast<std::uint32_t>(c0), static_cast<std::uint32_t>(c1), static_cast<std::uint32_t>(r0),
             static_cast<std::uint32_t>(r1)};
    return true;
}

// Calls row(pixels, count, row index in the range) for the range's rows
// inside the window, and skipped() for each of its rows above the window.
template <class Row, class Skipped>
void for_each_rect_row(const PixelSurface& target, const PixelRange& range, RowWindow rows, Row&& row,
                       Skipped&& skipped) {
    const std::uint32_t n = range.c1 - range.c0;
    const std::uint32_t end = std::min(range.r1, rows.end);
    for (std::uint32_t r = range.r0; r < end; ++r) {
        if (r < rows.first) {
            skipped();
            continue;
        }
        // The row number counts from the range's top, not the window's. With r0 = 10 and a window
        // starting at 14, the first call gets 4 and so finds the same texture row as a whole
        // drawing.
        row(target_slice(target, static_cast<std::uint64_t>(r) * target.width + range.c0, n), n, r - range.r0);
    }
}

template <class Row>
void for_each_rect_row(const PixelSurface& target, const PixelRange& range, RowWindow rows, Row&& row) {
    for_each_rect_row(target, range, rows, row, [] {});
}

template <class Ops>
void fill_rect_solid_of(const PixelSurface& target, const RasterTriangle& t) {
    PixelRange range;
    // Coverage comes from t.bounds alone; t.positions is not read, because both triangles of a
    // rectangle share these bounds.
    if (!rect_range(t, range)) return;
    for_each_rect_row(target, range, t.rows,
                      [&](std::uint32_t* pixels, std::uint32_t n, std::uint32_t) { Ops::fill(pixels, n, t.combined); });
}

template <class Ops>
void blend_rect_solid_of(const PixelSurface& target, const RasterTriangle& t) {
    PixelRange range;
    if (!rect_range(t, range)) return;
    for_each_rect_row(target, range, t.rows, [&](std::uint32_t* pixels, std::uint32_t n, std::uint32_t) {
        blend_solid_run<Ops>(pixels, n, t.combined);
    });
}

// Where the one-to-one copy starts in the texture, when every pixel centre of
// the range stays within 0.01 texel of a texel centre.
inline bool one_to_one_origin(const RasterTexture& texture, const PixelRange& range, Vec2 start, Vec2 step,
                              Vec2 uv_max, std::uint32_t& tx, std::uint32_t& ty) {
    // Converts to texels: where the first pixel centre samples, how far one pixel moves, and where
    // the mapping ends.
    const float t_x = start.x * texture.width_f;
    const float t_y = start.y * texture.height_f;
    const float s_x = step.x * texture.width_f;
    const float s_y = step.y * texture.height_f;
    const float end_x = uv_max.x * texture.width_f;
    const float end_y = uv_max.y * texture.height_f;
    for (const float f : {t_x, t_y, s_x, s_y, end_x, end_y}) {
        if (!std::isfinite(f)) return false;
    }
    if (t_x < 0.0f || t_y < 0.0f || end_x < 0.0f || end_y < 0.0f) return false;
    const float e_x = std::fabs(s_x - 1.0f);
    const float e_y = std::fabs(s_y - 1.0f);
    if (!(e_x < 0.01f) || !(e_y < 0.01f)) return false;
    const auto cols = static_cast<float>(range.c1 - range.c0 - 1);
    const auto rows = static_cast<float>(range.r1 - range.r0 - 1);
    const float floor_x = std::floor(t_x);
    const float floor_y = std::floor(t_y);
    // The step error grows with each column, so the last one decides. For 51 columns, a start at
    // 5.502 and a step of 1.0001, the sum is 50 * 0.0001 + 0.002 = 0.007 and passes; 101 columns
    // give 0.012 and fall back to sampling.
    if (!(cols * e_x + std::fabs(t_x - floor_x - 0.5f) < 0.01f)) return false;
    if (!(std::fabs(t_y - floor_y - 0.5f) + e_y * rows < 0.01f)) return false;
    // The limit is 2^32. It keeps the casts defined and the 64-bit sums below free of overflow.
    if (floor_x >= 4294967296.0f || floor_y >= 4294967296.0f) return false;
    const auto x = static_cast<std::uint64_t>(floor_x);
    const auto y = static_cast<std::uint64_t>(floor_y);
    // The copy reads texels by index with no sampling rule for coordinates outside, so the whole
    // block must lie inside the texture, and the texture must hold all the texels its size claims.
    if (x + (range.c1 - range.c0) > texture.width || y + (range.r1 - range.r0) > texture.height) return false;
    if (static_cast<std::uint64_t>(texture.width) * texture.height > texture.texels.size()) return false;
    tx = static_cast<std::uint32_t>(x);
    ty = static_cast<std::uint32_t>(y);
    return true;
}

template <class Ops>
void blend_rect_textured_of(const PixelSurface& target, const RasterTriangle& t, const RasterTexture& texture) {
    PixelRange range;
    if (!rect_range(t, range)) return;
    const auto& uv = t.uvs;
    // Three corners are enough to find both extremes. The smallest coordinates belong to the
    // top-left corner, since is_axis_aligned_quad turns down mirrored and rotated mappings, which
    // are then drawn as triangles.
    const Vec2 uv_min{std::min({uv[0].x, uv[1].x, uv[2].x}), std::min({uv[0].y, uv[1].y, uv[2].y})};
    const Vec2 uv_max{std::max({uv[0].x, uv[1].x, uv[2].x}), std::max({uv[0].y, uv[1].y, uv[2].y})};
    // The divisors are above zero: a range with at least one column and one row needs each maximum
    // to lie above its minimum.
    const Vec2 step{(uv_max.x - uv_min.x) / (t.bounds.max_x - t.bounds.min_x),
                    (uv_max.y - uv_min.y) / (t.bounds.max_y - t.bounds.min_y)};
    const auto distance = [](float pixel, float edge) {
        const float d = pixel - edge;
        return d > 0.0f ? d : 0.0f;  // NaN gives 0
    };
    // How far the first pixel lies past the box edge, mostly because of the clip. A box from 10
    // clipped at 14 gives 4; one from 3.25 starts at column 3, and its -0.25 becomes 0.
    const float d_x = distance(static_cast<float>(range.c0), t.bounds.min_x);
    const float d_y = distance(static_cast<float>(range.r0), t.bounds.min_y);
    // Samples at the first pixel's centre, half a step in. With step 0.01, distance 4 and minimum
    // 0.2, the start is 0.005 + 0.04 + 0.2 = 0.245.
    const Vec2 start{0.5f * step.x + (d_x * step.x + uv_min.x), 0.5f * step.y + (d_y * step.y + uv_min.y)};

    std::uint32_t tx = 0;
    std::uint32_t ty = 0;
    if (one_to_one_origin(texture, range, start, step, uv_max, tx, ty)) {
        for_each_rect_row(target, range, t.rows, [&](std::uint32_t* pixels, std::uint32_t n, std::uint32_t r) {
            // The texel row follows from r, with no running value, so rows above the window need
            // no callback here.
            const std::uint64_t index = static_cast<std::uint64_t>(ty + r) * texture.width + tx;
            raster_check(index + n <= texture.texels.size(), "assertion failed: texel row inside the texture");
            blend_tinted_run<Ops>(texture.texels.data() + index, t.uniform, pixels, n);
        });
        return;
    }
    // v is a running sum over rows, so the last callback must step it for rows above the window
    // too; otherwise the first drawn row would sample the top of the texture area.
    float v = start.y;
    for_each_rect_row(
        target, range, t.rows,
        [&](std::uint32_t* pixels, std::uint32_t n, std::uint32_t) {
            // u starts afresh on each row, which gives all rows the same columns of the texture.
            float u = start.x;
            for (std::uint32_t i = 0; i < n; ++i) {
                pixels[i] = blend_over_of(pixels[i], tint_of(sample_texel(texture, u, v), t.uniform));
                u = u + step.x;
            }
            v = v + step.y;
        },
        [&] { v = v + step.y; });
}

}  // namespace
}  // namespace raster::detail
