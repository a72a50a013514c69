/*
 * Draws one notice as a row: an optional tone icon, the title with its subtitle, and an optional
 * close button at the right end. The title's width is worked out beforehand from what the other
 * parts need. The row returns the title's rectangle, and a click on the close button sets the
 * caller's flag.
 */
#include "kavri/dialogs/notice_row.hpp"

#include <imgui.h>

#include <algorithm>

#include "kavri/dialogs/sheet_pieces.hpp"

namespace kavri {

namespace {
constexpr IconId kCloseIcon = 76;
constexpr float kCloseWidth = 30.0f;
}  // namespace

float notice_title_width(float width, float spacing, bool closable, bool toned) {
    // With a width of 400, a spacing of 8, a close button and a tone, 400 - 36 - 38 - 60 leaves
    // 266. In a very narrow row the title still gets 32.
    return std::max(width - 36.0f - (closable ? kCloseWidth + spacing : 0.0f) - (toned ? 2.0f * spacing + 44.0f : 0.0f),
                    32.0f);
}

Rect show_notice_row(const ThemePalette& palette, float width, const Notice& notice, bool& dismissed) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float row_width = std::max(width - 36.0f, 40.0f);
    const bool toned = notice.tone != Tone::None;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    // Gives the group the full row width even when the title is short; the cursor then returns to
    // the start.
    ImGui::Dummy({row_width, 0.0f});
    ImGui::SetCursorScreenPos(start);
    if (toned) {
        // An icon set on the notice wins over the default of its tone.
        const IconId icon = notice.icon != kNoIcon ? notice.icon : tone_default_icon(notice.tone);
        paint_tone_icon(palette, icon, notice.tone);
        ImGui::SameLine(0.0f, 8.0f);
    }
    const Rect title = show_sheet_header_texts(notice_title_width(width, spacing, notice.closable, toned), notice.title,
                                               notice.subtitle, palette.text, palette.weak_text);
    if (notice.closable) {
        // At the row's right end, where the close buttons of the kit's surfaces sit.
        ImGui::SameLine(0.0f, 0.0f);
        ImGui::SetCursorScreenPos({start.x + row_width - kCloseWidth, start.y});
        show_sheet_header_button(kCloseIcon, IconButtonSize::Wide, notice.close_label, dismissed);
    }
    ImGui::EndGroup();
    return title;
}

}  // namespace kavri
