#pragma once
// A frame's draw list as shapes: runs of consecutive vertices of one colour,
// each with its bounds, in drawing order. With anti-aliasing off (sharp_edges)
// a fill is its rectangle and a line its quad, as wide as the stroke.

#include <vector>

#include "components/canvas/canvas_colours.hpp"
#include "kavri/color.hpp"
#include "kavri/shapes.hpp"
#include "kavri/testing/headless_context.hpp"

namespace kavri_pitch::testing {

struct DrawnShape {
    kavri::Color colour;
    kavri::Rect bounds;
};

std::vector<DrawnShape> drawn_shapes(const kavri::testing::DrawnMesh& mesh);

// The shapes whose bounds lie inside `area` (edges included, give or take a rounding error).
std::vector<DrawnShape> shapes_within(const std::vector<DrawnShape>& shapes, const kavri::Rect& area);

// The shapes of one colour.
std::vector<DrawnShape> shapes_of(const std::vector<DrawnShape>& shapes, kavri::Color colour);

// An unmultiplied 0xAARRGGBB colour as the kit counts it (premultiplied).
using canvas::argb;

// Turns anti-aliased lines and fills off for the context's next frames.
void sharp_edges(kavri::testing::HeadlessContext& context);

}  // namespace kavri_pitch::testing
