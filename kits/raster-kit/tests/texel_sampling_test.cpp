/*
 * Checks which colour sample_texel returns for a texture, a filter, a wrap mode and a pair of
 * coordinates. Textures are made by passing a set through a real TextureStore, so the sampler gets
 * the derived fields as the store fills them in. One table compares samples with known colours,
 * including NaN and infinite coordinates; another compares pairs of coordinates that must fold
 * onto the same place; a third looks at neighbours across the edge. The last test cuts the texel
 * vector short by hand and expects a ContractViolation instead of a read past its end.
 */
#include "raster/texel_sampling.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "raster/contract.hpp"
#include "raster/texture_store.hpp"
#include "raster/testing/raster_test_support.hpp"

namespace raster {
namespace {

using test::rgba;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// These bytes go into the texture options: the filter into option 0 and the wrap mode into option
// 2. The tables below also use 9 as a filter and 7 as a wrap, since values beyond the named ones
// must still select linear and mirror.
constexpr std::uint8_t kNearest = 0;
constexpr std::uint8_t kLinear = 1;
constexpr std::uint8_t kClamp = 0;
constexpr std::uint8_t kRepeat = 1;
constexpr std::uint8_t kMirror = 2;

// A texture as the store builds it, with the given filter and wrap bytes.
RasterTexture texture(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t> texels,
                      std::uint8_t filter, std::uint8_t wrap) {
    // With the swap off the store keeps the channel order, so the expected colours can be written
    // just as the texels were given.
    TextureStore store(false);
    const TextureSet set{{TextureKind::managed, 1},
                         {.pixels = std::move(texels), .width = width, .height = height, .position = std::nullopt,
                          .options = {filter, 0, wrap, 0}}};
    store.set_textures({&set, 1});
    // Returns a copy, because the store that owns the texture is destroyed when this function
    // ends.
    return *store.find(set.id);
}

// Texel x, y of a 4 x 4 texture: distinct in every channel.
std::uint32_t grid_texel(std::uint32_t x, std::uint32_t y) { return rgba(10 + x, 20 + y, 40 + 4 * y + x, 255); }

RasterTexture grid(std::uint8_t filter, std::uint8_t wrap) {
    std::vector<std::uint32_t> texels;
    // Rows are the outer loop, so texel x, y lands at index y x 4 + x.
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) texels.push_back(grid_texel(x, y));
    return texture(4, 4, texels, filter, wrap);
}

TEST(SampleTexel, KnownTexels) {
    const std::uint32_t a = rgba(255, 0, 0, 255);
    const std::uint32_t b = rgba(0, 255, 0, 255);
    const std::uint32_t c = rgba(0, 0, 255, 255);
    const std::uint32_t d = rgba(0, 0, 0, 255);
    // Filler for the twelve texels that are not corners. Its channels, alpha included, differ from
    // those of the corners, so mixing one in by mistake would shift the blend away from 64, 64,
    // 64, 255. That value is the mean of the four corners: 255 / 4 = 63.75, rounded to 64, with
    // alpha 255 in all four.
    const std::uint32_t o = rgba(99, 99, 99, 99);
    // Texel 0, 0 = a, last column of row 0 = b, last row's first = c, last corner = d.
    const std::vector<std::uint32_t> corners{a, o, o, b, o, o, o, o, o, o, o, o, c, o, o, d};
    const struct Case {
        const char* name;
        RasterTexture texture;
        // Nearest cases scale by the size and drop the fraction: 0.2499 x 4 = 0.9996 is column 0,
        // and v = 0.6 gives 2.4, row 2. Linear cases measure from texel centres: 0.375 x 4 - 0.5 =
        // 1 lands on texel 1 with no mixing, while 0.5 x 2 - 0.5 = 0.5 mixes black and white
        // evenly, 127.5 rounded to 128.
        float u;
        float v;
        std::uint32_t expected;
    } cases[] = {
        {"0, 0 clamped nearest is the first texel", grid(kNearest, kClamp), 0.0f, 0.0f, grid_texel(0, 0)},
        {"0, 0 clamped linear is the first texel", grid(kLinear, kClamp), 0.0f, -0.0f, grid_texel(0, 0)},
        {"0, 0 repeated linear blends the four corners", texture(4, 4, corners, kLinear, kRepeat), 0.0f, 0.0f,
         rgba(64, 64, 64, 255)},
        {"u = 1 clamped is the last column", grid(kNearest, kClamp), 1.0f, 0.6f, grid_texel(3, 2)},
        {"u = -3 clamped is the first column", grid(kNearest, kClamp), -3.0f, 0.6f, grid_texel(0, 2)},
        {"just below 1/width is still column 0", grid(kNearest, kClamp), 0.2499f, 0.3f, grid_texel(0, 1)},
        {"a texel centre is returned exactly", grid(kLinear, kClamp), 0.375f, 0.375f, grid_texel(1, 1)},
        {"halfway between black and white", texture(2, 1, {0, 0xFFFFFFFFu}, kLinear, kClamp), 0.5f, 0.5f,
         rgba(128, 128, 128, 128)},
        {"a NaN u selects column 0 when nearest", grid(kNearest, kClamp), kNaN, 0.6f, grid_texel(0, 2)},
        {"a NaN v selects row 0 when nearest", grid(kNearest, kRepeat), 0.6f, kNaN, grid_texel(2, 0)},
        {"a NaN coordinate is transparent when linear", grid(kLinear, kClamp), kNaN, 0.5f, 0},
        {"a NaN coordinate is transparent when linear and repeated", grid(kLinear, kRepeat), 0.5f, kNaN, 0},
        {"infinity clamps to the last column", grid(kNearest, kClamp), kInf, 0.1f, grid_texel(3, 0)},
        {"infinity repeated has no remainder: column 0", grid(kNearest, kRepeat), kInf, 0.1f, grid_texel(0, 0)},
        {"any filter byte but 0 is linear", texture(2, 1, {0, 0xFFFFFFFFu}, 9, kClamp), 0.5f, 0.5f,
         rgba(128, 128, 128, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sample is taken a second time for the failure message, in hex so that each channel
        // can be read as a byte.
        EXPECT_EQ(sample_texel(c.texture, c.u, c.v), c.expected) << std::hex << sample_texel(c.texture, c.u, c.v);
    }
}

TEST(SampleTexel, WrapModesFoldCoordinatesIntoTheTexture) {
    const struct Case {
        const char* name;
        std::uint8_t wrap;
        // Mirroring repeats with period 2 and runs backwards in the second half: 3.25 becomes
        // 1.25, then 2 - 1.25 = 0.75.
        float u;
        // The coordinate inside 0..1 that must give the same sample. For 2.3 it is written as a
        // subtraction, because 2.3f - 2.0f carries the rounding of 2.3f and is not the same float
        // as 0.3f.
        float same_as_u;
    } cases[] = {
        {"repeat: -0.25 is 0.75", kRepeat, -0.25f, 0.75f},
        {"repeat: 2.3 is 0.3", kRepeat, 2.3f, 2.3f - 2.0f},
        {"mirror: 1.5 is 0.5", kMirror, 1.5f, 0.5f},
        {"mirror: -0.5 is 0.5", kMirror, -0.5f, 0.5f},
        {"mirror: 3.25 is 0.75", kMirror, 3.25f, 0.75f},
        {"any wrap byte above 1 mirrors", 7, 1.5f, 0.5f},
        {"clamp: 1.7 is 1", kClamp, 1.7f, 1.0f},
    };
    for (const Case& c : cases) {
        for (const std::uint8_t filter : {kNearest, kLinear}) {
            SCOPED_TRACE(testing::Message() << c.name << (filter == kNearest ? ", nearest" : ", linear"));
            const RasterTexture t = grid(filter, c.wrap);
            // v = 0.3 keeps off the 0, 0 shortcut and off texel centres.
            EXPECT_EQ(sample_texel(t, c.u, 0.3f), sample_texel(t, c.same_as_u, 0.3f));
            // The same pair on the other axis, as the one wrap byte governs both u and v.
            EXPECT_EQ(sample_texel(t, 0.3f, c.u), sample_texel(t, 0.3f, c.same_as_u));
        }
    }
}

TEST(SampleTexel, LinearEdgesWrapTheirNeighbours) {
    // A 2 x 1 row of black and white: u = 0.125 lies a quarter texel before
    // the first centre, so a quarter of the left neighbour is mixed in: the
    // last texel (repeat) or the first again (mirror and clamp).
    const struct Case {
        const char* name;
        std::uint8_t wrap;
        // A quarter of white is 63.75, rounded to 64, in all four channels. Mirror and clamp mix
        // the first texel with itself, and that texel is 0 with alpha 0, so the result stays 0.
        std::uint32_t expected;
    } cases[] = {
        {"repeat takes the last texel", kRepeat, rgba(64, 64, 64, 64)},
        {"mirror takes the first texel again", kMirror, 0},
        {"clamp takes the first texel again", kClamp, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RasterTexture t = texture(2, 1, {0, 0xFFFFFFFFu}, kLinear, c.wrap);
        // 0.125 x 2 - 0.5 = -0.25 is the position the comment above describes. v = 0.5 is the
        // centre of the single row, so nothing is mixed vertically.
        EXPECT_EQ(sample_texel(t, 0.125f, 0.5f), c.expected);
    }
}

TEST(SampleTexel, ATextureThatBreaksTheStoresInvariantsIsNeverReadOutside) {
    RasterTexture broken = grid(kNearest, kClamp);
    // Width and height still say 4 x 4. The sample at 0.9, 0.9 falls in column 3, row 3 (0.9 x 4 =
    // 3.6), which is index 15 in a vector that now holds 5.
    broken.texels.resize(5);  // fewer texels than width x height
    EXPECT_THROW((void)sample_texel(broken, 0.9f, 0.9f), ContractViolation);
}

}  // namespace
}  // namespace raster
