#pragma once
// The renderer's 64 x 64-pixel tiles: tile (c, r) covers columns 64c to
// min(64c + 64, width) - 1 and rows 64r to min(64r + 64, height) - 1, and its
// flag sits at index r x across + c.

#include <cstdint>

namespace raster {

inline constexpr std::uint32_t kTileSize = 64;

struct TileGrid {
    std::uint32_t across = 0;  // ceil(width / 64)
    std::uint32_t down = 0;    // ceil(height / 64)
    friend bool operator==(const TileGrid&, const TileGrid&) = default;
};

// [any-thread] the grid of a width x height image.
[[nodiscard]] constexpr TileGrid tile_grid_for(std::uint32_t width, std::uint32_t height) noexcept {
    return {(width + kTileSize - 1) / kTileSize, (height + kTileSize - 1) / kTileSize};
}

// One byte per tile.
enum class TileFlags : std::uint8_t {
    none = 0,
    dirty = 1,    // composited again in this frame
    covered = 2,  // at least one layer lists the tile, so it is presented
};

constexpr TileFlags operator|(TileFlags a, TileFlags b) noexcept {
    return static_cast<TileFlags>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr TileFlags operator&(TileFlags a, TileFlags b) noexcept {
    return static_cast<TileFlags>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
constexpr TileFlags& operator|=(TileFlags& a, TileFlags b) noexcept { return a = a | b; }
// Whether `flags` holds every bit of `bits`.
constexpr bool has_flags(TileFlags flags, TileFlags bits) noexcept { return (flags & bits) == bits; }

}  // namespace raster
