// Golden images of the gallery's studio section drawn by the CPU raster
// renderer from headless frames, in both appearances, through the project's
// golden check. English texts only: the headless atlas holds the Latin families.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "gallery/testing/gallery_frames.hpp"
#include "raster/raster_renderer.hpp"
#include "raster/testing/golden_image.hpp"

namespace frames = gallery::testing;

namespace {

namespace fs = std::filesystem;

constexpr auto kWidth = static_cast<std::uint32_t>(frames::kGalleryWidth);
constexpr auto kHeight = static_cast<std::uint32_t>(frames::kGalleryHeight);
// Enough frames for the switches' fades to settle; the pulse and the
// breathing run on the headless clock's fixed steps.
constexpr int kFrames = 30;

std::vector<std::uint32_t> draw_studio(kavri::Appearance appearance) {
    frames::GalleryFrames gallery("studio", appearance);
    raster::RasterRenderer renderer(false, nullptr);
    std::vector<std::uint32_t> pixels(std::size_t{kWidth} * kHeight, 0);
    for (int i = 0; i < kFrames; ++i) {
        const raster::ImGuiFrame frame = gallery.next();
        renderer.render_frame(raster::surface_view(pixels, kWidth, kHeight), frame.primitives, frame.delta,
                              frame.pixels_per_point);
    }
    return pixels;
}

TEST(StudioGolden, StudioSectionInBothAppearances) {
    for (const auto& [appearance, name] :
         {std::pair{kavri::Appearance::Dark, "studio-dark"}, std::pair{kavri::Appearance::Light, "studio-light"}}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint32_t> drawn = draw_studio(appearance);
        const raster::testing::GoldenResult result = raster::testing::check_golden(
            fs::path(build_paths::kTestSourceDir) / "goldens" / (std::string(name) + ".png"), drawn, kWidth, kHeight);
        EXPECT_TRUE(result.passed) << result.message;
    }
}

}  // namespace
