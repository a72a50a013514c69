/*
 * Paints the language selector and, below it, samples of translated text, moving `y` down block by
 * block so that the final difference is the section's height. The active language and the text
 * catalog are read once at the top, before the selector can change anything. A new choice is
 * written to the kit context, from where later frames read it.
 */
#include "language_section.hpp"

#include <imgui.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "kavri/font_table.hpp"
#include "kavri/i18n/kit_texts.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/percent_text.hpp"

namespace gallery {

namespace {

using kavri::FontFamily;
using kavri::Point;
using kavri::UiLanguage;

// The selector's languages, each labelled in its own name.
constexpr std::size_t kLanguageCount = 10;
constexpr std::array<std::string_view, 9> kCategories = {"FX",     "Pop",       "R&B",  "Rock", "Voice",
                                                         "Choir", "Studio", "Broadcast", "User"};
// The built-in rows shown: the first ones of the table.
constexpr std::size_t kShownRows = 16;
constexpr float kRowHeight = 20.0f;
constexpr float kColumnWidth = 300.0f;

// Treats the index as the enum's value, so the selector's order is the enum's order and values 0
// to 9 must all be languages.
UiLanguage language(std::size_t index) { return static_cast<UiLanguage>(index); }

}  // namespace

float draw_language_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, Point origin) {
    kavri::KitContext& kit = *kavri::current_kit_context();
    // Taken before the radio buttons run, so the preset headings further down still use the old
    // language in the frame of a click.
    const UiLanguage active = kavri::read_active_language(kit);
    const kavri::TextCatalog catalog = kavri::kit_text_catalog(kit);
    float y = origin.y;
    painter.text({origin.x, y}, FontFamily::Emphasis, 16.0f, palette.text, kavri::translate_text(catalog, "language.label"));
    y += 30.0f;

    ImGui::SetCursorScreenPos({origin.x, y});
    for (std::size_t i = 0; i < kLanguageCount; ++i) {
        if (i > 0) ImGui::SameLine();
        const std::string_view name = kavri::native_language_name(language(i));
        // RadioButton also reports a click on the entry already selected; the second test keeps
        // that from setting the same language again.
        if (ImGui::RadioButton(name.data(), active == language(i)) && active != language(i)) {
            kavri::set_active_language(kit, language(i));
        }
    }
    y += 36.0f;

    // Built-in texts: key and text.
    const std::size_t rows = std::min(kShownRows, catalog.default_entries.size());
    for (std::size_t i = 0; i < rows; ++i) {
        const auto key = catalog.default_entries[i].key;
        const float x = origin.x;
        const float row_y = y + static_cast<float>(i) * kRowHeight;
        painter.text({x, row_y}, FontFamily::Monospace, 12.0f, palette.weak_text, key);
        painter.text({x + 170.0f, row_y}, FontFamily::Proportional, 14.0f, palette.text,
                     kavri::translate_text(catalog, key));
    }
    // With all 16 rows shown this adds 16 × 20 + 16 = 336 points; a shorter table moves everything
    // below it up.
    y += static_cast<float>(rows) * kRowHeight + 16.0f;

    // Templates filled in the active language.
    const kavri::MessageArg page[] = {{"start", "1"}, {"end", "20"}, {"total", "85"}};
    // Names and values are both text, so the numbers are given ready written and get no formatting
    // of their own here.
    const kavri::MessageArg pass[] = {{"pass", "2"}, {"count", "4"}};
    painter.text({origin.x, y}, FontFamily::Proportional, 14.0f, palette.text,
                 kavri::translate_and_format(catalog, "page.summary", page));
    painter.text({origin.x + kColumnWidth, y}, FontFamily::Proportional, 14.0f, palette.text,
                 kavri::translate_and_format(catalog, "bar.pass", pass));
    y += kRowHeight + 12.0f;

    // Preset headings in the active language.
    for (std::size_t i = 0; i < kCategories.size(); ++i) {
        // Columns are 125 points apart, so the ninth heading starts 1000 points from the left
        // edge.
        painter.text({origin.x + static_cast<float>(i) * 125.0f, y}, FontFamily::Proportional, 14.0f,
                     palette.accent_text, kavri::localize_preset_category(kCategories[i], active));
    }
    y += kRowHeight + 12.0f;

    // A percentage in every language.
    for (std::size_t i = 0; i < kLanguageCount; ++i) {
        // Five languages to a row: index 7 falls in column 2 of the second row, at x + 360 and y +
        // 20.
        const float column_x = origin.x + static_cast<float>(i % 5) * 180.0f;
        const float row_y = y + static_cast<float>(i / 5) * kRowHeight;
        painter.text({column_x, row_y}, FontFamily::Proportional, 13.0f, palette.weak_text,
                     kavri::native_language_name(language(i)));
        painter.text({column_x + 90.0f, row_y}, FontFamily::Monospace, 13.0f, palette.text,
                     kavri::format_percent(language(i), 42));
    }
    // Two rows hold exactly ten languages, so this factor must grow if the count does. With 16
    // text rows the section comes to 506 points.
    y += 2.0f * kRowHeight;
    return y - origin.y;
}

}  // namespace gallery
