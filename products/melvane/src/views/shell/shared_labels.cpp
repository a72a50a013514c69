/*
 * Two of these helpers turn a number into fixed-form text, and two draw at the ImGui cursor: a
 * full-width separator and a section heading. The drawing ones reserve their space with a Dummy
 * item and then paint over it, so they need an open window and move its cursor on.
 */
#include "app/views/shell/shared_labels.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "kavri/font_definitions.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"

namespace app::views {

std::string format_minutes_seconds(double seconds) {
    // std::max hands a NaN first argument through, since its comparison is false, so NaN has to
    // become zero beforehand.
    const double x = std::isnan(seconds) ? 0.0 : std::max(seconds, 0.0);
    // The cap is the largest 32-bit value and keeps the cast below in range. For 75.5 seconds this
    // gives 1 minute and a rest of 15.5, shown as "01:15.50".
    const double minutes = std::min(std::floor(x / 60.0), 4294967295.0);
    const double rest = x - 60.0 * minutes;
    return fmt::format("{:02}:{:05.2f}", static_cast<std::uint32_t>(minutes), rest);
}

std::string signed_number_text(double value, int decimals) {
    std::string text = fmt::format("{:+.{}f}", std::isfinite(value) ? value : 0.0, std::clamp(decimals, 0, 9));
    // A value that rounds to zero takes the plus sign, whatever its own.
    if (text.find_first_not_of("+-0.") == std::string::npos) text[0] = '+';
    return text;
}

void paint_row_separator(kavri::Color color) {
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({width, 1.0f});
    kavri::Painter::for_current_window().fill_rect({at.x, at.y, at.x + width, at.y + 1.0f},
                                                   kavri::CornerRadius::same(0), color);
}

void show_section_heading(std::string_view text, kavri::Color heading, kavri::Color rule) {
    ImGui::Dummy({1.0f, 4.0f});
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const kavri::LaidOutText laid =
        kavri::layout_plain_text(painter, text, {kavri::FontFamily::Emphasis, 10.5f});
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, laid.width);
    ImGui::Dummy({width, laid.height});
    kavri::paint_text_galley(painter, at.x, at.y, laid, heading);
    // The rule begins 6 px after the text and is left out unless more than 16 px remain.
    if (width - laid.width > 16.0f) {
        const float y = std::round(at.y + laid.height * 0.5f);
        painter.fill_rect({at.x + laid.width + 6.0f, y, at.x + width, y + 1.0f}, kavri::CornerRadius::same(0), rule);
    }
    ImGui::Dummy({1.0f, 2.0f});
}

}  // namespace app::views
