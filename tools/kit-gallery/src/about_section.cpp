#include "about_section.hpp"

#include <imgui.h>

#include <array>
#include <string>

#include "kavri/dialogs/about_content.hpp"
#include "kavri/dialogs/about_body.hpp"
#include "kavri/i18n/dialog_texts.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/text_layout.hpp"

namespace gallery {

namespace {

constexpr float kCardWidth = 500.0f;
constexpr float kCardHeight = 380.0f;
constexpr float kInset = 24.0f;

std::string g_last;  // what the last click asked for

void centred_text(const kavri::Painter& painter, float width, std::string_view text, kavri::TextFont font,
                  kavri::Color color) {
    const kavri::LaidOutText laid = kavri::layout_plain_text(painter, text, font);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({width, laid.height});
    kavri::paint_text_galley(painter, at.x + (width - laid.width) / 2.0f, at.y, laid, color);
}

}  // namespace

float draw_about_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    kavri::KitContext* kit = kavri::current_kit_context();
    if (kit == nullptr) {
        return 0.0f;
    }
    const kavri::KitDialogTexts& texts = kavri::hosted_chrome_strings(*kit);
    const kavri::KitId dialog = kavri::KitId::of("melvane-about-modal");
    painter.text(origin, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                 "About dialog pieces; last click: " + (g_last.empty() ? std::string("none") : g_last));
    const float left = (ImGui::GetMainViewport()->Size.x - kCardWidth) / 2.0f;
    const float top = origin.y + 28.0f;
    const kavri::Rect card{left, top, left + kCardWidth, top + kCardHeight};
    painter.fill_rect(card, kavri::CornerRadius::same(12), palette.raised);
    painter.stroke_rect(card, kavri::CornerRadius::same(12), {1.0f, palette.edge}, kavri::StrokeSide::Outside);

    const float width = kCardWidth - 2.0f * kInset;
    ImGui::SetCursorScreenPos({card.left + kInset, card.top + 20.0f});
    ImGui::BeginChild("about-card", {width, kCardHeight - 40.0f}, false,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    const kavri::Painter p = kavri::Painter::for_current_window();
    centred_text(p, width, "Melvane", {kavri::FontFamily::Emphasis, 22.0f}, palette.text);
    ImGui::Dummy({1.0f, 4.0f});
    constexpr std::string_view kVersion = "v0.1.0";
    constexpr std::string_view kBuild = "build 2026-12-17 · Linux · x86_64";
    const float indent = kavri::about_version_line_indent(
        width, kavri::measure_text_width(p, kVersion, {kavri::FontFamily::Proportional, 11.0f}),
        kavri::measure_text_width(p, kBuild, {kavri::FontFamily::Proportional, 11.5f}));
    kavri::show_about_version_line(palette, indent, kVersion, kavri::Tone::Accent, kBuild, palette.weak_text);
    ImGui::Dummy({1.0f, 6.0f});
    centred_text(p, width, "Offline vocal pitch, timing, vibrato & formant sculpting workstation.",
                 {kavri::FontFamily::Proportional, 12.0f}, palette.weak_text);
    ImGui::Dummy({1.0f, 4.0f});
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - 100.0f) / 2.0f);
    bool copy = false;
    kavri::show_copy_info_button(dialog, texts, "Melvane v0.1.0 (build 2026-12-17 · Linux · x86_64)", copy);
    if (copy) g_last = "copy info";

    static const std::array<std::pair<const char*, const char*>, 2> facts = {{
        {"Pitch Analysis", "SwiftF0 Neural ONNX + Vocal YIN"},
        {"Vocal Companion", "Sorvint.vst3"},
    }};
    kavri::AboutFactsList list;
    list.count = facts.size();
    list.fact_row = [&](std::size_t i, kavri::KitId) {
        kavri::show_about_detail_row(facts[i].first, facts[i].second, palette.weak_text, palette.text, facts[i].second);
    };
    list.separator = [&] { ImGui::Separator(); };
    bool closing = false;
    ImGui::Dummy({1.0f, 8.0f});
    kavri::show_about_facts_list(dialog.with("facts"), list, closing);
    ImGui::Dummy({1.0f, 8.0f});
    centred_text(p, width, "Everything runs locally on your machine — zero cloud uploads.",
                 {kavri::FontFamily::Proportional, 11.5f}, palette.weak_text);
    ImGui::Dummy({1.0f, 8.0f});
    kavri::show_about_links(dialog, "", texts, palette.weak_text,
                            [](std::string_view address) { g_last = "open " + std::string(address); });
    ImGui::Dummy({1.0f, 8.0f});
    std::uint8_t decision = kavri::kAboutNothing;
    kavri::show_about_footer_buttons({true, true}, texts, decision);
    if (decision == kavri::kAboutOpenNotices) g_last = "notices";
    if (decision == kavri::kAboutOpenShortcuts) g_last = "shortcuts";
    ImGui::EndChild();
    return 28.0f + kCardHeight;
}

}  // namespace gallery
