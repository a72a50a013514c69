/*
 * Draws the top block of the about dialog as one centred column: mark, name, version line,
 * optional badge, note and tagline, then the copy button. show_about_header feeds it the palette's
 * colours and the machine text, and returns whether copying was requested in this frame. The
 * column's width is taken once and the pieces are centred in it. Vertical item spacing is set to
 * 0, so the gaps between pieces come from explicit spacers.
 */
#include "kavri/dialogs/about_identity.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <variant>

#include "kavri/color_mix.hpp"
#include "kavri/components/badge.hpp"
#include "kavri/components/copy_button.hpp"
#include "kavri/dialogs/about_body.hpp"
#include "kavri/dialogs/about_content.hpp"
#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/widget_interaction.hpp"
#include "platform/os_machine.hpp"
#include "primitives/buttons/button_widget.hpp"
#include "primitives/text/wrapped_text.hpp"

namespace kavri {

namespace {

constexpr float kBadgeSide = 66.0f;
constexpr TextFont kNameFont{FontFamily::Emphasis, 22.0f};
constexpr TextFont kVersionFont{FontFamily::Proportional, 11.0f};
constexpr TextFont kCaptionFont{FontFamily::Proportional, 11.5f};
constexpr TextFont kSummaryFont{FontFamily::Proportional, 12.5f};
constexpr TextFont kTaglineFont{FontFamily::Proportional, 12.0f};
constexpr TextFont kAboutBadgeFont{FontFamily::Proportional, 11.0f};  // the kit badge's text

void space(float height) { ImGui::Dummy({1.0f, height}); }

// Lines of `text` wrapped at max(width - 24, 180), each centred in `width`.
void centred_lines(const Painter& painter, float width, std::string_view text, TextFont font, Color color) {
    // A width of 400 wraps at 376. At 150 the floor of 180 applies, so a line may be wider than
    // the column, and the clamp below then starts it at the left edge.
    const float wrap = std::max(width - 24.0f, 180.0f);
    for (const LaidOutText& line : detail::layout_wrapped_text(painter, text, font, wrap)) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float height = std::max(line.height, font.size);
        ImGui::Dummy({std::max(width, 1.0f), height});
        paint_text_galley(painter, at.x + std::max((width - line.width) / 2.0f, 0.0f), at.y, line,
                          detail::faded(color));
    }
}

// A text line centred in `width` at the cursor, reported as a label.
void centred_label(const Painter& painter, float width, std::string_view text, TextFont font, Color color) {
    const LaidOutText laid = layout_plain_text(painter, text, font);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float x = at.x + std::max((width - laid.width) / 2.0f, 0.0f);
    const Rect rect{x, at.y, x + laid.width, at.y + std::max(laid.height, font.size)};
    // The dummy takes the whole column, while the reported rect covers just the text, so the
    // access node is as wide as the words.
    ImGui::Dummy({width, rect.height()});
    paint_text_galley(painter, x, at.y, laid, detail::faded(color));
    current_kit_context()->report_access_node(
        {detail::widget_ids(text).kit, AccessRole::Label, std::string(text), {}, false, true, rect});
}

BadgeContent badge_content(const AboutDialog& dialog) {
    if (const IconId* icon = std::get_if<IconId>(&dialog.mark)) return *icon;
    // std::get throws if the variant holds something else, so a new kind of mark needs its own
    // branch before this.
    return std::get<MarkPainter>(dialog.mark);
}

}  // namespace

void show_about_identity(const AboutDialog& dialog, const KitDialogTexts& texts, const ThemePalette& palette,
                         const AboutIdentityColours& colours, std::string_view build, std::string_view platform,
                         bool& copy_requested) {
    const Painter painter = Painter::for_current_window();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    ImGui::BeginGroup();
    space(6.0f);
    // Kept as the base for each centred piece, since SetCursorPosX takes window coordinates. In a
    // column of 300 the badge of 66 goes to left + 117.
    const float left = ImGui::GetCursorPosX();
    ImGui::SetCursorPosX(left + std::max((width - kBadgeSide) / 2.0f, 0.0f));
    paint_icon_badge(palette, badge_content(dialog), kBadgeSide, Tone::Accent, false, 0.0f);
    ImGui::SetCursorPosX(left);
    space(14.0f);

    centred_label(painter, width, dialog.display_name, kNameFont, colours.name);
    space(8.0f);

    const std::string version = "v" + dialog.version;
    // Without a platform text the caption is the build alone.
    std::string caption(build.empty() ? about_build_channel(texts) : build);
    if (!platform.empty()) caption += " · " + std::string(platform);
    // The indent is worked out from the same two strings that are passed on for drawing, so a
    // change to either must come before this.
    const float indent = about_version_line_indent(width, measure_text_width(painter, version, kVersionFont),
                                                   measure_text_width(painter, caption, kCaptionFont));
    const ImVec2 line = ImGui::GetCursorScreenPos();
    show_about_version_line(palette, indent, version, Tone::Accent, caption, palette.weak_text);
    // The line's bottom is read from the cursor after drawing, which relies on the vertical item
    // spacing of 0. The label's rect spans the whole column.
    current_kit_context()->report_access_node({detail::widget_ids(caption).kit, AccessRole::Label, caption, {}, false,
                                               true, Rect{line.x, line.y, line.x + width, ImGui::GetCursorScreenPos().y}});
    ImGui::SetCursorPosX(left);

    if (!dialog.badge.empty()) {
        space(8.0f);
        // The badge is taken as its text width plus 14: a text of 46 gives 60, which in a column
        // of 300 starts at left + 120.
        const float badge = measure_text_width(painter, dialog.badge, kAboutBadgeFont) + 14.0f;
        ImGui::SetCursorPosX(left + std::max((width - badge) / 2.0f, 0.0f));
        (void)show_badge({dialog.badge, Tone::Neutral});
        ImGui::SetCursorPosX(left);
    }
    if (!dialog.note.empty()) {
        space(10.0f);
        centred_lines(painter, width, dialog.note, kSummaryFont, palette.text);
    }
    if (!dialog.tagline.empty()) {
        space(8.0f);
        centred_lines(painter, width, dialog.tagline, kTaglineFont, mix_color(colours.name, colours.second, 0.22f));
    }
    space(12.0f);
    // "Copy Info" (or "Copied") is measured first, then centred in the column.
    const float button = copy_button_width(copy_info_id(dialog.id), texts, texts.copy_info());
    ImGui::SetCursorPosX(left + std::max((width - button) / 2.0f, 0.0f));
    // The copied text gets its build and platform inside build_about_info_text; the build and
    // platform arguments affect the caption alone.
    show_copy_info_button(dialog.id, texts, build_about_info_text(texts, dialog), copy_requested);
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

bool show_about_header(const AboutDialog& dialog, const KitDialogTexts& texts, const ThemePalette& palette,
                       std::string_view build) {
    // The flag is only ever set to true further down, so it has to start as false in each frame.
    bool copied = false;
    show_about_identity(dialog, texts, palette, {palette.text, palette.weak_text}, build, platform::os_machine_text(),
                        copied);
    return copied;
}

}  // namespace kavri
