// Golden images of the editor's settings sheet, its About sheet and its Voice menu, drawn by
// the CPU raster renderer from headless frames over the editor's window
// colour, through the project's golden check. English only: the headless
// atlas holds the Latin families.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "editor/support/view_frames.hpp"
#include "raster/testing/golden_image.hpp"
#include "sorvint/views/panels/settings.hpp"
#include "sorvint/views/shell/about.hpp"
#include "sorvint/views/shell/menu_bar.hpp"

namespace sorvint::testing {
namespace {

namespace fs = std::filesystem;

// `name` under the goldens' `folder`.
void expect_golden(const ViewFrames& f, const std::string& name, const std::vector<std::uint32_t>& drawn,
                   const std::string& folder = "settings") {
    const raster::testing::GoldenResult result = raster::testing::check_golden(
        fs::path(build_paths::kGoldenDir) / folder / (name + ".png"), drawn, static_cast<std::uint32_t>(f.size.x), static_cast<std::uint32_t>(f.size.y));
    EXPECT_TRUE(result.passed) << result.message;
}

TEST(EditorViewsGolden, TheSettingsSheetInBothAppearances) {
    for (const bool dark : {true, false}) {
        const std::string name = std::string("settings-sheet-") + (dark ? "dark" : "light");
        SCOPED_TRACE(name);
        ViewFrames f;
        f.theme = dark ? kDarkTheme : kLightTheme;
        f.view.open_panel = EditorPanel::Settings;
        f.draw = [&] { show_settings_sheet(f.kit(), f.view.open_panel, f.theme, f.actions); };
        expect_golden(f, name, f.render(40));
    }
}

TEST(EditorViewsGolden, TheAboutSheetWithItsPresetFolderInBothAppearances) {
    for (const bool dark : {true, false}) {
        const std::string name = std::string("about-sheet-") + (dark ? "dark" : "light");
        SCOPED_TRACE(name);
        ViewFrames f;
        f.theme = dark ? kDarkTheme : kLightTheme;
        f.draw = [&] {
            show_sorvint_about(f.kit(), true, "/home/user/.local/share/Quelor Software/Sorvint/presets", f.actions);
        };
        expect_golden(f, name, f.render(40), "about");
    }
}

TEST(EditorViewsGolden, TheVoiceMenuOpen) {
    ViewFrames f;
    f.menus.voice_name = "Lead Vocal";
    f.menus.can_delete_voice = true;
    f.draw = [&] { show_plugin_menu_bar(f.kit(), f.menus, f.view.modules_view, f.actions); };
    f.frame();
    ASSERT_TRUE(f.click_node(kavri::AccessRole::Menu, "Voice"));
    expect_golden(f, "voice-menu-dark", f.render(10));
}

}  // namespace
}  // namespace sorvint::testing
