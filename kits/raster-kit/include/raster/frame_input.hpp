#pragma once
// One frame of the GUI toolkit's output as the renderer consumes it: clipped
// primitives in paint order (back to front) and the frame's texture delta.

#include <variant>
#include <vector>

#include "raster/prepared_mesh.hpp"
#include "raster/raster_triangle.hpp"
#include "raster/texture_store.hpp"

namespace raster {

// A primitive the toolkit's own code paints: it draws nothing here but counts
// in the primitive index.
struct PaintCallback {
    friend bool operator==(const PaintCallback&, const PaintCallback&) = default;
};

struct ClippedPrimitive {
    RectF clip_rect;  // points
    std::variant<Mesh, PaintCallback> primitive;
};

// Sets are applied in order before any layer is built; frees after the frame
// is composited, so a freed texture still draws in the frame that frees it.
struct TextureDelta {
    std::vector<TextureSet> set;
    std::vector<TextureId> free;
};

}  // namespace raster
