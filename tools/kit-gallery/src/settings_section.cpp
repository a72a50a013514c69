/*
 * Shows a settings panel at an adjustable width beside a column of headings and disclosures.
 * draw_settings_section paints a caption and a slider, then opens one child window for each
 * column. The panel width and the text of the last request live in file-level variables, so they
 * survive from frame to frame. Controls report back through a sink that writes the request text,
 * which the caption reads when the section is next drawn.
 */
#include "settings_section.hpp"

#include <imgui.h>

#include <string>

#include <fmt/format.h>

#include "kavri/buttons.hpp"
#include "kavri/components/disclosure.hpp"
#include "kavri/components/sections.hpp"
#include "kavri/components/settings_row.hpp"
#include "kavri/i18n/kit_texts.hpp"
#include "kavri/kit_context.hpp"

namespace gallery {

namespace {

using kavri::Point;

float g_panel_width = 560.0f;  // crosses 440 and 300 with the slider
std::string g_last = "none";   // the last request of the panel's controls

void caption(const kavri::Painter& painter, const kavri::ThemePalette& palette, Point at, const std::string& text) {
    painter.text(at, kavri::FontFamily::Proportional, 11.0f, palette.weak_text, text);
}

void show_panel_rows(kavri::KitContext& kit, const kavri::TextCatalog& catalog) {
    // Needs no capture, as g_last is a file-level variable. A request of a kind other than
    // ShowAbout is recorded as "hide settings".
    const kavri::SettingsRequestSink sink = [](kavri::SettingsRequest r) {
        g_last = r.kind == kavri::SettingsRequest::Kind::ShowAbout ? "show About" : "hide settings";
    };
    kavri::show_section_title(kit, {"Appearance", 98, std::nullopt, false});
    kavri::show_panel_frame(kit, [&] {
        // The row callbacks return the button's result to the row that calls them. This row has an
        // empty description and the Accent row has one, so by the widths in the caption the two
        // behave differently at 400: Accent is stacked and Theme is not.
        kavri::show_settings_row(kit, {202, "Theme", ""}, [] { return kavri::show_text_button(kavri::ghost_button("System")); });
        kavri::paint_separator(kit);
        kavri::show_settings_row(kit, {99, "Accent", "Colour of selections, switches and the level meters."},
                                 [] { return kavri::show_text_button(kavri::ghost_button("Blue")); });
        kavri::paint_separator(kit);
        kavri::show_language_row(kit, "settings-language");
        kavri::paint_separator(kit);
        kavri::show_settings_row(kit, {196, "Language (host)", "Synchronized with the host software."},
                                 [&] { return kavri::host_language_note(kit, catalog); });
    });
    ImGui::Dummy({1.0f, 6.0f});
    kavri::show_section_title(kit, {"Audio", 116, std::nullopt, false});
    kavri::show_panel_frame(kit, [&] {
        // Takes no callback for a control, unlike the rows above, since the engine is shown for
        // reading.
        kavri::show_settings_row_engine(
            kit, catalog,
            {165, "Audio engine", "Managed by the host application. Device, sample rate and buffer size follow the host."});
        kavri::paint_separator(kit);
        // The about button is the one control here that receives the sink; the ghost buttons'
        // clicks change nothing in this section.
        kavri::show_settings_row_controls(kit, {193, "Version 0.1.1", ""},
                                          [&] { return kavri::about_build_button(kit, catalog, sink); });
    });
}

// The four disclosures are numbered 1 to 4, and a new one should take an unused number. The first
// two keep the framed value that disclosure_header gives them, while the last two switch it off.
void show_headings_and_disclosures(kavri::KitContext& kit) {
    kavri::show_section_title(kit, {"Output", kavri::kNoIcon, std::string("Metered after the vocal chain"), true});
    kavri::show_section_header(kit, "Gain reduction", "-3.2 dB", true);
    kavri::show_section_header(kit, "Peak", "-0.8 dB", false);
    ImGui::Dummy({1.0f, 10.0f});
    kavri::DisclosureHeader framed = kavri::disclosure_header(1, "Sidechain");
    framed.icon = 119;
    framed.summary = "HP 120 Hz";
    framed.default_open = true;
    kavri::show_disclosure(kit, framed, [&] {
        kavri::show_settings_row(kit, {kavri::kNoIcon, "Listen", ""},
                                 [] { return kavri::show_text_button(kavri::ghost_button("Off")); });
    });
    ImGui::Dummy({1.0f, 6.0f});
    kavri::DisclosureHeader framed_plain = kavri::disclosure_header(2, "Envelope & Stereo");
    kavri::show_disclosure(kit, framed_plain, [] { ImGui::Dummy({1.0f, 24.0f}); });
    ImGui::Dummy({1.0f, 6.0f});
    kavri::DisclosureHeader plain = kavri::disclosure_header(3, "Wet Return");
    plain.framed = false;
    plain.summary = "-6 dB";
    kavri::show_disclosure(kit, plain, [&] { kavri::show_section_header(kit, "Wet gain", "-6.0 dB", false); });
    kavri::DisclosureHeader plain_icon = kavri::disclosure_header(4, "Voice Timing");
    plain_icon.framed = false;
    plain_icon.icon = 183;
    kavri::show_disclosure(kit, plain_icon, [] { ImGui::Dummy({1.0f, 24.0f}); });
}

}  // namespace

// Returns the fixed height of 668, or 0 with nothing drawn when there is no current kit context.
float draw_settings_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, Point origin) {
    kavri::KitContext* kit = kavri::current_kit_context();
    if (kit == nullptr) {
        return 0.0f;
    }
    const kavri::TextCatalog catalog = kavri::kit_text_catalog(*kit);
    // Formatted before the slider and the panel run, so a change made in this frame appears in the
    // caption one frame later.
    caption(painter, palette, origin, fmt::format("Panel width {:.0f} (stacked below 440 with a description, 300 without); last request: {}",
                                                  g_panel_width, g_last));
    ImGui::SetCursorScreenPos({origin.x, origin.y + 18.0f});
    ImGui::SetNextItemWidth(260.0f);
    // ImGui hides the part of a label from ## on and uses it just for the id, so the slider has no
    // visible text.
    ImGui::SliderFloat("##panel-width", &g_panel_width, 240.0f, 640.0f, "%.0f");
    constexpr float kHeight = 620.0f;
    ImGui::SetCursorScreenPos({origin.x, origin.y + 48.0f});
    // Opened after the slider, so the panel takes the new width in the same frame.
    ImGui::BeginChild("settings-panel", {g_panel_width, kHeight}, false, ImGuiWindowFlags_NoBackground);
    show_panel_rows(*kit, catalog);
    ImGui::EndChild();
    // The panel can be dragged to 640 wide, so starting at 680 leaves a gap of at least 40 within
    // the slider's range.
    ImGui::SetCursorScreenPos({origin.x + 680.0f, origin.y + 48.0f});
    ImGui::BeginChild("settings-headings", {520.0f, kHeight}, false, ImGuiWindowFlags_NoBackground);
    show_headings_and_disclosures(*kit);
    ImGui::EndChild();
    return 48.0f + kHeight;
}

}  // namespace gallery
