// Golden images of a settings scene drawn by the CPU raster renderer from
// headless frames, in both appearances, through the project's golden check.
// English texts only: the headless atlas holds the Latin families.
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "kavri/components/disclosure.hpp"
#include "kavri/components/sections.hpp"
#include "kavri/components/settings_row.hpp"
#include "kavri/i18n/kit_texts.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "raster/testing/golden_image.hpp"
#include "raster/testing/headless_frames.hpp"

namespace kavri {
namespace {

namespace fs = std::filesystem;

// The context, the raster and the golden check all take their size from these two, so the pixel
// count stays the same throughout. The child window in the scene is fitted to them by hand: 24 +
// 552 + 24 = 600 across and 20 + 760 + 20 = 800 down.
constexpr std::uint32_t kWidth = 600;
constexpr std::uint32_t kHeight = 800;

const fs::path kGoldens = fs::path(build_paths::kTestSourceDir) / "goldens";

// Appearance and audio panels (rows side by side and stacked), section
// titles and headers, one open and one closed disclosure.
void draw_settings_scene(KitContext& kit, const ThemePalette& palette) {
    const TextCatalog catalog = kit_text_catalog(kit);
    // Painted before the child begins. The child has NoBackground, so this fill is what shows
    // behind the rows; without it the picture would not carry the palette's window colour.
    testing::frame_painter().fill_rect({0, 0, kWidth, kHeight}, {}, palette.window);
    ImGui::SetCursorScreenPos({24.0f, 20.0f});
    ImGui::BeginChild("settings", {552.0f, 760.0f}, false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    show_section_title(kit, {"Appearance", 98, std::nullopt, false});
    show_panel_frame(kit, [&] {
        show_settings_row(kit, {202, "Theme", ""}, [&] { return show_text_button(ghost_button("System")); });
        paint_separator(kit);
        show_language_row(kit, "settings-language");
    });
    ImGui::Dummy({1.0f, 6.0f});
    show_section_title(kit, {"Audio", 116, std::nullopt, false});
    show_panel_frame(kit, [&] {
        show_settings_row_engine(
            kit, catalog,
            {165, "Audio engine", "Managed by the host application. Device, sample rate and buffer size follow the host."});
        paint_separator(kit);
        show_settings_row_controls(kit, {193, "Version 0.1.1", ""},
                                   [&] { return about_build_button(kit, catalog, {}); });
    });
    ImGui::Dummy({1.0f, 10.0f});
    show_section_title(kit, {"Output", kNoIcon, std::string("Metered after the vocal chain"), true});
    show_section_header(kit, "Gain reduction", "-3.2 dB", true);
    show_section_header(kit, "Peak", "-0.8 dB", false);
    ImGui::Dummy({1.0f, 8.0f});
    DisclosureHeader open = disclosure_header(1, "Sidechain");
    // Open from its first frame, so the body row below is part of the picture; no click is
    // simulated to unfold it. The second header leaves this unset and passes an empty body.
    open.default_open = true;
    open.summary = "HP 120 Hz";
    show_disclosure(kit, open, [&] { show_settings_row(kit, {kNoIcon, "Listen", ""}, [&] {
        return show_text_button(ghost_button("Off"));
    }); });
    ImGui::Dummy({1.0f, 6.0f});
    DisclosureHeader closed = disclosure_header(2, "Envelope & Stereo");
    closed.framed = false;
    closed.icon = 119;
    show_disclosure(kit, closed, [] {});
    ImGui::EndChild();
}

std::vector<std::uint32_t> draw_frames(bool dark) {
    // A new context for each call: what the kit or ImGui remembers from the dark run, such as
    // disclosure states, cannot leak into the light one.
    testing::HeadlessContext headless{static_cast<float>(kWidth), static_cast<float>(kHeight)};
    return raster::test::render_headless_passes(headless, kWidth, kHeight, 30, [&] {
        KitContext& kit = headless.kit();
        // Resolved inside the pass because it needs the kit of this context. The same palette goes
        // to the installed theme and to the scene's background fill, so the two cannot disagree.
        const ThemePalette palette = theme_for_appearance({true, true, dark ? Appearance::Dark : Appearance::Light, {}}, kit);
        install_kit_theme(palette, kit);
        draw_settings_scene(kit, palette);
    });
}

TEST(SettingsGolden, SettingsSceneInBothAppearances) {
    // A mismatch is reported with EXPECT, so a failing dark image does not keep the light one from
    // being checked; the trace names the one that failed. The files are settings-scene-dark.png
    // and settings-scene-light.png.
    for (const bool dark : {true, false}) {
        const std::string name = std::string("settings-scene-") + (dark ? "dark" : "light");
        SCOPED_TRACE(name);
        const std::vector<std::uint32_t> drawn = draw_frames(dark);
        const raster::testing::GoldenResult result =
            raster::testing::check_golden(kGoldens / (name + ".png"), drawn, kWidth, kHeight);
        EXPECT_TRUE(result.passed) << result.message;
    }
}

}  // namespace
}  // namespace kavri
