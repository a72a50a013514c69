#include "kavri/components/inset_panel.hpp"

#include <imgui.h>

#include "components/modal/surface_frame.hpp"
#include "kavri/painter.hpp"

namespace kavri {

Rect show_inset_panel(KitContext& /*context*/, const ThemePalette& palette, const std::function<void()>& contents) {
    const CornerRadius radius = CornerRadius::same(9);
    const Rect frame = detail::show_margin_frame(ImGui::GetContentRegionAvail().x, {14.0f, 14.0f, 11.0f, 11.0f},
                                                 palette.dark ? palette.surface : palette.window, radius, contents);
    Painter::for_current_window().stroke_rect(frame, radius, {1.0f, palette.edge}, StrokeSide::Inside);
    return frame;
}

}  // namespace kavri
