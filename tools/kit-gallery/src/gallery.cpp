/*
 * Draws the gallery's frame and carries its theme switches to and from a persisted store. Each
 * call of draw builds a palette from the settings held in the Gallery, installs it, shows the
 * switches that edit those same settings, then walks a constant table of sections, giving each a
 * position and adding the height it returns. Loaded settings enter through the constructor, and
 * settings() hands the edited ones back for storing. A single section to show is compared by
 * address, so it has to come from that same table.
 */
#include "gallery.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

#include "kavri/theme.hpp"
#include "buttons_section.hpp"
#include "canvas_section.hpp"
#include "canvas_widgets_section.hpp"
#include "components_section.hpp"
#include "icon_families_section.hpp"
#include "icons_section.hpp"
#include "knobs_section.hpp"
#include "language_section.hpp"
#include "menus_section.hpp"
#include "motion_section.hpp"
#include "palette_section.hpp"
#include "split_section.hpp"
#include "waveform_section.hpp"
#include "hosted_section.hpp"
#include "hosted_window_section.hpp"
#include "about_section.hpp"
#include "notices_section.hpp"
#include "stage_section.hpp"
#include "sheets_section.hpp"
#include "update_section.hpp"
#include "dialogs_section.hpp"
#include "kit_dialogs_section.hpp"
#include "floating_section.hpp"
#include "settings_section.hpp"
#include "small_pieces_section.hpp"
#include "studio_section.hpp"

