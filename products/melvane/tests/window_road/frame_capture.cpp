/*
 * Copies the shown OpenGL frame into a top-down RGB image, measures its pixels and writes it as
 * PNG. Both measures first cut their region to the image through one helper, because reading a
 * pixel checks no range itself. A frame with no area comes back as an empty image, which the PNG
 * writer refuses and the measures count as 0.
 */
#include "frame_capture.hpp"

#include <SDL.h>
#include <GL/gl.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace app::road {

Rgb FrameImage::at(int x, int y) const {
    // Rows lie without padding, 3 bytes a pixel: in an image 1440 wide, pixel (2, 1) starts at
    // (1440 + 2) * 3 = 4326.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

FrameImage read_shown_frame() {
    FrameImage image;
    SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &image.width, &image.height);
    if (image.width <= 0 || image.height <= 0) return {};
    std::vector<std::uint8_t> bottom_up(static_cast<std::size_t>(image.width) * image.height * 3);
    // The window shell owns the swap. Mesa's software rasteriser copies the
    // back buffer to the X window and keeps it, so the frame just shown is
    // still there; the road's blank-frame checks notice when it is not.
    glReadBuffer(GL_BACK);
    // With OpenGL's default alignment of 4, a row 1441 wide would take 4324 bytes instead of 4323,
    // slanting the image and overrunning the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, image.width, image.height, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
    // OpenGL's rows start at the bottom.
    const std::size_t row = static_cast<std::size_t>(image.width) * 3;
    image.rgb.resize(bottom_up.size());
    // At height 900, row 0 is copied from row 899 of the buffer.
    for (int y = 0; y < image.height; ++y) {
        std::copy_n(bottom_up.data() + static_cast<std::size_t>(image.height - 1 - y) * row, row,
                    image.rgb.data() + static_cast<std::size_t>(y) * row);
    }
    return image;
}

std::expected<void, std::string> write_png(const FrameImage& image, const std::filesystem::path& path) {
    if (image.width <= 0 || image.height <= 0) return std::unexpected("no frame to write");
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) return std::unexpected("cannot create " + path.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // One test covers both failures, since info is also null when png could not be created.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return std::unexpected("libpng could not start");
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        // The rows point into the image instead of copying it; libpng's type is not const, though
        // writing only reads them.
        rows[static_cast<std::size_t>(y)] =
            const_cast<png_bytep>(image.rgb.data() + static_cast<std::size_t>(y) * image.width * 3);
    }
    // libpng reports an error by jumping back here. The file and the rows exist before this point,
    // so the jump skips no destructor and the return releases both.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::unexpected("libpng failed writing " + path.string());
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
}

namespace {

struct Bounds {
    int left, top, right, bottom;
};

// Edges are cut to whole pixels, right and bottom exclusive: 10.7 to 20.9 covers columns 10 to 19.
// A region outside the image gives left >= right or top >= bottom, so the callers' loops do not
// run.
Bounds clamped(const FrameImage& image, const kavri::Rect& region) {
    return {std::max(0, static_cast<int>(region.left)), std::max(0, static_cast<int>(region.top)),
            std::min(image.width, static_cast<int>(region.right)), std::min(image.height, static_cast<int>(region.bottom))};
}

}  // namespace

double grey_deviation(const FrameImage& image, const kavri::Rect& region) {
    const Bounds b = clamped(image, region);
    double sum = 0.0;
    double squares = 0.0;
    double n = 0.0;
    for (int y = b.top; y < b.bottom; ++y) {
        for (int x = b.left; x < b.right; ++x) {
            const Rgb p = image.at(x, y);
            const double grey = (0.299 * p.r + 0.587 * p.g + 0.114 * p.b) / 255.0;
            sum += grey;
            squares += grey * grey;
            n += 1.0;
        }
    }
    if (n == 0.0) return 0.0;
    const double mean = sum / n;
    // Half black and half white gives sqrt(0.5 - 0.25) = 0.5. On an even region rounding can leave
    // the difference just below 0, which would make the root NaN.
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

int count_pixels(const FrameImage& image, const kavri::Rect& region, const std::function<bool(Rgb)>& keep) {
    const Bounds b = clamped(image, region);
    int n = 0;
    for (int y = b.top; y < b.bottom; ++y) {
        for (int x = b.left; x < b.right; ++x) n += keep(image.at(x, y)) ? 1 : 0;
    }
    return n;
}

kavri::Rect whole(const FrameImage& image) {
    return {0.0f, 0.0f, static_cast<float>(image.width), static_cast<float>(image.height)};
}

}  // namespace app::road
