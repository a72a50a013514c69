// Draws one headless kit frame inside a shared object and reports how many
// vertices it produced.
#include <imgui.h>

#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/theme.hpp"

extern "C" __attribute__((visibility("default"))) int kavri_probe_draw_frame() noexcept {
    try {
        kavri::KitContext kit;
        // The font setup runs with the kit's ImGui context current; the caller's context is put
        // back before the frame starts.
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(kit.imgui());
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = {320.0f, 200.0f};
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Asking for the pixels makes ImGui build its font atlas, as no renderer backend is here
        // to do it. The pixels and their size are not used afterwards.
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
        ImGui::SetCurrentContext(previous);

        kit.begin_frame(1.0);
        kavri::install_kit_theme(kavri::dark_palette_base(), kit);
        ImDrawList& list = *ImGui::GetForegroundDrawList();
        const kavri::Painter painter(list);
        kavri::paint_gradient_rect(painter, {10, 10, 110, 60}, kavri::CornerRadius::same(8),
                                   kavri::Color::rgb(0x4F5DF0), kavri::kTransparent);
        const int vertices = list.VtxBuffer.Size;
        kit.end_frame();
        return vertices;
    } catch (...) {
        // An exception leaving a noexcept function would end the process. A vertex count is never
        // negative, so -1 marks failure unambiguously.
        return -1;
    }
}