namespace gallery {

namespace {

constexpr const char* kAppearanceKey = "kit-gallery.appearance";
constexpr const char* kAccentKey = "kit-gallery.accent";
constexpr const char* kReducedMotionKey = "kit-gallery.reduced-motion";

// The order of the rows is the order on screen, and the first field is the key that find_section
// matches exactly. A new section needs its row here and its include above, as std::to_array works
// out the length. Keep the names distinct, since the search stops at the first match.
constexpr auto kSections = std::to_array<Section>({
    {"palette", "Palette", &draw_palette_section},
    {"motion", "Motion", &draw_motion_section},
    {"icons", "Icons", &draw_icons_section},
    {"icon-families", "Icon families", &draw_icon_families_section},
    {"buttons", "Buttons", &draw_buttons_section},
    {"language", "Language", &draw_language_section},
    {"canvas", "Note canvas", &draw_canvas_section},
    {"canvas-widgets", "Around the canvas", &draw_canvas_widgets_section},
    {"knobs", "Knobs", &draw_knobs_section},
    {"split", "Split pane", &draw_split_section},
    {"waveform", "Waveform preview", &draw_waveform_section},
    {"menus", "Menus", &draw_menus_section},
    {"hosted", "Hosted editor and title bar", &draw_hosted_section},
    {"hosted-window", "Hosted plug-in window", &draw_hosted_window_section},
    {"about", "About dialog", &draw_about_section},
    {"components", "Components", &draw_components_section},
    {"notices", "Notices", &draw_notices_section},
    {"sheets", "Dialog sheets", &draw_sheets_section},
    {"stage", "Dialog stage widgets", &draw_stage_section},
    {"update", "Software update", &draw_update_section},
    {"dialogs", "Shortcuts and start-up", &draw_dialogs_section},
    {"kit-dialogs", "About, decision and start-up", &draw_kit_dialogs_section},
    {"small-pieces", "Small pieces of the editor shell", &draw_small_pieces_section},
    {"settings", "Settings rows, sections and disclosures", &draw_settings_section},
    {"floating", "Confirmations, popovers and faders", &draw_floating_section},
    {"studio", "Studio widgets", &draw_studio_section},
});

}  // namespace

GallerySettings load_settings(const kavri::PersistedStore& store) {
    GallerySettings s;
    // The cast happens after the range check, so a missing key or a value such as 7 keeps the
    // default and leaves the other two settings unaffected.
    if (const auto v = store.get_integer(kAppearanceKey); v && *v >= 0 && *v <= 2) {
        s.appearance = static_cast<kavri::Appearance>(*v);
    }
    // This bound has to grow with the enum: an accent numbered above 3 would be stored but dropped
    // on the next load.
    if (const auto v = store.get_integer(kAccentKey); v && *v >= 0 && *v <= 3) {
        s.accent = static_cast<kavri::AccentColor>(*v);
    }
    s.reduced_motion = store.get_bool(kReducedMotionKey).value_or(false);
    return s;
}

void store_settings(const GallerySettings& settings, kavri::PersistedStore& store) {
    // Stored as plain numbers that load_settings casts back, so renumbering either enum changes
    // the meaning of values already saved.
    store.set_integer(kAppearanceKey, static_cast<std::int64_t>(settings.appearance));
    store.set_integer(kAccentKey, static_cast<std::int64_t>(settings.accent));
    store.set_bool(kReducedMotionKey, settings.reduced_motion);
}

std::span<const Section> gallery_sections() { return kSections; }

const Section* find_section(std::string_view name) {
    const auto it = std::find_if(kSections.begin(), kSections.end(), [&](const Section& s) { return s.name == name; });
    // The pointer leads into the constant table, so it stays valid for the whole run and can serve
    // as the `only` argument of Gallery.
    return it == kSections.end() ? nullptr : &*it;
}

Gallery::Gallery(kavri::KitContext& kit, GallerySettings settings, const Section* only)
    : kit_(kit), settings_(settings), only_(only) {}

kavri::ThemePalette Gallery::palette() const {
    return kavri::theme_for_appearance({true, settings_.reduced_motion, settings_.appearance, settings_.accent}, kit_);
}

void Gallery::draw_switches() {
    ImGui::SetCursorPos({kMargin + 140.0f, 14.0f});
    ImGui::TextUnformatted("Appearance");
    static constexpr std::pair<kavri::Appearance, const char*> kAppearances[] = {
        {kavri::Appearance::System, "System"}, {kavri::Appearance::Light, "Light"}, {kavri::Appearance::Dark, "Dark"}};
    for (const auto& [value, label] : kAppearances) {
        ImGui::SameLine();
        // RadioButton reports a click and keeps no state of its own, so the lit button follows
        // settings_.
        if (ImGui::RadioButton(label, settings_.appearance == value)) {
            settings_.appearance = value;
        }
    }
    ImGui::SameLine(0.0f, 32.0f);
    ImGui::TextUnformatted("Accent");
    static constexpr std::pair<kavri::AccentColor, const char*> kAccents[] = {{kavri::AccentColor::Blue, "Blue"},
                                                                              {kavri::AccentColor::Teal, "Teal"},
                                                                              {kavri::AccentColor::Orange, "Orange"},
                                                                              {kavri::AccentColor::Graphite, "Graphite"}};
    for (const auto& [value, label] : kAccents) {
        ImGui::SameLine();
        if (ImGui::RadioButton(label, settings_.accent == value)) {
            settings_.accent = value;
        }
    }
    ImGui::SameLine(0.0f, 32.0f);
    ImGui::Checkbox("Reduced motion", &settings_.reduced_motion);
}

void Gallery::draw(float width, float height) {
    // Taken before the switches are drawn, so a click changes settings_ now but shows in the
    // colours of the next frame.
    const kavri::ThemePalette palette = this->palette();
    kavri::install_kit_theme(palette, kit_);
    ImGui::SetNextWindowPos({0.0f, 0.0f});
    ImGui::SetNextWindowSize({width, height});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin("kit-gallery", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    const kavri::Painter painter = kavri::Painter::for_current_window();
    painter.text({kMargin, 17.0f}, kavri::FontFamily::Emphasis, 16.0f, palette.text, "Kit gallery");
    draw_switches();
    painter.line({0.0f, kSwitchBarHeight}, {width, kSwitchBarHeight}, {1.0f, palette.edge});

    // Sections stack downwards; the window scrolls when they outgrow it.
    const float scroll = ImGui::GetScrollY();
    // Sections are placed in screen coordinates, so the scroll offset is subtracted by hand.
    // Scrolled by 100, the first one starts at 56 + 16 - 100 = -28.
    float y = kSwitchBarHeight + 16.0f - scroll;
    for (const Section& section : gallery_sections()) {
        if (only_ != nullptr && only_ != &section) {
            continue;
        }
        // If that section is 300 high, the next starts at -28 + 300 + 32 = 304.
        y += section.draw(painter, palette, {kMargin, y}) + 32.0f;
    }
    // SetCursorPos counts from the unscrolled content, so the offset goes back in: 304 + 100 =
    // 404. The dummy item there tells ImGui how far the content reaches, which sets the scroll
    // range.
    ImGui::SetCursorPos({0.0f, y + scroll});
    ImGui::Dummy({1.0f, 1.0f});
    ImGui::End();
    ImGui::PopStyleVar(2);
}

}  // namespace gallery
