#include "app/views/shell/shared_labels.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "engine/model/project.hpp"
#include "kavri/font_definitions.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"

namespace app::views {

std::string_view tonic_name(std::uint8_t pitch_class) {
    static constexpr std::array<std::string_view, 12> kNames = {"C",  "C♯", "D",  "E♭", "E",  "F",
                                                                "F♯", "G",  "A♭", "A",  "B♭", "B"};
    return kNames[pitch_class % 12];
}

std::string format_key_label(std::uint8_t tonic, std::uint8_t mode, const kavri::TextCatalog& catalog) {
    std::string label(tonic_name(tonic));
    if (mode == 0 || mode == 1) {
        label += ' ';
        label += kavri::translate_text(catalog, mode == 0 ? "scale.major" : "scale.minor");
    }
    return label;
}

std::string_view scale_kind_label(std::uint16_t scale_kind, const kavri::TextCatalog& catalog) {
    static constexpr std::array<std::string_view, 14> kKeys = {
        "scale.chromatic",  "scale.major",    "scale.minor",      "scale.harmonic_minor", "scale.melodic_minor",
        "scale.dorian",     "scale.phrygian", "scale.lydian",     "scale.mixolydian",     "scale.locrian",
        "scale.pentatonic", "scale.minor_pent", "scale.blues",    "scale.custom"};
    return kavri::translate_text(catalog, scale_kind < kKeys.size() ? kKeys[scale_kind] : kKeys[0]);
}

std::string format_minutes_seconds(double seconds) {
    const double x = std::isnan(seconds) ? 0.0 : std::max(seconds, 0.0);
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
    if (width - laid.width > 16.0f) {
        const float y = std::round(at.y + laid.height * 0.5f);
        painter.fill_rect({at.x + laid.width + 6.0f, y, at.x + width, y + 1.0f}, kavri::CornerRadius::same(0), rule);
    }
    ImGui::Dummy({1.0f, 2.0f});
}

ScalePitchMask scale_pitch_mask(const std::optional<harmony::Scale>& scale) {
    ScalePitchMask mask;
    if (!scale) {
        mask.pitch_classes.fill(true);
        return mask;
    }
    for (std::uint8_t i = 0; i < 12; ++i) mask.pitch_classes[i] = harmony::scale_contains_pitch_class(*scale, i);
    mask.tonic = static_cast<std::uint8_t>(scale->tonic);
    return mask;
}

}  // namespace app::views

namespace app::views {

std::optional<harmony::Scale> project_scale_of(const engine::Project& project) {
    if (!project.tuning.rules) return std::nullopt;
    return project.tuning.rules->scale;
}

}  // namespace app::views
