#pragma once
// Headless kit passes drawn by the CPU renderer, for the image checks: each
// pass is converted by the ImGui adapter and rendered into one surface, so
// that the last pass's image is what a window would show after them.

#include <imgui.h>

#include <cstdint>
#include <vector>

#include "kavri/testing/headless_context.hpp"
#include "raster/imgui_frame.hpp"
#include "raster/pixel_surface.hpp"
#include "raster/raster_renderer.hpp"

namespace raster::test {

// The font atlas of the kit context's ImGui context.
inline ImFontAtlas* atlas_of(kavri::KitContext& kit) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(kit.imgui());
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImGui::SetCurrentContext(previous);
    return atlas;
}

// `passes` passes of `draw` on `headless`, rendered into width × height
// pixels (R, G, B, A, R in the low byte); the image after the last.
template <class Draw>
std::vector<std::uint32_t> render_headless_passes(kavri::testing::HeadlessContext& headless, std::uint32_t width,
                                                  std::uint32_t height, int passes, Draw&& draw) {
    ImGuiFrameAdapter adapter(atlas_of(headless.kit()));
    RasterRenderer renderer(false, nullptr);
    std::vector<std::uint32_t> pixels(std::size_t{width} * height, 0);
    for (int i = 0; i < passes; ++i) {
        headless.frame([&] { draw(); });
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(headless.kit().imgui());
        const ImGuiFrame frame = adapter.convert(*ImGui::GetDrawData(), headless.kit().atlas_generation());
        ImGui::SetCurrentContext(previous);
        renderer.render_frame(surface_view(pixels, width, height), frame.primitives, frame.delta,
                              frame.pixels_per_point);
    }
    return pixels;
}

}  // namespace raster::test
