/*
 * Runs the about sheet and reduces what the user did in it to one code. The body callback draws
 * either the caller's body or the kit's header, facts and extra row, and the footer callback draws
 * the rights line, two links and up to two buttons. Both callbacks write into locals of
 * show_about_dialog, which are read only after show_sheet_about returns. The result then passes
 * through latch_pending_choice under the dialog's id.
 */
#include "kavri/dialogs/about_sheet.hpp"

#include <imgui.h>

#include "kavri/buttons.hpp"
#include "kavri/dialogs/about_body.hpp"
#include "kavri/dialogs/about_identity.hpp"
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
std::string_view about_privacy_url() {
    constexpr std::string_view set = KAVRI_PRIVACY_URL;
    // An address set at build time wins; the constant steps in when that one is empty.
    return set.empty() ? kAboutPrivacyAddress : set;
}

namespace {

// The kit's body: the header (mark, names, version line, summary, tagline,
// "Copy Info"), the facts, then the extra pair as a detail row.
void show_kit_about_body(const ThemePalette& palette, const KitDialogTexts& texts, const AboutDialog& dialog) {
    (void)show_about_header(dialog, texts, palette, {});
    ImGui::Dummy({1.0f, 14.0f});  // keeps "Copy Info" off the fact card
    // Dereferences dialog.extra without a test, so it may be handed on only when extra holds a
    // value, as the call below checks.
    const auto extra_row = [&] {
        (void)show_about_detail_row(dialog.extra->label, dialog.extra->value, palette.weak_text, palette.text,
                                    dialog.extra->value);
    };
    // The explicit std::function gives both branches of the conditional one type; a lambda and
    // nullptr alone would not compile.
    show_about_body(dialog, palette, dialog.extra ? std::function<void()>(extra_row) : nullptr, nullptr);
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
            show_kit_about_body(palette, texts, dialog);
        }
        return {};
    };
    // The caller's address comes before the kit's own, for each link separately.
    const std::string_view website = parts.website_url.empty() ? about_website_url() : parts.website_url;
    const std::string_view privacy = parts.privacy_url.empty() ? about_privacy_url() : parts.privacy_url;
    const auto footer = [&] {
        const Painter painter = Painter::for_current_window();
        const bool row = layout_about_footer(painter, texts, texts.rights_notice(), parts.offer_shortcuts,
                                             parts.offer_notices,
                                             ImGui::GetContentRegionAvail().x) == AboutFooterLayout::Row;
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // The painter does not move the layout cursor, so this reserves the 18 points the rights
        // line is painted into.
        ImGui::Dummy({1.0f, 18.0f});
        painter.text({at.x, at.y + 3.0f}, FontFamily::Proportional, 11.0f, palette.weak_text, texts.rights_notice());
        (void)show_link_text(context, palette, texts.privacy_policy(), privacy, parts.launch);
        ImGui::SameLine(0.0f, 18.0f);
        const Rect link = show_link_text(context, palette, texts.website(), website, parts.launch).rect;
        // On one row the buttons sit on the links' middle line, not on their top edge.
        const float button_top =
            (link.top + link.bottom) * 0.5f - text_button_metrics(secondary_button(texts.shortcuts()).size, palette.large_controls).height * 0.5f;
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6.0f, ImGui::GetStyle().ItemSpacing.y});
        if (parts.offer_shortcuts) {
            if (row) {
                ImGui::SameLine(0.0f, 18.0f);
                ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, button_top});
            }
            if (show_text_button(secondary_button(texts.shortcuts())).clicked) button = kAboutFirstButton;
        }
        if (parts.offer_notices) {
            if (row || parts.offer_shortcuts) ImGui::SameLine();
            // Without the first button this one opens the button group, so it must do the centring
            // itself.
            if (row && !parts.offer_shortcuts) ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, button_top});
            if (show_text_button(secondary_button(texts.notices())).clicked) button = kAboutSecondButton;
        }
        ImGui::PopStyleVar();
    };
    const SheetOutcome sheet =
        show_sheet_about(context, dialog.id, sheet_instance_width(dialog.min_width), body, footer);
    // A footer button outranks the body's choice, and both outrank a dismissal, so a click that
    // also closes the sheet still reports the click.
    std::uint8_t outcome = button;
    if (outcome == 0) outcome = body_choice;
    if (outcome == 0 && sheet.dismissed) outcome = kAboutDismissed;
    return latch_pending_choice<std::uint8_t>(context, dialog.id, outcome);
}

std::uint8_t open_about_dialog(const AboutDialog& dialog, KitContext& context) {
    return show_about_dialog(dialog, context, AboutSheetParts{});
}

}  // namespace kavri
