/*
 * Draws the about dialog's header, body, links and footer buttons on a card in the gallery page,
 * without opening a dialog. Clicks aren't carried out: each handler writes a short text to one
 * file-level string, and the heading above the card prints it. The heading is painted before the
 * body is run, so a click shows up there on the next pass.
 */
#include "about_section.hpp"

#include <imgui.h>

#include <string>

#include "kavri/dialogs/about_body.hpp"
#include "kavri/dialogs/about_identity.hpp"
#include "kavri/dialogs/sheet_pieces.hpp"
#include "kavri/i18n/dialog_texts.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/menu/modal_surface.hpp"

namespace gallery {

namespace {

constexpr float kCardWidth = 500.0f;
constexpr float kCardHeight = 460.0f;
constexpr float kInset = 24.0f;

std::string g_last;  // what the last click asked for

// The about dialog's identity block and body with the application's values.
void show_about_card_body(const kavri::ThemePalette& palette, const kavri::KitDialogTexts& texts, kavri::KitId dialog) {
    kavri::AboutDialog about = kavri::new_about_dialog(
        "Melvane", "Melvane", "0.1.0", "Offline vocal pitch, timing, vibrato & formant sculpting workstation.");
    about.id = dialog;
    about.note = "Everything runs locally on your machine — zero cloud uploads.";
    about.facts = {{"Pitch Analysis", "SwiftF0 Neural ONNX + Vocal YIN", false}, {"Vocal Companion", "Sorvint.vst3", false}};
    if (kavri::show_about_header(about, texts, palette, "build 2026-12-17")) g_last = "copy info";
    ImGui::Dummy({1.0f, 8.0f});
    // Handed to the body as its closing part. It captures locals by reference, so it must not be
    // called after this function has returned.
    const auto following = [&] {
        kavri::show_about_links(dialog, "", texts, palette.weak_text,
                                [](std::string_view address) { g_last = "open " + std::string(address); });
        ImGui::Dummy({1.0f, 8.0f});
        // Reset on each pass, so without a press neither test below matches and the last text
        // stays.
        std::uint8_t decision = kavri::kAboutNothing;
        kavri::show_about_footer_buttons({true, true}, texts, decision);
        if (decision == kavri::kAboutOpenNotices) g_last = "notices";
        if (decision == kavri::kAboutOpenShortcuts) g_last = "shortcuts";
    };
    kavri::show_about_body(about, palette, following, nullptr);
}

}  // namespace

float draw_about_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    kavri::KitContext* kit = kavri::current_kit_context();
    // Without a current kit context nothing is drawn and the section takes no height.
    if (kit == nullptr) {
        return 0.0f;
    }
    const kavri::KitDialogTexts& texts = kavri::hosted_chrome_strings(*kit);
    const kavri::KitId dialog = kavri::KitId::of("melvane-about-modal");
    painter.text(origin, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                 "About dialog pieces; last click: " + (g_last.empty() ? std::string("none") : g_last));
    // Centred on the viewport and not on origin.x: a 1200-point viewport puts the left edge at
    // 350.
    const float left = (ImGui::GetMainViewport()->Size.x - kCardWidth) / 2.0f;
    const float top = origin.y + 28.0f;
    const float width = kCardWidth - 2.0f * kInset;
    ImGui::SetCursorScreenPos({left, top});
    // The about sheet's card frame around the body, inset as the sheet insets it.
    const kavri::Rect card = kavri::show_sheet_body_frame(palette, kCardWidth, [&] {
        // The 20 points above the child and the 20-point dummy below it make up the 40 taken off
        // its height.
        ImGui::SetCursorScreenPos({left + kInset, top + 20.0f});
        ImGui::BeginChild("about-card", {width, kCardHeight - 40.0f}, false,
                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
        show_about_card_body(palette, texts, dialog);
        ImGui::EndChild();
        ImGui::Dummy({1.0f, 20.0f});
    });
    kavri::paint_surface_edge(painter, card, 12, palette, 1.0f);
    // The 28 points are the heading's strip, the same offset that `top` uses.
    return 28.0f + card.height();
}

}  // namespace gallery
