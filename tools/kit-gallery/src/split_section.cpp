/*
 * Shows two working split panes next to each other, one divided across and one down, each in its
 * own child window. The current sizes live in two file variables that the split widget receives by
 * reference, so a dragged handle keeps its place from frame to frame. The outlines are drawn
 * afterwards from the same box measures.
 */
#include "split_section.hpp"

#include <imgui.h>

#include "kavri/color_mix.hpp"
#include "kavri/font_table.hpp"
#include "kavri/split_pane.hpp"

namespace gallery {

namespace {

constexpr float kBoxWidth = 560.0f;
constexpr float kBoxHeight = 240.0f;

// The caller's sizes, kept across frames.
float g_across = 240.0f;
// Starts at the same value that is passed as the default below; change both together, or the first
// view and a reset will differ.
float g_down = 100.0f;

kavri::SplitPaneContents pane(const kavri::ThemePalette& palette, const char* name) {
    // The palette is held by reference, which is fine only because the contents are used up within
    // the same frame. The painter is made inside the callback, so it belongs to the window being
    // drawn at that moment.
    return [&palette, name](const kavri::Rect& rect) {
        const kavri::Painter painter = kavri::Painter::for_current_window();
        painter.fill_rect(rect.expanded(-2.0f), kavri::CornerRadius::same(8),
                          kavri::mix_color(palette.window, palette.surface, 0.8f));
        painter.text({rect.left + 12.0f, rect.top + 10.0f}, kavri::FontFamily::Proportional, 12.0f, palette.text, name);
    };
}

void pane_pair(const kavri::ThemePalette& palette, kavri::Point at, const char* id, kavri::SplitPlacement placement,
               float& size, float default_size) {
    ImGui::SetCursorScreenPos({at.x, at.y});
    // ImGui reads this padding when a window begins, so it is popped straight after and windows
    // opened inside get the usual value.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::BeginChild(id, {kBoxWidth, kBoxHeight}, false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
    const kavri::SplitPaneSpec spec = kavri::split_pane_min_sizes(
        kavri::split_pane_default_size(kavri::split_pane_spec(id, placement), default_size), 60, 60);
    kavri::show_split_pane(spec, size, pane(palette, "First pane"), pane(palette, "Second pane"));
    ImGui::EndChild();
}

}  // namespace

float draw_split_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    painter.text(origin, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                 "First pane left, first pane top: drag a handle, double-click it to reset");
    const float top = origin.y + 22.0f;
    pane_pair(palette, {origin.x, top}, "gallery-split-across", kavri::SplitPlacement::FirstLeft, g_across, 240.0f);
    pane_pair(palette, {origin.x + kBoxWidth + 32.0f, top}, "gallery-split-down", kavri::SplitPlacement::FirstTop,
              g_down, 100.0f);
    painter.stroke_rect({origin.x, top, origin.x + kBoxWidth, top + kBoxHeight}, kavri::CornerRadius::same(8),
                        {1.0f, palette.edge}, kavri::StrokeSide::Outside);
    // The second box starts at 560 + 32 = 592 and ends at 1152. The 32 must match the position
    // given to its pane pair.
    painter.stroke_rect({origin.x + kBoxWidth + 32.0f, top, origin.x + 2 * kBoxWidth + 32.0f, top + kBoxHeight},
                        kavri::CornerRadius::same(8), {1.0f, palette.edge}, kavri::StrokeSide::Outside);
    return 22.0f + kBoxHeight;
}

}  // namespace gallery
