/*
 * Splits a drawn mesh into shapes by colour, filters shapes by area or colour, and switches
 * anti-aliasing off. The two filters keep the drawing order, so they can be chained and the first
 * shape left is the first one drawn. sharp_edges has to run before the frame whose mesh is read.
 */
#include "support/drawn_shapes.hpp"

#include <imgui.h>

#include <algorithm>

namespace kavri_pitch::testing {

std::vector<DrawnShape> drawn_shapes(const kavri::testing::DrawnMesh& mesh) {
    std::vector<DrawnShape> shapes;
    bool open = false;
    for (const kavri::testing::DrawnVertex& v : mesh.vertices) {
        // A fully transparent vertex belongs to no shape and ends the run, so one colour on both
        // sides of it gives two shapes.
        if (v.color.a == 0) {
            open = false;
            continue;
        }
        // Neighbours of one colour join, so a fill and an outline drawn right after it in the same
        // colour count as one shape with bounds around both.
        if (open && shapes.back().colour == v.color) {
            kavri::Rect& b = shapes.back().bounds;
            b = {std::min(b.left, v.position.x), std::min(b.top, v.position.y), std::max(b.right, v.position.x),
                 std::max(b.bottom, v.position.y)};
            continue;
        }
        shapes.push_back({v.color, {v.position.x, v.position.y, v.position.x, v.position.y}});
        open = true;
    }
    return shapes;
}

std::vector<DrawnShape> shapes_within(const std::vector<DrawnShape>& shapes, const kavri::Rect& area) {
    // A rounded corner's vertices come from the toolkit's sine table, whose last
    // bit depends on the processor's libm variant: a shape on the area's edge
    // may stand out of it by a rounding error.
    constexpr float kSlack = 0.01f;
    std::vector<DrawnShape> inside;
    std::copy_if(shapes.begin(), shapes.end(), std::back_inserter(inside), [&](const DrawnShape& s) {
        return s.bounds.left >= area.left - kSlack && s.bounds.right <= area.right + kSlack &&
               s.bounds.top >= area.top - kSlack && s.bounds.bottom <= area.bottom + kSlack;
    });
    return inside;
}

std::vector<DrawnShape> shapes_of(const std::vector<DrawnShape>& shapes, kavri::Color colour) {
    std::vector<DrawnShape> same;
    std::copy_if(shapes.begin(), shapes.end(), std::back_inserter(same),
                 [colour](const DrawnShape& s) { return s.colour == colour; });
    return same;
}

void sharp_edges(kavri::testing::HeadlessContext& context) {
    // The style belongs to the current ImGui context, so the kit's context is made current for the
    // change and the earlier one is put back.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context.kit().imgui());
    ImGuiStyle& style = ImGui::GetStyle();
    style.AntiAliasedLines = false;
    style.AntiAliasedLinesUseTex = false;
    style.AntiAliasedFill = false;
    ImGui::SetCurrentContext(previous);
}

}  // namespace kavri_pitch::testing
