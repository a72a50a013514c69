// The same ImGui draw data drawn by ImGui's own OpenGL 3 backend on Mesa's
// llvmpipe and by the raster renderer, both over one opaque background.
//
// The two rasterisers round differently: llvmpipe covers pixel centres with
// its own fixed-point edge rules and blends in floats with straight alpha,
// while the renderer blends premultiplied bytes with mul_div255 rounding. So
// single pixels along triangle edges and glyph outlines may differ a lot, and
// every blended pixel may be off by a level or two; the images must still
// agree almost everywhere: at most 1 % of pixels off by more than 8 levels in
// any channel, and a mean absolute difference below 1 level.

#include "raster/testing/gl_peer.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "gallery/testing/gallery_frames.hpp"
#include "raster/pixel_arithmetic.hpp"
#include "raster/raster_renderer.hpp"
#include "raster/testing/frame_driver.hpp"
#include "raster/testing/png_file.hpp"
#include "raster/testing/raster_test_support.hpp"

namespace frames = gallery::testing;

// Mesa keeps a few small framebuffer records past OSMesaDestroyContext; the
// leak check of the sanitizer build skips what it allocated.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace raster {
namespace {

constexpr std::uint32_t kBackground = test::rgba(40, 44, 52, 255);

struct Difference {
    double far_fraction = 0.0;  // pixels with a channel more than 8 levels off
    double mean_levels = 0.0;   // over every channel of every pixel
    std::vector<std::uint32_t> image;
};

Difference compare(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    Difference d;
    d.image.resize(a.size());
    std::size_t far = 0;
    double total = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        int worst = 0;
        for (int k = 0; k < 4; ++k) {
            const int diff = std::abs(int((a[i] >> (8 * k)) & 0xFF) - int((b[i] >> (8 * k)) & 0xFF));
            worst = std::max(worst, diff);
            total += diff;
        }
        far += worst > 8 ? 1 : 0;
        const auto level = static_cast<std::uint32_t>(std::min(255, worst * 8));
        d.image[i] = test::rgba(level, level, level, 255);
    }
    d.far_fraction = double(far) / double(a.size());
    d.mean_levels = total / double(a.size() * 4);
    return d;
}

TEST(GlPeer, GalleryFramesMatchImGuisOpenGlBackend) {
    for (const char* section : {"buttons", "palette"}) {
        SCOPED_TRACE(section);
        frames::GalleryFrames gallery(section);
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(gallery.kit().imgui());
        auto peer = testing::GlPeer::start(1200, 800);
        ImGui::SetCurrentContext(previous);
        ASSERT_TRUE(peer.has_value()) << peer.error();

        test::FrameDriver driver(RasterRenderer(false, nullptr));
        std::vector<std::uint32_t> theirs;
        std::vector<std::uint32_t> ours;
        gallery.draw({}, [&](const ImDrawData& data) {
            const ImGuiFrame frame = gallery.convert(data);
            theirs = (*peer)->draw(data, kBackground);
            ours = driver.draw({1200, 800, frame.primitives, frame.delta, frame.pixels_per_point});
        });
        for (std::uint32_t& p : ours) p = blend_over(kBackground, p);

        const Difference d = compare(ours, theirs);
        EXPECT_LE(d.far_fraction, 0.01);
        EXPECT_LT(d.mean_levels, 1.0);
        if (HasFailure()) {
            const std::filesystem::path folder = std::filesystem::current_path() / "gl-peer-images";
            std::filesystem::create_directories(folder);
            const std::string name(section);
            testing::write_rgba_png(folder / (name + "-ours.png"), ours, 1200, 800);
            testing::write_rgba_png(folder / (name + "-opengl.png"), theirs, 1200, 800);
            testing::write_rgba_png(folder / (name + "-difference.png"), d.image, 1200, 800);
            ADD_FAILURE() << "images written to " << folder;
        }
        ImGui::SetCurrentContext(gallery.kit().imgui());
        peer->reset();
        ImGui::SetCurrentContext(previous);
    }
}

}  // namespace
}  // namespace raster
