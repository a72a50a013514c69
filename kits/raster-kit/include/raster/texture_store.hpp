#pragma once
// The renderer's copies of the toolkit's textures and their generations.
// Every applied set stamps its texture with a new generation (the first gets
// 1, generations are unique and only grow), so a layer keyed by a texture's
// generation misses as soon as any texel of it changes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "raster/raster_texture.hpp"

namespace raster {

// A full image (no position) or a patch at `position` of an existing texture.
struct ImageDelta {
    std::vector<std::uint32_t> pixels;  // width x height premultiplied R, G, B, A, row after row
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<std::array<std::uint32_t, 2>> position;  // x, y of a partial update
    std::array<std::uint8_t, 4> options{};                 // sampling options, kept as given
};

struct TextureSet {
    TextureId id;
    ImageDelta image;
};

// Owned by one renderer; changed only on its thread between the parallel
// steps of a frame, read by many tasks while layers are built.
class TextureStore {
public:
    // [main-thread] red/blue swap on stores texels as B, G, R, A.
    explicit TextureStore(bool swap_red_blue) : swap_red_blue_(swap_red_blue) {}

    // [renderer-thread] applies the sets in order. A full set replaces the id's
    // texture; a patch writes the texels it overlaps of an existing texture.
    // Ignored without a generation: a full image with no pixels, a patch of an
    // unknown id, a patch that overlaps nothing. Throws ContractViolation when
    // an image's pixel count is not width x height or when the generation
    // counter is exhausted ("texture generations exhausted"); the sets before
    // the failing one stay applied, the failing one changes nothing.
    void set_textures(std::span<const TextureSet> sets);

    // A full set whose texels stage_textures left to copy.
    struct StagedTexels {
        const ImageDelta* image = nullptr;
        RasterTexture* texture = nullptr;
    };

    // [renderer-thread] set_textures, except that the texels of a full set
    // that no later set of `sets` touches are only allocated: they are
    // returned, to be copied by copy_staged before anything reads them and
    // before the store or `sets` change.
    [[nodiscard]] std::vector<StagedTexels> stage_textures(std::span<const TextureSet> sets);

    // [any-thread] copies texels first..end - 1 of a staged set; disjoint
    // ranges of one set may be copied at once.
    void copy_staged(const StagedTexels& staged, std::size_t first, std::size_t end) const;

    // [renderer-thread] removes the ids' textures and generations; unknown ids
    // are ignored.
    void free_textures(std::span<const TextureId> ids);

    // [any-thread while no set or free runs] the id's texture, or null.
    [[nodiscard]] const RasterTexture* find(TextureId id) const;

    // [any-thread while no set or free runs] the id's generation, 0 without one.
    [[nodiscard]] std::uint64_t generation(TextureId id) const;

private:
    friend struct TextureStoreTestAccess;  // presets the counter in tests

    // Applies one set; a full set's texels are left to copy when `stage`,
    // and returned.
    std::optional<StagedTexels> apply(const TextureSet& set, bool stage);
    [[nodiscard]] std::uint64_t next_generation() const;

    bool swap_red_blue_;
    std::unordered_map<TextureId, RasterTexture, TextureIdHash> textures_;
    std::unordered_map<TextureId, std::uint64_t, TextureIdHash> generations_;
    std::uint64_t generation_counter_ = 0;
};

}  // namespace raster
