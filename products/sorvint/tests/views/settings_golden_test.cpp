// Golden images of the editor's settings sheet, its About sheet and its Voice menu, drawn by
// the CPU raster renderer from headless frames over the editor's window
// colour, through the project's golden check. English only: the headless
// atlas holds the Latin families.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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

// `<stem>-dark` and `<stem>-light` under `folder`: 40 passes of the sheet
// that `show` draws into the frames of each appearance, once `open` set them up.
void expect_sheet_in_both_appearances(const std::string& folder, const std::string& stem,
                                      const std::function<void(ViewFrames&)>& open,
                                      const std::function<void(ViewFrames&)>& show) {
    for (const bool dark : {true, false}) {
        const std::string name = stem + (dark ? "-dark" : "-light");
        SCOPED_TRACE(name);
        ViewFrames f;
        f.theme = dark ? kDarkTheme : kLightTheme;
        open(f);
        f.draw = [&] { show(f); };
        expect_golden(f, name, f.render(40), folder);
    }
}

TEST(EditorViewsGolden, TheSettingsSheetInBothAppearances) {
    expect_sheet_in_both_appearances(
        "settings", "settings-sheet", [](ViewFrames& f) { f.view.open_panel = EditorPanel::Settings; },
        [](ViewFrames& f) { show_settings_sheet(f.kit(), f.view.open_panel, f.theme, {}, f.actions); });
}

TEST(EditorViewsGolden, TheAboutSheetWithItsPresetFolderInBothAppearances) {
    expect_sheet_in_both_appearances("about", "about-sheet", [](ViewFrames&) {}, [](ViewFrames& f) {
        show_sorvint_about(f.kit(), true, "VST3", "/home/user/.local/share/Quelor Software/Sorvint/presets", f.actions);
    });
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
