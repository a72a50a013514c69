// Arbitrary meshes, clips, offsets and textures drawn at every level into a
// small target with a sentinel border: no crash, nothing written outside the
// drawing area, the same bytes at every level (an index past the vertices
// throws at every level alike).
//
// Input: a 32-byte header (target width and height, texture width and
// height, filter, wrap, option flags, precision, then the clip's four floats
// and the offset's two as raw bits), the texels, a vertex count byte and that
// many 20-byte vertices, then 32-bit indices to the end.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "raster/contract.hpp"
#include "raster/mesh_rasterizer.hpp"

namespace {

using namespace raster;

constexpr std::uint32_t kSentinel = 0xA5C3E1F0u;
constexpr std::uint32_t kBorder = 2;
constexpr TextureId kTexture{TextureKind::managed, 1};

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    template <typename T>
    T take() {
        T value{};
        if (at + sizeof(T) <= size) std::memcpy(&value, data + at, sizeof(T));
        at += sizeof(T);
        return value;
    }
    [[nodiscard]] bool more(std::size_t n) const { return at + n <= size; }
};

struct Drawn {
    std::vector<std::uint32_t> pixels;
    bool threw = false;
};

Drawn draw(SimdLevel level, Precision precision, const TextureStore& store, std::uint32_t width,
           std::uint32_t height, const RectF& clip, const PreparedMesh& mesh, Vec2 offset, MeshOptions options) {
    const std::uint32_t stride = width + 2 * kBorder;
    Drawn out{std::vector<std::uint32_t>(std::size_t{stride} * (height + 2 * kBorder), kSentinel), false};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) out.pixels[(y + kBorder) * stride + x + kBorder] = 0x80402010u;
    const PixelSurface surface = surface_view(out.pixels, stride, height + 2 * kBorder);
    // The clip is kept to the drawing area, as the frame pipeline keeps it to the layer.
    const auto keep = [](float v, std::uint32_t limit) {
        if (!(v >= 0.0f)) return static_cast<float>(kBorder);  // NaN too
        if (!(v <= static_cast<float>(limit))) return static_cast<float>(limit + kBorder);
        return v + static_cast<float>(kBorder);
    };
    const RectF inner{keep(clip.min_x, width), keep(clip.min_y, height), keep(clip.max_x, width),
                      keep(clip.max_y, height)};
    try {
        rasterize_mesh(level, precision, store, surface, inner, mesh, offset, options);
    } catch (const ContractViolation&) {
        out.threw = true;
    }
    for (std::uint32_t y = 0; y < height + 2 * kBorder; ++y) {
        for (std::uint32_t x = 0; x < stride; ++x) {
            const bool inside = x >= kBorder && x < width + kBorder && y >= kBorder && y < height + kBorder;
            if (!inside && out.pixels[y * stride + x] != kSentinel) std::abort();
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    const std::uint32_t width = in.take<std::uint8_t>() % 16 + 1;
    const std::uint32_t height = in.take<std::uint8_t>() % 16 + 1;
    const std::uint32_t texture_width = in.take<std::uint8_t>() % 4 + 1;
    const std::uint32_t texture_height = in.take<std::uint8_t>() % 4 + 1;
    ImageDelta image{.pixels = {}, .width = texture_width, .height = texture_height, .position = std::nullopt,
                     .options = {}};
    image.options[kFilterOption] = in.take<std::uint8_t>();
    image.options[kWrapOption] = in.take<std::uint8_t>();
    const auto flags = in.take<std::uint8_t>();
    const MeshOptions options{.uniform_fast_paths = (flags & 1) != 0, .detect_quads = (flags & 2) != 0};
    const Precision precision = in.take<std::uint8_t>() % 2 == 0 ? Precision::fine : Precision::coarse;
    const RectF clip{in.take<float>(), in.take<float>(), in.take<float>(), in.take<float>()};
    const Vec2 offset{in.take<float>(), in.take<float>()};
    for (std::uint32_t i = 0; i < texture_width * texture_height; ++i) image.pixels.push_back(in.take<std::uint32_t>());

    TextureStore store(false);
    const TextureSet set{kTexture, image};
    store.set_textures({&set, 1});

    PreparedMesh mesh;
    mesh.texture = kTexture;
    const std::size_t vertex_count = in.take<std::uint8_t>() % 32;
    for (std::size_t i = 0; i < vertex_count; ++i) mesh.vertices.push_back(in.take<RasterVertex>());
    while (in.more(4) && mesh.indices.size() < 192) {
        // Mostly valid indices; now and then one past the vertices.
        mesh.indices.push_back(in.take<std::uint32_t>() % static_cast<std::uint32_t>(vertex_count + 1));
    }

    const Drawn reference =
        draw(SimdLevel::scalar, precision, store, width, height, clip, mesh, offset, options);
    for (const SimdLevel level : {SimdLevel::sse41, SimdLevel::avx2}) {
        if (static_cast<int>(detect_simd_level()) < static_cast<int>(level)) break;
        const Drawn other = draw(level, precision, store, width, height, clip, mesh, offset, options);
        if (other.threw != reference.threw || other.pixels != reference.pixels) std::abort();
    }
    return 0;
}
