// Source-over checked against pixman, whose PIXMAN_OP_OVER on premultiplied
// a8r8g8b8 images computes, per channel, d x (255 - source alpha) with the same
// rounding of the byte product as ours, (t + 128 + ((t + 128) >> 8)) >> 8 (its
// scalar MUL_UN8 and its vector mulhi by 257 alike), then adds the source with
// saturation. Alpha is the top byte in both layouts and the three colour
// bytes are treated alike, so our pixel values are a8r8g8b8 pixels as they are.

#include <gtest/gtest.h>
#include <pixman.h>

#include <cstdint>
#include <random>
#include <vector>

#include "raster/pixel_arithmetic.hpp"
#include "raster/testing/raster_test_support.hpp"

namespace raster {
namespace {

// Random pixels: premultiplied ones, colours above their alpha, and the
// opaque and transparent alphas that the members may shortcut.
std::vector<std::uint32_t> random_pixels(std::mt19937& rng, std::size_t count) {
    std::vector<std::uint32_t> out(count);
    std::uniform_int_distribution<std::uint32_t> byte(0, 255);
    for (std::uint32_t& p : out) {
        std::uint32_t alpha = byte(rng);
        const std::uint32_t kind = byte(rng) % 4;
        if (kind == 0) alpha = (byte(rng) & 1) ? 255 : 0;
        const std::uint32_t limit = kind == 1 ? 255 : alpha;  // kind 1: colour may exceed alpha
        std::uniform_int_distribution<std::uint32_t> colour(0, limit);
        p = test::rgba(colour(rng), colour(rng), colour(rng), alpha);
    }
    return out;
}

// pixman's OVER of `source` onto `destination`, one row.
std::vector<std::uint32_t> pixman_over(std::vector<std::uint32_t> source, std::vector<std::uint32_t> destination) {
    const int width = static_cast<int>(source.size());
    const int stride = width * 4;
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, 1, source.data(), stride);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, 1, destination.data(), stride);
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, width, 1);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    return destination;
}

class PixmanPeer : public testing::TestWithParam<SimdLevel> {};

TEST_P(PixmanPeer, BlendRowGivesPixmansBytes) {
    RASTER_SKIP_WITHOUT_LEVEL(GetParam());
    const unsigned seed = 1140;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{7},
                                    std::size_t{64}, std::size_t{4099}}) {
        SCOPED_TRACE(testing::Message() << count << " pixels");
        const auto source = random_pixels(rng, count);
        auto destination = random_pixels(rng, count);
        const auto expected = pixman_over(source, destination);
        blend_row(GetParam(), source, destination);
        ASSERT_EQ(destination, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PixmanPeer, testing::Values(SimdLevel::scalar, SimdLevel::sse41, SimdLevel::avx2),
                         [](const auto& info) { return test::level_name(info.param); });

TEST(PixmanPeerOver, BlendOverGivesPixmansBytes) {
    const unsigned seed = 1141;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const auto source = random_pixels(rng, 20000);
    const auto destination = random_pixels(rng, 20000);
    const auto expected = pixman_over(source, destination);
    for (std::size_t i = 0; i < source.size(); ++i) {
        ASSERT_EQ(blend_over(destination[i], source[i]), expected[i])
            << std::hex << "source " << source[i] << " over " << destination[i];
    }
}

}  // namespace
}  // namespace raster
