#pragma once
// Frames written by the tests: rectangles and triangles over a 1 x 1 white
// texture, and a renderer driven frame by frame into one retained surface
// vector that is never cleared, as the editor keeps it.

#include <cstdint>
#include <vector>

#include "raster/frame_input.hpp"
#include "raster/raster_renderer.hpp"

namespace raster::test {

inline constexpr TextureId kWhiteTexture{TextureKind::managed, 0};

// The full set of the 1 x 1 white texture under `id`.
inline TextureSet white_texture(TextureId id = kWhiteTexture) {
    return {id, ImageDelta{.pixels = {0xFFFFFFFFu}, .width = 1, .height = 1, .position = std::nullopt, .options = {}}};
}

inline ClippedPrimitive primitive_of(Mesh mesh, RectF clip = {0.0f, 0.0f, 1.0e6f, 1.0e6f}) {
    return {clip, std::move(mesh)};
}

// The rectangle x0..x1 by y0..y1 (points) as two triangles in one colour.
inline Mesh rect_mesh(float x0, float y0, float x1, float y1, std::uint32_t color, TextureId texture = kWhiteTexture) {
    Mesh mesh;
    mesh.texture = texture;
    mesh.vertices = {{x0, y0, 0.5f, 0.5f, color},
                     {x1, y0, 0.5f, 0.5f, color},
                     {x1, y1, 0.5f, 0.5f, color},
                     {x0, y1, 0.5f, 0.5f, color}};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

inline ClippedPrimitive rect_primitive(float x0, float y0, float x1, float y1, std::uint32_t color,
                                       TextureId texture = kWhiteTexture) {
    return primitive_of(rect_mesh(x0, y0, x1, y1, color, texture));
}

struct TestFrame {
    std::uint32_t width = 200;
    std::uint32_t height = 100;
    std::vector<ClippedPrimitive> primitives;
    TextureDelta delta;
    float pixels_per_point = 1.0f;
};

// The editor's side of a renderer: one pixel vector kept between frames,
// resized to the frame's size (new pixels zero) and never cleared; with
// `changes_only` each frame copies only what changed onto it.
struct FrameDriver {
    RasterRenderer renderer;
    bool changes_only = false;
    std::vector<std::uint32_t> surface;

    explicit FrameDriver(RasterRenderer r, bool only_changes = false)
        : renderer(std::move(r)), changes_only(only_changes) {}

    const std::vector<std::uint32_t>& draw(const TestFrame& frame) {
        surface.resize(std::size_t{frame.width} * frame.height, 0);
        const PixelSurface view = surface_view(surface, frame.width, frame.height);
        if (changes_only) {
            renderer.render_changes(view, frame.primitives, frame.delta, frame.pixels_per_point);
        } else {
            renderer.render_frame(view, frame.primitives, frame.delta, frame.pixels_per_point);
        }
        return surface;
    }
};

}  // namespace raster::test
