#pragma once
// A target with a sentinel border: the drawing area is the inner width x
// height, the clip box covers exactly it, and every test checks the border
// untouched.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster/pixel_surface.hpp"
#include "raster/raster_triangle.hpp"
#include "raster/triangle_setup.hpp"

namespace raster::test {

inline constexpr std::uint32_t kSentinel = 0x5A3C1E07u;

struct Canvas {
    static constexpr std::uint32_t kBorder = 4;
    std::uint32_t width;
    std::uint32_t height;
    std::vector<std::uint32_t> pixels;

    Canvas(std::uint32_t w, std::uint32_t h, std::uint32_t fill)
        : width(w), height(h), pixels((w + 2 * kBorder) * (h + 2 * kBorder), kSentinel) {
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) at(x, y) = fill;
    }

    [[nodiscard]] std::uint32_t stride() const { return width + 2 * kBorder; }
    std::uint32_t& at(std::uint32_t x, std::uint32_t y) { return pixels[(y + kBorder) * stride() + x + kBorder]; }
    [[nodiscard]] PixelSurface surface() {
        return surface_view(pixels, stride(), height + 2 * kBorder);
    }
    [[nodiscard]] ClipBox clip() const { return {kBorder, kBorder, kBorder + width, kBorder + height}; }
    // A point in drawing-area pixels, in surface pixels.
    [[nodiscard]] static Vec2 point(float x, float y) { return {x + kBorder, y + kBorder}; }

    [[nodiscard]] bool border_untouched() const {
        for (std::uint32_t y = 0; y < height + 2 * kBorder; ++y) {
            for (std::uint32_t x = 0; x < stride(); ++x) {
                const bool inner = x >= kBorder && x < kBorder + width && y >= kBorder && y < kBorder + height;
                if (!inner && pixels[y * stride() + x] != kSentinel) return false;
            }
        }
        return true;
    }
};

// A triangle record over the canvas's drawing area, all colours opaque white.
inline RasterTriangle triangle_on(const Canvas& canvas, Vec2 a, Vec2 b, Vec2 c) {
    RasterTriangle t;
    t.clip = canvas.clip();
    t.positions = {Canvas::point(a.x, a.y), Canvas::point(b.x, b.y), Canvas::point(c.x, c.y)};
    t.vertex_colors = {ColorF{1, 1, 1, 1}, ColorF{1, 1, 1, 1}, ColorF{1, 1, 1, 1}};
    return t;
}

}  // namespace raster::test
