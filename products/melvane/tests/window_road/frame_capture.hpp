#pragma once
// The window's shown frame read back from OpenGL, its pixels measured, and
// written as PNG for a person to look at.
//
// [UI thread, with the window's OpenGL context current]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kavri/shapes.hpp"

namespace app::road {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

struct FrameImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 8-bit R, G, B, rows top to bottom

    Rgb at(int x, int y) const;
};

// The frame the current window's last swap showed (read from its back
// buffer, which llvmpipe keeps after the swap).
FrameImage read_shown_frame();

// Writes `image` as an 8-bit RGB PNG. Errors: the file or libpng's, as text.
[[nodiscard]] std::expected<void, std::string> write_png(const FrameImage& image, const std::filesystem::path& path);

// The standard deviation of the grey level (0..1) over `region` (clamped to
// the image): 0 for a blank region.
double grey_deviation(const FrameImage& image, const kavri::Rect& region);

// Pixels of `region` (clamped) for which `keep` holds.
int count_pixels(const FrameImage& image, const kavri::Rect& region, const std::function<bool(Rgb)>& keep);

// The whole image as a region.
kavri::Rect whole(const FrameImage& image);

}  // namespace app::road
