/*
 * Keeps textures by id, applies full images and partial patches to them, and stamps each change
 * with a number from one counter shared by all ids. set_textures and stage_textures both go
 * through apply: the first copies texels at once, while the second may hand back full images that
 * the caller must still fill in through copy_staged. A staged entry points into the caller's set
 * and into the store, so neither may go away or be replaced before its copy is done.
 */
#include "raster/texture_store.hpp"

#include <algorithm>
#include <limits>

#include "raster/contract.hpp"
#include "raster/pixel_arithmetic.hpp"

namespace raster {

namespace {

std::uint32_t stored_texel(std::uint32_t pixel, bool swap_red_blue) {
    return swap_red_blue ? exchange_red_blue(pixel) : pixel;
}

// The columns and rows of a patch that lie inside the texture.
struct Overlap {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
};

Overlap overlap(const RasterTexture& texture, const ImageDelta& patch, std::uint32_t x, std::uint32_t y) {
    // Leaving here also keeps the subtractions below from wrapping. A patch 10 wide at x = 60 in a
    // texture 64 wide keeps 4 columns.
    if (x >= texture.width || y >= texture.height) return {};
    return {std::min(patch.width, texture.width - x), std::min(patch.height, texture.height - y)};
}

// A full set's texture with its texels allocated, not yet copied.
RasterTexture full_texture(const ImageDelta& image, bool swap_red_blue) {
    RasterTexture t;
    t.texels.resize(image.pixels.size());
    t.width = image.width;
    t.height = image.height;
    t.width_f = static_cast<float>(image.width);
    t.height_f = static_cast<float>(image.height);
    t.options = image.options;
    // Taken from the source image, since the texels are not copied yet; copy_staged does not set
    // this field later.
    t.first_texel = stored_texel(image.pixels[0], swap_red_blue);
    t.last_column = static_cast<std::int32_t>(image.width - 1);
    t.last_row = static_cast<std::int32_t>(image.height - 1);
    return t;
}

}  // namespace

std::uint64_t TextureStore::next_generation() const {
    // Wrapping around would hand out 0, the value generation() gives for an unknown id.
    raster_check(generation_counter_ != std::numeric_limits<std::uint64_t>::max(), "texture generations exhausted");
    // The counter is not advanced here. apply stores the new number after changing the texture, so
    // a throw before that uses none up.
    return generation_counter_ + 1;
}

std::optional<TextureStore::StagedTexels> TextureStore::apply(const TextureSet& set, bool stage) {
    const ImageDelta& image = set.image;
    raster_check(image.pixels.size() == std::uint64_t{image.width} * image.height,
                 "assertion failed: image pixels == width * height");
    // Every check comes before the first write, so a failing set changes nothing.
    if (image.position) {
        const auto found = textures_.find(set.id);
        if (found == textures_.end()) return std::nullopt;  // partial update before the first full set: lost
        RasterTexture& texture = found->second;
        const auto [x, y] = *image.position;
        const Overlap o = overlap(texture, image, x, y);
        // A patch wholly outside the texture changes nothing, not even the options or the
        // generation.
        if (o.columns == 0 || o.rows == 0) return std::nullopt;
        const std::uint64_t generation = next_generation();
        for (std::uint32_t r = 0; r < o.rows; ++r) {
            // Source rows are a full patch width apart even when the overlap cuts columns off;
            // target rows step by the texture's width.
            const std::uint32_t* from = image.pixels.data() + std::size_t{r} * image.width;
            std::uint32_t* to = texture.texels.data() + std::size_t{y + r} * texture.width + x;
            for (std::uint32_t c = 0; c < o.columns; ++c) to[c] = stored_texel(from[c], swap_red_blue_);
        }
        // The patch may have covered texel 0, and sampling at the origin reads this copy instead
        // of the texel array.
        texture.first_texel = texture.texels[0];
        texture.options = image.options;
        generation_counter_ = generation;
    } else {
        if (image.pixels.empty()) return std::nullopt;  // no first texel to take: no texture
        const std::uint64_t generation = next_generation();
        RasterTexture& texture =
            textures_.insert_or_assign(set.id, full_texture(image, swap_red_blue_)).first->second;
        generation_counter_ = generation;
        generations_.insert_or_assign(set.id, generation_counter_);
        const StagedTexels staged{&image, &texture};
        // The texture already has its new size, options and generation here, but its texels are
        // only valid once copy_staged has covered them all.
        if (stage) return staged;
        copy_staged(staged, 0, image.pixels.size());
        return std::nullopt;
    }
    generations_.insert_or_assign(set.id, generation_counter_);
    return std::nullopt;
}

void TextureStore::set_textures(std::span<const TextureSet> sets) {
    for (const TextureSet& set : sets) (void)apply(set, false);
}

std::vector<TextureStore::StagedTexels> TextureStore::stage_textures(std::span<const TextureSet> sets) {
    std::vector<StagedTexels> staged;
    // Reserving before the loop means that a failed allocation throws before any set is applied,
    // and push_back never has to grow the list after apply has changed the store.
    staged.reserve(sets.size());
    try {
        for (std::size_t i = 0; i < sets.size(); ++i) {
            // A later set of the same id needs these texels in place.
            const bool touched_later = std::any_of(sets.begin() + static_cast<std::ptrdiff_t>(i) + 1, sets.end(),
                                                   [&](const TextureSet& later) { return later.id == sets[i].id; });
            // A set whose id comes up again is copied at once. A delayed copy would overwrite a
            // later patch, or write an old image into a texture since replaced by one of another
            // size.
            if (auto s = apply(sets[i], !touched_later)) staged.push_back(*s);
        }
    } catch (...) {
        // The sets before the failing one stay applied, with their texels.
        for (const StagedTexels& s : staged) copy_staged(s, 0, s.image->pixels.size());
        throw;
    }
    return staged;
}

// Copies the texels from `first` up to but not including `end`, so an image of 1000 texels can be
// split into 0..500 and 500..1000 with no texel written twice.
void TextureStore::copy_staged(const StagedTexels& staged, std::size_t first, std::size_t end) const {
    const std::uint32_t* from = staged.image->pixels.data();
    std::uint32_t* to = staged.texture->texels.data();
    if (!swap_red_blue_) {
        std::copy(from + first, from + end, to + first);
        return;
    }
    for (std::size_t i = first; i < end; ++i) to[i] = exchange_red_blue(from[i]);
}

// Pointers from find() to these textures become invalid. The counter is not reset, so an id that
// is set again gets a higher generation than it had before.
void TextureStore::free_textures(std::span<const TextureId> ids) {
    for (const TextureId& id : ids) {
        textures_.erase(id);
        generations_.erase(id);
    }
}

const RasterTexture* TextureStore::find(TextureId id) const {
    const auto found = textures_.find(id);
    return found == textures_.end() ? nullptr : &found->second;
}

std::uint64_t TextureStore::generation(TextureId id) const {
    const auto found = generations_.find(id);
    return found == generations_.end() ? 0 : found->second;
}

}  // namespace raster
