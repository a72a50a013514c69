// Golden images of the dialog, drawn by the CPU raster renderer from headless
// frames: one per phase, compared channel by channel (a channel more than 2
// levels off counts). MELVANE_WRITE_GOLDENS=1 rewrites them on purpose; a
// failing comparison saves the drawn image beside the test for a look.
#include <gtest/gtest.h>
#include <imgui.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "build_paths.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "raster/imgui_frame.hpp"
#include "raster/pixel_surface.hpp"
#include "raster/raster_renderer.hpp"
#include "update/ui/update_dialog.hpp"
#include "update/ui/update_sheet.hpp"

namespace update {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 480;
constexpr int kChannelTolerance = 2;  // levels; font rasterisation rounding stays within

const fs::path kGoldens = fs::path(build_paths::kTestSourceDir) / "ui" / "goldens";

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

bool write_png(const fs::path& path, const std::vector<std::uint32_t>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

std::optional<std::vector<std::uint32_t>> read_png(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    if (image.width != kWidth || image.height != kHeight) {
        png_image_free(&image);
        return std::nullopt;
    }
    std::vector<std::uint32_t> pixels(std::size_t{kWidth} * kHeight);
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return std::nullopt;
    return pixels;
}

// Pixels with a channel more than the tolerance off.
std::size_t differing_pixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int ca = static_cast<int>((a[i] >> shift) & 0xFF);
            const int cb = static_cast<int>((b[i] >> shift) & 0xFF);
            if (std::abs(ca - cb) > kChannelTolerance) {
                ++n;
                break;
            }
        }
    }
    return n;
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
    const bool rewrite = std::getenv("MELVANE_WRITE_GOLDENS") != nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> drawn = draw_dialog(c.phase);
        const fs::path golden = kGoldens / (std::string("update-") + c.name + ".png");
        if (rewrite) {
            fs::create_directories(kGoldens);
            ASSERT_TRUE(write_png(golden, drawn));
            continue;
        }
        const auto expected = read_png(golden);
        ASSERT_TRUE(expected) << golden << " is missing (MELVANE_WRITE_GOLDENS=1 writes it)";
        const std::size_t off = differing_pixels(drawn, *expected);
        if (off != 0) {
            const fs::path actual = fs::current_path() / (std::string("update-") + c.name + "-actual.png");
            write_png(actual, drawn);
            ADD_FAILURE() << off << " pixels differ from " << golden << "; drawn: " << actual;
        }
    }
}

}  // namespace
}  // namespace update
