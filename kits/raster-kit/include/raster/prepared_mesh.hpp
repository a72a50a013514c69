#pragma once
// One mesh of the GUI toolkit's frame output as the renderer draws it:
// positions in target pixels, colours premultiplied in the target's channel
// order, every triangle wound clockwise on the y-down screen.

#include <cstdint>
#include <vector>

#include "raster/raster_texture.hpp"

namespace raster {

struct RasterVertex {
    float x = 0.0f;  // target pixels
    float y = 0.0f;
    float u = 0.0f;  // 0..1 across the texture
    float v = 0.0f;
    std::uint32_t rgba = 0;  // four premultiplied channels, channel k in bits 8k..8k+7
};
static_assert(sizeof(RasterVertex) == 20, "vertices are packed as the toolkit lays them out");

struct PreparedMesh {
    TextureId texture;
    std::vector<std::uint32_t> indices;  // three per triangle
    std::vector<RasterVertex> vertices;
};

}  // namespace raster
