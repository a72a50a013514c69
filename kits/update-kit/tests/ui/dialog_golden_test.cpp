// Golden images of the dialog, drawn by the CPU raster renderer from headless
// frames: one per phase, compared channel by channel (a channel more than 2
// levels off counts) through the project's golden check.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "build_paths.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "raster/testing/golden_image.hpp"
#include "raster/testing/headless_frames.hpp"
#include "update/ui/update_dialog.hpp"
#include "update/ui/update_sheet.hpp"

namespace update {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 480;

const fs::path kGoldens = fs::path(build_paths::kTestSourceDir) / "ui" / "goldens";

// The dialog over the dark window colour after its entrance has settled.
std::vector<std::uint32_t> draw_dialog(const UpdatePhase& phase) {
    kavri::testing::HeadlessContext headless{static_cast<float>(kWidth), static_cast<float>(kHeight)};
    return raster::test::render_headless_passes(headless, kWidth, kHeight, 40, [&] {
        kavri::KitContext& kit = headless.kit();
        const kavri::ThemePalette palette = kavri::theme_for_appearance({true, true, kavri::Appearance::Dark, {}}, kit);
        kavri::install_kit_theme(palette, kit);
        kavri::testing::frame_painter().fill_rect({0, 0, kWidth, kHeight}, {}, palette.window);
        (void)show_update_sheet(kit, update_dialog_id(), "0.1.0", true, phase, update_dialog_texts(kit));
    });
}

const Download kRelease{"1.2.0", "melvane-1.2.0-linux-x64.AppImage", 4194304, std::string(64, 'a'),
                        "https://dl.test/downloads/melvane/melvane-1.2.0-linux-x64.AppImage", "linux-x64", "x86_64",
                        "appimage"};

TEST(UpdateDialogGolden, ThreePhasesMatchTheirImages) {
    struct Case {
        const char* name;
        UpdatePhase phase;
    } const cases[] = {
        {"available", phase::Available{kRelease}},
        {"downloading", phase::Downloading{1048576, 4194304}},
        {"ready-with-error", phase::Ready{kRelease, "/tmp/x", std::string("Installer helper could not start")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> drawn = draw_dialog(c.phase);
        const fs::path golden = kGoldens / (std::string("update-") + c.name + ".png");
        const raster::testing::GoldenResult result = raster::testing::check_golden(golden, drawn, kWidth, kHeight);
        EXPECT_TRUE(result.passed) << result.message;
    }
}

}  // namespace
}  // namespace update
