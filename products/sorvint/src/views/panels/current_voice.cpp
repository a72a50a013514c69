/*
 * Draws the summary of the current voice: its title, a chip when it has been edited, and two lines
 * for the active modules and the master level. Functions that only work out a text or a width are
 * kept apart from those that draw. The title's width is settled first, with room set aside for the
 * chip, and the name is then cut to that width.
 */
#include "sorvint/views/panels/current_voice.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "kavri/buttons.hpp"
#include "kavri/components/sections.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

namespace {

constexpr kavri::TextFont kTitleFont{kavri::FontFamily::Emphasis, 15.5f};

}  // namespace

VoiceSummaryLabels voice_summary_labels(const kavri::TextCatalog& catalog) {
    return {kavri::translate_text(catalog, "Modules"), kavri::translate_text(catalog, "voice summary: Master")};
}

std::string_view voice_edited_label(const kavri::TextCatalog& catalog) {
    return kavri::translate_text(catalog, "edited");
}

std::string voice_module_count_text(std::size_t active, const kavri::TextCatalog& catalog) {
    // The names "active" and "total" must match the placeholders in the message below.
    const std::array<kavri::MessageArg, 2> counts{
        {{"active", std::to_string(active)}, {"total", std::to_string(rack::kModuleCount)}}};
    return kavri::translate_and_format(catalog, "{active} of {total} active", counts);
}

// Rounds to tenths before the sign is chosen, so sign and digits agree: 3.25 becomes 33 tenths and
// reads "+3.3 dB", and 0 reads "+0.0 dB".
std::string voice_master_level_text(float level_db) {
    const double tenths = std::round(static_cast<double>(level_db) * 10.0);
    // -0.04 rounds to -0.0, which reads as zero.
    const double shown = tenths == 0.0 ? 0.0 : tenths / 10.0;
    // Room enough for the largest float, which has 39 digits before the point.
    std::array<char, 64> digits{};
    const auto [end, error] =
        std::to_chars(digits.data(), digits.data() + digits.size(), shown, std::chars_format::fixed, 1);
    // A negative number brings its own minus from to_chars, and a NaN gets no sign of ours.
    std::string text = std::signbit(shown) || std::isnan(shown) ? "" : "+";
    // On a failed conversion the range is empty, so no stray characters are added.
    text.append(digits.data(), error == std::errc{} ? end : digits.data());
    text += " dB";
    return text;
}

// The floor of 80 wins over the space there is: with 60 points available the title still gets 80
// and may run past the region.
float voice_title_width(float available, bool edited) {
    return std::max(edited ? available - kEditedChipRoom : available, 80.0f);
}

std::string voice_title_text(const kavri::Painter& painter, std::string_view name, float width) {
    return kavri::layout_elided_text(painter, name, kTitleFont, width).text.text;
}

void show_voice_summary_card(kavri::KitContext& kit, const CurrentVoice& voice, const rack::RackState& rack) {
    // Bounds every line below to the same width, until the function returns.
    const detail::FixedWidth width(ImGui::GetContentRegionAvail().x);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 8.0f});
    show_voice_summary_header(kit, voice);
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    const VoiceSummaryLabels labels = voice_summary_labels(catalog);
    kavri::show_section_header(kit, labels.modules,
                               voice_module_count_text(rack::rack_active_module_count(rack), catalog), true);
    kavri::show_section_header(kit, labels.master,
                               localize_text(catalog, voice_master_level_text(rack.master_level_db)), false);
    ImGui::PopStyleVar();
}

kavri::Rect show_voice_summary_header(kavri::KitContext& kit, const CurrentVoice& voice) {
    const float title_width = voice_title_width(ImGui::GetContentRegionAvail().x, voice.edited);
    // The child region confines the title to its width, and the flags keep it from scrolling. Its
    // rectangle is what the function returns, without the chip.
    const kavri::Rect area =
        detail::show_child_region("voice-title", {title_width, kVoiceTitleHeight},
                                  ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse,
                                  [&] { show_voice_title_label(kit, voice, title_width); });
    if (voice.edited) {
        // Goes beside the title's child region, which is the last item at this point, so nothing
        // may be added between them.
        ImGui::SameLine();
        kavri::ChipSpec chip;
        chip.label = voice_edited_label(text_catalog_for(kavri::read_active_language(kit)));
        chip.remove_tooltip = "Remove";
        chip.selected = true;
        chip.removable = false;
        chip.is_static = true;
        kavri::show_remove_button(chip);
    }
    return area;
}

void show_voice_title_label(kavri::KitContext& kit, const CurrentVoice& voice, float width) {
    const kavri::Painter painter = kavri::Painter::for_current_window();
    // Laid out again from the cut text, so that the height and width used below are those of the
    // line actually painted.
    const kavri::LaidOutText line =
        kavri::layout_plain_text(painter, voice_title_text(painter, voice.name, width), kTitleFont);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float top = at.y + (kVoiceTitleHeight - line.height) / 2.0f;
    kavri::paint_text_galley(painter, at.x, top, line, kavri::detail::faded(kavri::resolve_ui_theme(kit).text));
    // Claims the space of the painted line in the layout, at least 1 point wide even when the line
    // has no width.
    ImGui::Dummy({std::max(line.width, 1.0f), kVoiceTitleHeight});
}

}  // namespace sorvint
