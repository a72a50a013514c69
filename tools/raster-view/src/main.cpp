// raster-view [--section NAME] [--hover X,Y] OUTPUT.png
// Draws two frames of one kit gallery section (1200 x 800 points) on a
// headless kit context, renders them through the raster renderer and writes
// the last over the gallery's window colour as a PNG file.

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "gallery.hpp"
#include "raster/contract.hpp"
#include "raster/pixel_arithmetic.hpp"
#include "raster/raster_renderer.hpp"
#include "raster/testing/gallery_frames.hpp"
#include "raster/testing/png_file.hpp"

namespace {

constexpr const char* kUsage = "usage: raster-view [--section NAME] [--hover X,Y] OUTPUT.png";

bool parse_point(std::string_view text, float& x, float& y) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    const auto a = std::from_chars(text.data(), text.data() + comma, x);
    const auto b = std::from_chars(text.data() + comma + 1, text.data() + text.size(), y);
    return a.ec == std::errc{} && a.ptr == text.data() + comma && b.ec == std::errc{} &&
           b.ptr == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
    std::string section = "buttons";
    std::vector<kavri::InputEvent> hover;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        float x = 0.0f;
        float y = 0.0f;
        if (arg == "--section" && i + 1 < argc) {
            section = argv[++i];
        } else if (arg == "--hover" && i + 1 < argc && parse_point(argv[i + 1], x, y)) {
            hover.push_back(kavri::PointerMoved{x, y});
            ++i;
        } else if (!arg.starts_with("--") && output.empty()) {
            output = arg;
        } else {
            std::fprintf(stderr, "%s\n", kUsage);
            return 2;
        }
    }
    if (output.empty() || gallery::find_section(section) == nullptr) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }

    raster::test::GalleryFrames frames(section.c_str());
    raster::RasterRenderer renderer = raster::new_renderer(false);
    const auto width = static_cast<std::uint32_t>(raster::test::kGalleryWidth);
    const auto height = static_cast<std::uint32_t>(raster::test::kGalleryHeight);
    std::vector<std::uint32_t> pixels(std::size_t{width} * height, 0);
    try {
        // The hover shows from the frame after the pointer arrives.
        const std::vector<kavri::InputEvent> none;
        for (int pass = 0; pass < 2; ++pass) {
            const raster::ImGuiFrame frame = frames.next(pass == 0 ? hover : none);
            renderer.render_frame(raster::surface_view(pixels, width, height), frame.primitives, frame.delta,
                                  frame.pixels_per_point);
        }
    } catch (const raster::ContractViolation& e) {
        std::fprintf(stderr, "raster-view: %s\n", e.what());
        return 1;
    }
    // The section is drawn over the gallery's window colour; show it opaque.
    for (std::uint32_t& p : pixels) p = raster::blend_over(0xFF000000u, p);
    if (!raster::testing::write_rgba_png(output, pixels, width, height)) {
        std::fprintf(stderr, "raster-view: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s\n", fmt::format("raster-view: {} layers, {} x {} written to {}", renderer.layers().size(), width,
                                    height, output).c_str());
    return 0;
}
