#pragma once
// One texture as the renderer keeps it: texels already in the renderer's
// output byte order, premultiplied, with the fields the sampler reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace raster {

enum class TextureKind : std::uint8_t { managed, user };

// The GUI toolkit's texture id.
struct TextureId {
    TextureKind kind = TextureKind::managed;
    std::uint64_t number = 0;
    friend bool operator==(const TextureId&, const TextureId&) = default;
};

struct TextureIdHash {
    std::size_t operator()(const TextureId& id) const noexcept {
        return std::hash<std::uint64_t>{}(id.number * 2 + static_cast<std::uint64_t>(id.kind));
    }
};

// Which of the four sampling-option bytes the sampler reads.
inline constexpr std::size_t kFilterOption = 0;  // 0 nearest, anything else linear
inline constexpr std::size_t kWrapOption = 2;    // 0 clamp to edge, 1 repeat, anything else mirrored repeat

// Leaves the elements a vector grows by uninitialised, so that a texture's
// texels are written once (by the store, on several threads), not zeroed
// first.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() noexcept = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using Texels = std::vector<std::uint32_t, UninitialisedAllocator<std::uint32_t>>;

struct RasterTexture {
    Texels texels;                      // width x height, row after row
    std::uint32_t width = 0;            // also the row stride; at least 1
    std::uint32_t height = 0;           // at least 1
    float width_f = 0.0f;
    float height_f = 0.0f;
    std::array<std::uint8_t, 4> options{};  // as the delta that last set or patched it gave them
    std::uint32_t first_texel = 0;          // texel 0, 0 as stored
    std::int32_t last_column = 0;           // width - 1
    std::int32_t last_row = 0;              // height - 1
};

}  // namespace raster
