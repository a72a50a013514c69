/*
 * Shows a title bar in a child window and, below it, a hosted editor window fed by PatternEditor,
 * which paints its frames on the CPU. The editor, the window state and a once-only report flag are
 * globals, so they outlast the single frame in which the section function runs. The hosted window
 * code receives the editor as a handle; input that reaches send_input moves the cross that later
 * calls of take_frame draw. Records, focus changes and the editor's area go to standard output as
 * text lines.
 */
#include "hosted_section.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "kavri/color_mix.hpp"
#include "kavri/font_table.hpp"
#include "kavri/hosted/hosted_window.hpp"
#include "kavri/hosted/window_titlebar.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/text_layout.hpp"
#include "platform/process.hpp"

namespace gallery {

namespace {

constexpr float kBandWidth = 900.0f;
constexpr float kHostedTop = 84.0f;  // below the band and its caption
constexpr float kHostedAreaWidth = 900.0f;
constexpr float kHostedAreaHeight = 470.0f;

PatternEditor g_editor;
kavri::HostedWindowState g_state;
// Not reset anywhere, so the area line is printed once per run, with the position of the first
// frame shown.
bool g_area_reported = false;

void put_pixel(std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t x, std::uint32_t y,
               std::array<std::uint8_t, 3> c) {
    // Rows are packed without padding, four bytes a pixel: in a frame 560 wide, pixel (2, 1)
    // starts at (560 + 2) * 4 = 2248. Nothing is checked here, so callers must keep x and y inside
    // the frame.
    const std::size_t at = (std::size_t{y} * width + x) * 4;
    rgba[at] = c[0];
    rgba[at + 1] = c[1];
    rgba[at + 2] = c[2];
    rgba[at + 3] = 255;
}

void show_band(const kavri::ThemePalette& palette, kavri::Point at) {
    kavri::KitContext& kit = *kavri::current_kit_context();
    ImGui::SetCursorScreenPos({at.x, at.y});
    ImGui::BeginChild("gallery-titlebar", {kBandWidth, kavri::kTitlebarHeight}, false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
    const kavri::TitlebarColors colors{kavri::mix_color(palette.window, palette.surface, 0.6f), palette.edge};
    kavri::show_window_titlebar(kit, colors, kavri::window_control_labels(kit), kavri::TitlebarFlags::WindowControls,
                                {}, [&] {
                                    // The callback asks for the painter of the window that is
                                    // current when it runs, because the section's own painter
                                    // belongs to the outer gallery window.
                                    const kavri::Painter painter = kavri::Painter::for_current_window();
                                    const ImVec2 p = ImGui::GetCursorScreenPos();
                                    painter.text({p.x, p.y + 5.0f}, kavri::FontFamily::Emphasis, 13.0f, palette.text,
                                                 "Melvane — drag here to move, double-click to maximise");
                                    ImGui::Dummy({360.0f, 26.0f});
                                    return std::uint8_t{0};
                                });
    ImGui::EndChild();
}

void show_hosted_window(const kavri::Rect& screen) {
    kavri::KitContext& kit = *kavri::current_kit_context();
    const kavri::HostedWindowGeometry g = kavri::hosted_window_geometry(screen, g_editor.preferred_size());
    ImGui::SetNextWindowPos({g.x, g.y});
    ImGui::SetNextWindowSize({g.width, g.height});
    // Begin reads the padding and rounding, so both are pushed ahead of it and popped together
    // after End.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 13.0f);
    ImGui::Begin("Test pattern · Hosted editor", nullptr,
                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar);
    // Read before the content moves the cursor. The size further down comes from the last item
    // submitted, so no other item may go between the content call and that query.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    kavri::show_hosted_window_content(g_state, kit, g_editor, {.title = "Test pattern", .title_bar = nullptr});
    if (!g_area_reported) {
        // Where the editor area lies, for the real-window test's clicks.
        const ImVec2 size = ImGui::GetItemRectSize();
        platform::write_stdout_line(fmt::format("kit-gallery: hosted area {} {} {} {}", at.x, at.y, size.x, size.y));
        g_area_reported = true;
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
}

}  // namespace

std::optional<kavri::EditorFrame> PatternEditor::take_frame() {
    ++frame_;
    kavri::EditorFrame frame{width_, height_, std::vector<std::uint8_t>(std::size_t{width_} * height_ * 4)};
    static constexpr std::array<std::array<std::uint8_t, 3>, 8> kBars = {{
        {235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
        {235, 16, 235}, {235, 16, 16}, {16, 16, 235}, {16, 16, 16},
    }};
    // For the starting size of 560 × 340 the bars end at row 113, the square is 56 pixels a side
    // and its top row is 113 + 28 = 141.
    const std::uint32_t bars_bottom = height_ / 3;
    const std::uint32_t side = std::max<std::uint32_t>(height_ / 6, 1);
    // The square moves 4 pixels a frame and jumps back to the left at width - side: 560 - 56 =
    // 504, so after 126 frames. The lower bound of 1 avoids a modulo by zero when side equals the
    // width.
    const std::uint32_t square_x = static_cast<std::uint32_t>((frame_ * 4) % std::max<std::uint32_t>(width_ - side, 1));
    const std::uint32_t square_y = bars_bottom + side / 2;
    for (std::uint32_t y = 0; y < height_; ++y) {
        for (std::uint32_t x = 0; x < width_; ++x) {
            std::array<std::uint8_t, 3> c;
            if (y < bars_bottom) {
                // Scales the column to a bar index: column 100 of 560 gives 100 * 8 / 560 = 1, the
                // second bar.
                c = kBars[std::min<std::size_t>(std::size_t{x} * kBars.size() / width_, kBars.size() - 1)];
            } else {
                // A ramp: red across, blue down.
                c = {static_cast<std::uint8_t>(40 + 160 * x / width_), 48,
                     static_cast<std::uint8_t>(60 + 140 * (y - bars_bottom) / std::max<std::uint32_t>(height_ - bars_bottom, 1))};
            }
            // Tested after the background colour is chosen, so the square covers the ramp. The
            // cross is drawn after the loops and so lies over both.
            if (x >= square_x && x < square_x + side && y >= square_y && y < square_y + side) {
                c = {250, 250, 250};
            }
            put_pixel(frame.rgba, width_, x, y, c);
        }
    }
    if (pointer_) {
        // The pointer is kept in points and converted here, so it follows a later change of scale:
        // 10.4 points at scale 2 becomes pixel 21.
        const auto px = static_cast<std::int64_t>(std::lround(pointer_->x * scale_));
        const auto py = static_cast<std::int64_t>(std::lround(pointer_->y * scale_));
        for (std::int64_t d = -12; d <= 12; ++d) {
            // Each arm reaches 12 pixels either way and is clipped pixel by pixel, so part of the
            // cross remains near an edge. The signed 64-bit sums let positions left of or above
            // the frame compare correctly.
            if (px + d >= 0 && px + d < width_ && py >= 0 && py < height_) {
                put_pixel(frame.rgba, width_, static_cast<std::uint32_t>(px + d), static_cast<std::uint32_t>(py), {0, 0, 0});
            }
            if (py + d >= 0 && py + d < height_ && px >= 0 && px < width_) {
                put_pixel(frame.rgba, width_, static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py + d), {0, 0, 0});
            }
        }
    }
    return frame;
}

void PatternEditor::resize(kavri::EditorSize size, float scale) {
    scale_ = scale;
    // At scale 1.5, a size of 560 × 340 becomes 840 × 510 pixels. The lower limit of 1 matters
    // because take_frame divides by the width; the upper one bounds the buffer allocated for each
    // frame.
    width_ = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(size.width * scale)), 1, 4096);
    height_ = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(size.height * scale)), 1, 4096);
}

