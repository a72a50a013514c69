#pragma once
// Frames of a kit gallery section drawn on a headless kit context and
// converted by the ImGui adapter, for the tests that need a real toolkit
// frame. The section is drawn straight into the headless window (the
// gallery's own window would lie beneath it and never see the pointer), over
// the gallery's window colour.

#include <imgui.h>

#include <vector>

#include "gallery.hpp"
#include "kavri/input_event.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "raster/imgui_frame.hpp"
#include "raster/testing/headless_frames.hpp"

namespace gallery::testing {

inline constexpr float kGalleryWidth = 1200.0f;
inline constexpr float kGalleryHeight = 800.0f;
// Over the first button of the buttons section.
inline constexpr kavri::PointerMoved kOverFirstButton{140.0f, 24.0f};

class GalleryFrames {
public:
    explicit GalleryFrames(const char* section = "buttons", kavri::Appearance appearance = kavri::Appearance::Dark)
        : gallery_(headless_.kit(), {appearance, kavri::AccentColor::Blue, false}, find_section(section)),
          section_(find_section(section)),
          adapter_(raster::test::atlas_of(headless_.kit())) {}

    kavri::KitContext& kit() { return headless_.kit(); }

    // Runs one gallery pass; `visit` sees its draw data with the kit's
    // context current.
    template <class Visit>
    void draw(const std::vector<kavri::InputEvent>& events, Visit&& visit) {
        headless_.frame(events, [&] {
            const kavri::ThemePalette palette = gallery_.palette();
            kavri::install_kit_theme(palette, headless_.kit());
            const kavri::Painter painter = kavri::testing::frame_painter();
            painter.fill_rect({0.0f, 0.0f, kGalleryWidth, kGalleryHeight}, kavri::CornerRadius{}, palette.window);
            section_->draw(painter, palette, {kMargin, kMargin});
        });
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(headless_.kit().imgui());
        visit(*ImGui::GetDrawData());
        ImGui::SetCurrentContext(previous);
    }

    // One pass converted to renderer input.
    raster::ImGuiFrame next(const std::vector<kavri::InputEvent>& events = {}) {
        raster::ImGuiFrame frame;
        draw(events, [&](const ImDrawData& data) { frame = convert(data); });
        return frame;
    }

    // The draw data of a pass (inside draw's visit) as renderer input.
    raster::ImGuiFrame convert(const ImDrawData& data) {
        return adapter_.convert(data, headless_.kit().atlas_generation());
    }

private:
    kavri::testing::HeadlessContext headless_{kGalleryWidth, kGalleryHeight};
    Gallery gallery_;
    const Section* section_;
    raster::ImGuiFrameAdapter adapter_;
};

}  // namespace gallery::testing
