#include "kavri/dialogs/about_sheet.hpp"

#include <imgui.h>

#include "kavri/buttons.hpp"
#include "kavri/components/copy_button.hpp"
#include "kavri/dialogs/pending_choice.hpp"
#include "kavri/dialogs/sheet_instances.hpp"
#include "kavri/font_table.hpp"
#include "kavri/theme.hpp"

#ifndef KAVRI_WEBSITE_URL
#define KAVRI_WEBSITE_URL ""
#endif
#ifndef KAVRI_PRIVACY_URL
#define KAVRI_PRIVACY_URL ""
#endif

namespace kavri {

std::string_view about_website_url() { return KAVRI_WEBSITE_URL; }
std::string_view about_privacy_url() { return KAVRI_PRIVACY_URL; }

namespace {

// The kit's body: mark, names, tagline, badge, the facts, the note and "Copy Info".
void show_kit_about_body(KitContext& context, const ThemePalette& palette, const KitDialogTexts& texts,
                         const AboutDialog& dialog) {
    const Painter painter = Painter::for_current_window();
    (void)show_app_mark(context, palette, dialog);
    ImGui::SameLine(0.0f, 10.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({200.0f, 20.0f});
    painter.text({at.x, at.y + 1.0f}, FontFamily::Emphasis, 16.0f, palette.text, dialog.display_name);
    const ImVec2 line = ImGui::GetCursorScreenPos();
    ImGui::Dummy({200.0f, 18.0f});
    std::string subline = std::string(texts.version()) + " " + dialog.version;
    if (!dialog.badge.empty()) subline += "  ·  " + dialog.badge;
    painter.text({line.x, line.y + 2.0f}, FontFamily::Proportional, 12.0f, palette.weak_text, subline);
    if (!dialog.tagline.empty()) {
        const ImVec2 tag = ImGui::GetCursorScreenPos();
        ImGui::Dummy({200.0f, 18.0f});
        painter.text({tag.x, tag.y + 2.0f}, FontFamily::Proportional, 12.5f, palette.text, dialog.tagline);
    }
    ImGui::Dummy({1.0f, 6.0f});
    for (std::size_t i = 0; i < dialog.facts.size(); ++i) {
        if (i > 0) add_inset_separator(palette);
        show_fact_row(context, palette, dialog.id.with("fact").with(i), dialog.facts[i]);
    }
    if (!dialog.note.empty()) {
        const ImVec2 note = ImGui::GetCursorScreenPos();
        ImGui::Dummy({200.0f, 18.0f});
        painter.text({note.x + 12.0f, note.y + 2.0f}, FontFamily::Proportional, 11.5f, palette.weak_text,
                     dialog.note);
    }
    ImGui::Dummy({1.0f, 4.0f});
    (void)show_copy_button(dialog.id.with("copy-info"), texts, texts.copy_info(),
                           build_about_info_text(texts, dialog));
}

}  // namespace

std::uint8_t show_about_dialog(const AboutDialog& dialog, KitContext& context, const AboutSheetParts& parts) {
    const KitDialogTexts& texts = hosted_chrome_strings(context);
    const ThemePalette palette = resolve_context_theme(context);
    std::uint8_t body_choice = 0;
    std::uint8_t button = 0;
    const auto body = [&]() -> SheetBodyCodes {
        if (parts.body) {
            body_choice = parts.body();
        } else {
            show_kit_about_body(context, palette, texts, dialog);
        }
        return {};
    };
    const std::string_view website = parts.website_url.empty() ? about_website_url() : parts.website_url;
    const std::string_view privacy = parts.privacy_url.empty() ? about_privacy_url() : parts.privacy_url;
    const auto footer = [&] {
        const Painter painter = Painter::for_current_window();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Dummy({1.0f, 18.0f});
        painter.text({at.x, at.y + 3.0f}, FontFamily::Proportional, 11.0f, palette.weak_text, texts.rights_notice());
        (void)show_link_text(context, palette, texts.privacy_policy(), privacy, parts.launch);
        ImGui::SameLine(0.0f, 18.0f);
        (void)show_link_text(context, palette, texts.website(), website, parts.launch);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6.0f, ImGui::GetStyle().ItemSpacing.y});
        if (parts.offer_shortcuts) {
            ImGui::SameLine(0.0f, 18.0f);
            if (show_text_button(secondary_button(texts.shortcuts())).clicked) button = kAboutFirstButton;
        }
        if (parts.offer_notices) {
            ImGui::SameLine();
            if (show_text_button(secondary_button(texts.notices())).clicked) button = kAboutSecondButton;
        }
        ImGui::PopStyleVar();
    };
    const SheetOutcome sheet =
        show_sheet_about(context, dialog.id, sheet_instance_width(dialog.min_width), body, footer);
    std::uint8_t outcome = button;
    if (outcome == 0) outcome = body_choice;
    if (outcome == 0 && sheet.dismissed) outcome = kAboutDismissed;
    return latch_pending_choice<std::uint8_t>(context, dialog.id, outcome);
}

std::uint8_t open_about_dialog(const AboutDialog& dialog, KitContext& context) {
    return show_about_dialog(dialog, context, AboutSheetParts{});
}

}  // namespace kavri