void PatternEditor::send_input(const kavri::EditorInputEvent& r) {
    ++records_;
    // Other record types are counted and printed but leave the cross where it was.
    if (r.type >= 1 && r.type <= 3) {
        pointer_ = kavri::Point{r.x, r.y};
    }
    platform::write_stdout_line(
        fmt::format("kit-gallery: hosted record type={} a={} mods={} b={} x={} y={}", r.type, r.a, r.modifiers, r.b, r.x, r.y));
}

void PatternEditor::set_keyboard_focus(bool focused) {
    platform::write_stdout_line(fmt::format("kit-gallery: hosted focus {}", focused ? 1 : 0));
}

float draw_hosted_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    painter.text(origin, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                 "A borderless title bar; below, a hosted editor window showing a test-pattern editor's frames");
    show_band(palette, {origin.x, origin.y + 22.0f});
    const float top = origin.y + kHostedTop;
    painter.text({origin.x, top}, kavri::FontFamily::Proportional, 12.0f, palette.text,
                 fmt::format("Input records received: {}", g_editor.records()));
    show_hosted_window({origin.x, top + 20.0f, origin.x + kHostedAreaWidth, top + 20.0f + kHostedAreaHeight});
    // The pattern moves: ask for frames at about 30 per second.
    kavri::current_kit_context()->request_repaint_after(1.0 / 30.0);
    // The height covers all that was placed above: 84 + 20 + 470 = 574 points. It must change with
    // the layout, or the next section would overlap this one.
    return kHostedTop + 20.0f + kHostedAreaHeight;
}

}  // namespace gallery
