/*
 * Checks how TextureStore applies full sets, patches and frees, and how it numbers each change. A
 * set with a position patches an existing texture; one without a position replaces the whole
 * image. Each applied set takes the next value of a single counter shared by all ids, and the
 * tests read it back as the texture's generation, with 0 for an id that has no texture. Updates
 * that write nothing, and sets that break the contract, must leave texels and generations as they
 * were. The staged path, in which stage_textures is followed by copy_staged over ranges, must end
 * in the same state as set_textures.
 */
#include "raster/texture_store.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <vector>

#include "raster/contract.hpp"
#include "raster/testing/raster_test_support.hpp"

namespace raster {

// Presets the generation counter, which a real renderer can never exhaust.
struct TextureStoreTestAccess {
    // The counter holds the last generation given out, and a set takes the value after it. A
    // preset of 5 makes the next one 6, and a preset of the maximum leaves none.
    static void preset_counter(TextureStore& store, std::uint64_t value) { store.generation_counter_ = value; }
};

namespace {

using test::rgba;

constexpr TextureId kFont{TextureKind::managed, 0};
// Shares its number with kFont and differs in kind alone, so a store that looked only at the
// number would confuse the two in every test that uses both.
constexpr TextureId kUser{TextureKind::user, 0};

// A full image whose texel i is base + i.
TextureSet full(TextureId id, std::uint32_t width, std::uint32_t height, std::uint32_t base = 0x10000000,
                std::array<std::uint8_t, 4> options = {}) {
    // The width is widened before the multiplication, so the product is not computed in 32 bits,
    // where it could overflow.
    ImageDelta image{.pixels = std::vector<std::uint32_t>(std::size_t{width} * height), .width = width,
                     .height = height, .position = std::nullopt, .options = options};
    // Consecutive values make each texel distinct, so one that is copied to the wrong place shows
    // up in the comparison.
    std::iota(image.pixels.begin(), image.pixels.end(), base);
    return {id, image};
}

TextureSet patch(TextureId id, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                 std::uint32_t base, std::array<std::uint8_t, 4> options = {}) {
    TextureSet set = full(id, width, height, base, options);
    // The position alone turns the full set into a patch; x and y are counted in texels of the
    // texture being patched.
    set.image.position = {{x, y}};
    return set;
}

// Copies the texels out for comparison. The pointer is dereferenced unchecked, so it must not be
// null.
std::vector<std::uint32_t> texels_of(const RasterTexture* t) { return {t->texels.begin(), t->texels.end()}; }

TEST(TextureStore, TexelsAreStoredInTheOutputByteOrder) {
    const struct Case {
        bool swap;
        std::uint32_t stored;
    } cases[] = {{true, rgba(0, 0, 255, 255)}, {false, rgba(255, 0, 0, 255)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swap ? "swap on" : "swap off");
        TextureStore store(c.swap);
        TextureSet set = full(kFont, 2, 1);
        set.image.pixels = {rgba(255, 0, 0, 255), rgba(255, 0, 0, 255)};
        store.set_textures({&set, 1});
        // Overwrites the second texel by way of a patch, while the first still comes from the full
        // set. If only one of the two paths swapped red and blue, the texels would differ.
        TextureSet one_texel_patch = patch(kFont, 1, 0, 1, 1, rgba(255, 0, 0, 255));
        store.set_textures({&one_texel_patch, 1});
        const RasterTexture* t = store.find(kFont);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(texels_of(t), (std::vector{c.stored, c.stored}));  // full sets and patches alike
        EXPECT_EQ(t->first_texel, c.stored);
    }
}

TEST(TextureStore, AFullSetKeepsSizeOptionsAndFirstTexel) {
    TextureStore store(false);
    const TextureSet set = full(kUser, 16, 8, 0x20000000, {1, 0, 2, 0});
    store.set_textures({&set, 1});
    const RasterTexture* t = store.find(kUser);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(texels_of(t), set.image.pixels);
    EXPECT_EQ(t->width, 16u);
    EXPECT_EQ(t->height, 8u);
    EXPECT_EQ(t->width_f, 16.0f);
    EXPECT_EQ(t->height_f, 8.0f);
    // The last column and row are size minus one: 16 - 1 = 15 and 8 - 1 = 7.
    EXPECT_EQ(t->last_column, 15);
    EXPECT_EQ(t->last_row, 7);
    EXPECT_EQ(t->options, (std::array<std::uint8_t, 4>{1, 0, 2, 0}));
    EXPECT_EQ(t->first_texel, 0x20000000u);
    EXPECT_EQ(store.generation(kUser), 1u);
    EXPECT_EQ(store.find(kFont), nullptr);  // the kind is part of the id
    // An id without a texture reports generation 0. The first set of a new store gets 1, so 0
    // cannot be mistaken for a real generation here.
    EXPECT_EQ(store.generation(kFont), 0u);
}

TEST(TextureStore, TwoSetsOfOneIdInOneDeltaAreBothApplied) {
    TextureStore store(false);
    // Takes generation 1 for another id first, which shows below that the counter is shared: the
    // two font sets then get 2 and 3.
    const TextureSet other = full(kUser, 1, 1);
    store.set_textures({&other, 1});
    const TextureSet delta[] = {full(kFont, 2, 2, 0x100), full(kFont, 3, 1, 0x200)};
    store.set_textures(delta);
    // The second set also changes the size, from four texels to three, so a texel left over from
    // the first would lengthen this list.
    EXPECT_EQ(texels_of(store.find(kFont)), (std::vector<std::uint32_t>{0x200, 0x201, 0x202}));
    EXPECT_EQ(store.generation(kFont), 3u);  // two above the counter before the delta
    EXPECT_EQ(store.generation(kUser), 1u);
}

TEST(TextureStore, PatchesWriteTheirTexelsAndGiveANewGeneration) {
    const struct Case {
        const char* name;
        TextureSet patch;
        // Index = row x 16 + column, so 3, 2 is 2 x 16 + 3 = 35. The 3 x 3 patch at 14, 6 keeps
        // columns 14 and 15 of rows 6 and 7: 6 x 16 + 14 = 110, 111, 126 and 127. Column 16 and
        // row 8 lie outside.
        std::vector<std::size_t> written;  // texel indices of a 16 x 8 texture, in patch order
        std::uint32_t first_texel;
    } cases[] = {
        {"a one-texel patch at 3, 2", patch(kFont, 3, 2, 1, 1, 0xAA), {35}, 0x10000000},
        {"a patch over texel 0, 0 refreshes the first texel", patch(kFont, 0, 0, 2, 1, 0xBB), {0, 1}, 0xBB},
        {"a patch past the right and bottom edges is clipped", patch(kFont, 14, 6, 3, 3, 0xCC),
         {110, 111, 126, 127}, 0x10000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureStore store(false);
        const TextureSet base = full(kFont, 16, 8);
        store.set_textures({&base, 1});
        std::vector<std::uint32_t> expected = base.image.pixels;
        // Patch texel (r, col) is base + r x patch width + col; clipped ones are skipped.
        const std::uint32_t pw = c.patch.image.width;
        // The position is read without a check; each case is built by patch, which sets it.
        const auto [px, py] = *c.patch.image.position;
        for (const std::size_t i : c.written) {
            // Turns a texture index back into a place in the patch. For 126 in the clipped case:
            // column 14 - 14 = 0, row 7 - 6 = 1, so patch texel 1 x 3 + 0 = 3, value 0xCF. The row
            // stride is the patch's full width even where columns were clipped.
            const std::size_t col = i % 16 - px;
            const std::size_t row = i / 16 - py;
            expected[i] = c.patch.image.pixels[row * pw + col];
        }
        store.set_textures({&c.patch, 1});
        const RasterTexture* t = store.find(kFont);
        EXPECT_EQ(texels_of(t), expected);
        EXPECT_EQ(t->first_texel, c.first_texel);
        // A patch takes one generation, however many texels it writes.
        EXPECT_EQ(store.generation(kFont), 2u);
        EXPECT_EQ(t->width, 16u);
    }
}

TEST(TextureStore, UpdatesThatWriteNothingAreIgnored) {
    const struct Case {
        const char* name;
        // The two outside patches start exactly at the size, column 16 and row 8, the first
        // positions that no longer belong to the 16 x 8 texture.
        TextureSet set;
    } cases[] = {
        {"a patch of an unknown id", patch(kUser, 0, 0, 1, 1, 0xAA)},
        {"a patch wholly outside the texture", patch(kFont, 16, 0, 1, 1, 0xAA)},
        {"a patch below the texture", patch(kFont, 0, 8, 2, 2, 0xAA)},
        {"a full image without columns", full(kFont, 0, 4)},
        {"a full image without rows", full(kUser, 4, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureStore store(false);
        const TextureSet base = full(kFont, 16, 8);
        store.set_textures({&base, 1});
        store.set_textures({&c.set, 1});
        // An empty full image for an existing id must not replace or remove the old texture,
        // though a full set normally replaces everything.
        EXPECT_EQ(texels_of(store.find(kFont)), base.image.pixels);
        EXPECT_EQ(store.find(kFont)->options, base.image.options);
        // An ignored set must not leave an entry behind for an id that had none.
        EXPECT_EQ(store.find(kUser), nullptr);
        EXPECT_EQ(store.generation(kFont), 1u);
        EXPECT_EQ(store.generation(kUser), 0u);
        // The counter did not move either: the next set gets 2.
        const TextureSet next = full(kUser, 1, 1);
        store.set_textures({&next, 1});
        EXPECT_EQ(store.generation(kUser), 2u);
    }
}

TEST(TextureStore, FreeingRemovesTextureAndGenerationAndASetLaterStartsAnew) {
    TextureStore store(false);
    const TextureSet first = full(kFont, 2, 2);
    store.set_textures({&first, 1});
    const TextureId unknown{TextureKind::user, 99};
    // Freeing an id that the store does not hold is allowed and leaves the other textures alone.
    store.free_textures({&unknown, 1});
    EXPECT_NE(store.find(kFont), nullptr);
    store.free_textures({&kFont, 1});
    EXPECT_EQ(store.find(kFont), nullptr);
    EXPECT_EQ(store.generation(kFont), 0u);
    // After the free there is no image to write into, so the patch is dropped and uses up no
    // generation.
    const TextureSet lost_patch = patch(kFont, 0, 0, 1, 1, 5);
    store.set_textures({&lost_patch, 1});
    EXPECT_EQ(store.find(kFont), nullptr);
    const TextureSet again = full(kFont, 1, 1, 7);
    store.set_textures({&again, 1});
    EXPECT_EQ(texels_of(store.find(kFont)), std::vector<std::uint32_t>{7});
    // The counter carries on across a free. If it restarted, the new texture would get 1 again and
    // could not be told from the freed one by its generation.
    EXPECT_EQ(store.generation(kFont), 2u);
}

TEST(TextureStore, BrokenSetsAreContractViolationsThatChangeNothing) {
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
    TextureSet short_image = full(kFont, 2, 2, 9);
    // Three pixels for a 2 x 2 image, which breaks the rule that the pixel count equals width
    // times height.
    short_image.image.pixels.pop_back();
    const struct Case {
        const char* name;
        std::uint64_t counter;
        TextureSet set;
        const char* message;
    } cases[] = {
        {"the counter exhausted by a full set", kLast, full(kFont, 2, 2, 9), "texture generations exhausted"},
        {"the counter exhausted by a patch", kLast, patch(kFont, 0, 0, 1, 1, 9), "texture generations exhausted"},
        {"fewer pixels than the size", 5, short_image, "assertion failed: image pixels == width * height"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureStore store(false);
        const TextureSet base = full(kFont, 2, 2);
        store.set_textures({&base, 1});
        // Set after the base image is stored, so the base keeps generation 1 whatever value the
        // counter is given.
        TextureStoreTestAccess::preset_counter(store, c.counter);
        // Written as try and catch because the message is compared as well as the exception type.
        try {
            store.set_textures({&c.set, 1});
            ADD_FAILURE() << "no contract violation";
        } catch (const ContractViolation& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // The failing sets carry texels starting at 9, so any texel written before the check would
        // be visible here. Both limits must therefore be tested before the store touches the
        // image.
        EXPECT_EQ(texels_of(store.find(kFont)), base.image.pixels);
        EXPECT_EQ(store.generation(kFont), 1u);
    }
}

TEST(TextureStore, TheLastGenerationIsStillGiven) {
    TextureStore store(false);
    // One below the maximum leaves a single generation to give out.
    TextureStoreTestAccess::preset_counter(store, std::numeric_limits<std::uint64_t>::max() - 1);
    const TextureSet set = full(kFont, 1, 1);
    store.set_textures({&set, 1});
    EXPECT_EQ(store.generation(kFont), std::numeric_limits<std::uint64_t>::max());
    // The next set is refused instead of letting the counter wrap round to 0, the value that
    // stands for no texture.
    EXPECT_THROW(store.set_textures({&set, 1}), ContractViolation);
}

TEST(TextureStore, StagedSetsCopiedInRangesEqualSetsAppliedAtOnce) {
    const struct Case {
        const char* name;
        std::vector<TextureSet> delta;
        // A later patch needs the texels already in place, so the full set before it is applied at
        // once and not staged: 0 copies. Where one full set replaces another, only the second is
        // left to copy: 1.
        std::size_t staged;  // full sets that no later set of the delta touches
    } cases[] = {
        {"one full set", {full(kFont, 5, 3, 0x100)}, 1},
        {"two ids", {full(kFont, 4, 2, 0x100), full(kUser, 3, 3, 0x300)}, 2},
        {"a full set patched later in the delta", {full(kFont, 4, 4, 0x100), patch(kFont, 1, 1, 2, 2, 0x900)}, 0},
        {"a full set replaced later in the delta", {full(kFont, 4, 4, 0x100), full(kFont, 2, 1, 0x500)}, 1},
        {"a patch of an unknown id", {patch(kUser, 0, 0, 1, 1, 0x700), full(kFont, 2, 2, 0x100)}, 1},
    };
    // Run with both swap settings, because the range copies must reorder the channels just as the
    // direct path does.
    for (const bool swap : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << (swap ? ", red/blue swapped" : ""));
            TextureStore at_once(swap);
            TextureStore staged(swap);
            at_once.set_textures(c.delta);
            // Returns the copies still to be made. Everything else in the delta, such as the
            // patches, has already been applied when this returns.
            const auto copies = staged.stage_textures(c.delta);
            ASSERT_EQ(copies.size(), c.staged);
            for (const auto& copy : copies) {
                // Two ranges, the later one first.
                const std::size_t count = copy.image->pixels.size();
                // Ranges are half open. For the 5 x 3 image, 15 texels split into 7..15 and then
                // 0..7, so an odd count is still covered without gap or overlap. Running the later
                // half first shows that the order does not matter.
                staged.copy_staged(copy, count / 2, count);
                staged.copy_staged(copy, 0, count / 2);
            }
            for (const TextureId id : {kFont, kUser}) {
                EXPECT_EQ(staged.generation(id), at_once.generation(id));
                const RasterTexture* a = at_once.find(id);
                const RasterTexture* b = staged.find(id);
                // Both stores must agree on whether the id exists before either pointer is used;
                // the next line then skips ids that neither holds.
                ASSERT_EQ(a == nullptr, b == nullptr);
                if (a == nullptr) continue;
                EXPECT_EQ(texels_of(b), texels_of(a));
                EXPECT_EQ(b->first_texel, a->first_texel);
                EXPECT_EQ(b->width, a->width);
                EXPECT_EQ(b->height, a->height);
            }
        }
    }
}

TEST(TextureStore, ASetThatFailsWhileStagingLeavesTheSetsBeforeItWithTheirTexels) {
    TextureSet broken = full(kUser, 2, 2);
    broken.image.pixels.pop_back();
    // The sound set comes first, so it has already been taken in when the broken one, with three
    // pixels for 2 x 2, throws.
    const TextureSet delta[] = {full(kFont, 3, 2, 0x100), broken};
    TextureStore store(false);
    EXPECT_THROW((void)store.stage_textures(delta), ContractViolation);
    // The exception means that no list of copies reaches the caller, so nobody could fill this
    // texture afterwards. The store itself must have put the texels in place before the exception
    // left it.
    EXPECT_EQ(texels_of(store.find(kFont)), delta[0].image.pixels);
    EXPECT_EQ(store.find(kUser), nullptr);
}

}  // namespace
}  // namespace raster
