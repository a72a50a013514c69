/*
 * Checks the PNG decoder against an image that libpng writes in memory, so no image file is
 * needed. The same bytes serve twice: whole, to compare every decoded pixel, and cut in half, to
 * see the decoder refuse them.
 */
#include "png_image.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <vector>

namespace kavri::detail {
namespace {

// A 3 x 2 RGBA image written by libpng: red, green, blue over half-transparent white.
std::vector<std::uint8_t> tiny_png() {
    const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                   255, 255, 255, 128, 255, 255, 255, 128, 255, 255, 255, 128};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    // Written in two passes: with no buffer, libpng only reports the size needed; the second call
    // fills a buffer of that size.
    png_alloc_size_t size = 0;
    EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr), 0);
    std::vector<std::uint8_t> bytes(size);
    EXPECT_NE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, nullptr), 0);
    // The second call stores the count actually written, so the vector is cut to it.
    bytes.resize(size);
    return bytes;
}

TEST(PngImage, DecodesStraightAlphaRows) {
    // The temporary bytes live until the call returns, which is enough because the image owns its
    // pixels.
    const auto image = decode_png_rgba(tiny_png());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    // The lower row stays 255 with alpha 128; premultiplied colours would come out near 128.
    const std::vector<std::uint8_t> expected = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                                255, 255, 255, 128, 255, 255, 255, 128, 255, 255, 255, 128};
    EXPECT_EQ(image->pixels, expected);
}

TEST(PngImage, RefusesWhatIsNotAWholePng) {
    const std::vector<std::uint8_t> png = tiny_png();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
        {"cut short", std::vector<std::uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decode_png_rgba(c.bytes));
    }
}

}  // namespace
}  // namespace kavri::detail
