// Golden images of the dialog, drawn by the CPU raster renderer from headless
// frames: one per phase, compared channel by channel (a channel more than 2
// levels off counts) through the project's golden check.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "raster/imgui_frame.hpp"
#include "raster/pixel_surface.hpp"
#include "raster/raster_renderer.hpp"
#include "raster/testing/golden_image.hpp"
#include "update/ui/update_dialog.hpp"
#include "update/ui/update_sheet.hpp"

namespace update {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 480;

const fs::path kGoldens = fs::path(UPDATE_TEST_SOURCE_DIR) / "ui" / "goldens";

ImFontAtlas* atlas_of(kavri::KitContext& kit) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(kit.imgui());
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImGui::SetCurrentContext(previous);
    return atlas;
}

// The dialog over the dark window colour after its entrance has settled.
std::vector<std::uint32_t> draw_dialog(const UpdatePhase& phase) {
    kavri::testing::HeadlessContext headless{static_cast<float>(kWidth), static_cast<float>(kHeight)};
    raster::ImGuiFrameAdapter adapter(atlas_of(headless.kit()));
    raster::RasterRenderer renderer(false, nullptr);
    std::vector<std::uint32_t> pixels(std::size_t{kWidth} * kHeight, 0);
    for (int i = 0; i < 40; ++i) {
        headless.frame([&] {
            kavri::KitContext& kit = headless.kit();
            const kavri::ThemePalette palette =
                kavri::theme_for_appearance({true, true, kavri::Appearance::Dark, {}}, kit);
            kavri::install_kit_theme(palette, kit);
            kavri::testing::frame_painter().fill_rect({0, 0, kWidth, kHeight}, {}, palette.window);
            (void)show_update_sheet(kit, update_dialog_id(), "0.1.0", true, phase, update_dialog_texts(kit));
        });
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(headless.kit().imgui());
        const raster::ImGuiFrame frame = adapter.convert(*ImGui::GetDrawData());
        ImGui::SetCurrentContext(previous);
        renderer.render_frame(raster::surface_view(pixels, kWidth, kHeight), frame.primitives, frame.delta,
                              frame.pixels_per_point);
    }
    return pixels;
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
