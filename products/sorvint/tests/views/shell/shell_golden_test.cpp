// Golden images of the whole editor at its default size, drawn by the CPU
// raster renderer from headless frames, through the project's golden check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "raster/testing/golden_image.hpp"
#include "state/data_home.hpp"
#include "views/shell/shell_frames.hpp"

namespace sorvint::testing {
namespace {

namespace fs = std::filesystem;

// On a private data folder: the voices list is the factory voices alone.
class EditorShellGolden : public DataHomeTest {};

TEST_F(EditorShellGolden, TheWholeEditorDarkAndLightWithTheSettingsSheet) {
    const std::vector<StoredVoice> voices = list_voices();
    struct Case {
        const char* name;
        ThemeChoice theme;
        EditorPanel panel;
    };
    const Case cases[] = {
        {"editor-dark-graphite", ThemeChoice{0x03020001}, EditorPanel::None},
        {"editor-light-teal-settings", ThemeChoice{0x01010001}, EditorPanel::Settings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellFrames f;
        f.theme = c.theme;
        f.view.open_panel = c.panel;
        f.host.voices = voices;
        const auto drawn = f.render(40);
        const raster::testing::GoldenResult result = raster::testing::check_golden(
            fs::path(build_paths::kGoldenDir) / "editor" / (std::string(c.name) + ".png"), drawn, 1180, 760);
        EXPECT_TRUE(result.passed) << result.message;
    }
}

}  // namespace
}  // namespace sorvint::testing
