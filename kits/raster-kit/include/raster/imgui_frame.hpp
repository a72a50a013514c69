#pragma once
// Turns Dear ImGui 1.86's draw data into one frame of renderer input: one
// clipped primitive per draw command, the texture delta (the font atlas as
// managed texture 0, registered user images as user textures) and the
// pixels-per-point factor.

#include <imgui.h>

#include <array>
#include <cstdint>
#include <set>
#include <optional>
#include <vector>

#include "raster/frame_input.hpp"

namespace raster {

struct ImGuiFrame {
    std::vector<ClippedPrimitive> primitives;  // paint order
    TextureDelta delta;
    float pixels_per_point = 1.0f;
};

inline constexpr TextureId kFontAtlasTexture{TextureKind::managed, 0};

// [UI thread] one per ImGui context; every frame it converts must reach the
// renderer, once and in order, since each delta holds only what changed.
class ImGuiFrameAdapter {
public:
    // `atlas`: the fonts whose TexID marks the font texture in draw commands.
    explicit ImGuiFrameAdapter(ImFontAtlas* atlas) : atlas_(atlas) {}

    // Registers (or replaces) the user image drawn with `id`: straight-alpha
    // R, G, B, A pixels, width x height, premultiplied here. Sent as a full set
    // in the next converted frame.
    void set_user_texture(ImTextureID id, std::uint32_t width, std::uint32_t height,
                          std::vector<std::uint32_t> pixels, std::array<std::uint8_t, 4> options);
    // Unregisters `id`; the next converted frame frees it.
    void remove_user_texture(ImTextureID id);

    // The frame of `data`: commands in draw-list then command order; a
    // command with a user callback becomes a paint callback. Each command's
    // mesh holds only the vertices its indices name, renumbered from 0 in
    // order of first use, with premultiplied colours. The font atlas is sent
    // as a full set in the first frame and whenever `atlas_generation` (the
    // count of the atlas's builds, KitContext::atlas_generation) differs from
    // the one last sent; its pixels are not looked at otherwise.
    // Throws ContractViolation for an index past its draw list's vertices.
    [[nodiscard]] ImGuiFrame convert(const ImDrawData& data, std::uint64_t atlas_generation);

private:
    void add_atlas_if_rebuilt(TextureDelta& delta, std::uint64_t generation);
    [[nodiscard]] TextureId texture_of(ImTextureID id) const;
    [[nodiscard]] Mesh rebased_mesh(const ImDrawList& list, const ImDrawCmd& cmd);

    ImFontAtlas* atlas_;
    std::optional<std::uint64_t> sent_atlas_generation_;
    std::set<std::uintptr_t> user_textures_;  // registered ids
    std::vector<TextureSet> pending_sets_;
    std::vector<TextureId> pending_frees_;
    // Per source vertex: the command that last used it and its new number.
    std::vector<std::uint64_t> vertex_stamp_;
    std::vector<std::uint32_t> vertex_number_;
    std::uint64_t stamp_ = 0;
};

// [any-thread] a straight-alpha pixel (R in the low byte) premultiplied.
[[nodiscard]] std::uint32_t premultiply_straight(std::uint32_t pixel) noexcept;

}  // namespace raster
