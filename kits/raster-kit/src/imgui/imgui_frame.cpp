/*
 * Turns one ImGui frame's draw data into clipped meshes plus a list of texture uploads and frees.
 * Texture changes made between frames wait in pending lists; convert hands them over and empties
 * them, with a rebuilt atlas placed first among the uploads. Each draw command without a callback
 * becomes its own mesh that holds just the vertices it uses. Colours and texels arrive with
 * straight alpha and are premultiplied on the way.
 */
#include "raster/imgui_frame.hpp"

#include <cstring>

#include "raster/contract.hpp"
#include "raster/pixel_arithmetic.hpp"

namespace raster {

static_assert(sizeof(ImDrawIdx) == 2, "the adapter widens 16-bit ImGui indices");
static_assert(sizeof(ImDrawVert) == 20, "ImGui vertices are position, uv and a 32-bit colour");

namespace {

// The atlas's texture options: linear filter, clamp to edge.
constexpr std::array<std::uint8_t, 4> kAtlasOptions{1, 0, 0, 0};

}  // namespace

// Alpha is kept and the three lower channels are scaled by it: 0x80FF0000 gives 0x80800000. Apply
// it once per pixel, since a second pass would darken it again.
std::uint32_t premultiply_straight(std::uint32_t pixel) noexcept {
    const auto a = static_cast<std::uint8_t>(pixel >> 24);
    std::uint32_t out = std::uint32_t{a} << 24;
    for (int k = 0; k < 3; ++k) {
        out |= std::uint32_t{mul_div255(static_cast<std::uint8_t>(pixel >> (8 * k)), a)} << (8 * k);
    }
    return out;
}

void ImGuiFrameAdapter::set_user_texture(ImTextureID id, std::uint32_t width, std::uint32_t height,
                                         std::vector<std::uint32_t> pixels, std::array<std::uint8_t, 4> options) {
    const auto number = reinterpret_cast<std::uintptr_t>(id);
    for (std::uint32_t& p : pixels) p = premultiply_straight(p);
    user_textures_.insert(number);
    // A set that follows a remove cancels the queued free, so one delta does not both upload and
    // free the same user id.
    std::erase(pending_frees_, TextureId{TextureKind::user, number});
    pending_sets_.push_back({TextureId{TextureKind::user, number},
                             ImageDelta{std::move(pixels), width, height, std::nullopt, options}});
}

void ImGuiFrameAdapter::remove_user_texture(ImTextureID id) {
    const auto number = reinterpret_cast<std::uintptr_t>(id);
    // An id that was never set, or is already removed, queues nothing, so repeated removals give
    // one free.
    if (user_textures_.erase(number) == 0) return;
    std::erase_if(pending_sets_, [&](const TextureSet& s) { return s.id == TextureId{TextureKind::user, number}; });
    pending_frees_.push_back({TextureKind::user, number});
}

TextureId ImGuiFrameAdapter::texture_of(ImTextureID id) const {
    if (atlas_ != nullptr && id == atlas_->TexID) return kFontAtlasTexture;
    return {TextureKind::user, reinterpret_cast<std::uintptr_t>(id)};
}

void ImGuiFrameAdapter::add_atlas_if_rebuilt(TextureDelta& delta, std::uint64_t generation) {
    if (atlas_ == nullptr || sent_atlas_generation_ == generation) return;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    atlas_->GetTexDataAsRGBA32(&pixels, &width, &height);
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    // Recorded only once pixels are in hand, so a failed fetch is tried again at the next convert.
    sent_atlas_generation_ = generation;
    ImageDelta image{std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height)),
                     static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::nullopt,
                     kAtlasOptions};
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        std::uint32_t p;
        // The atlas hands out a byte pointer; memcpy reads a word from it without relying on
        // alignment.
        std::memcpy(&p, pixels + 4 * i, 4);
        image.pixels[i] = premultiply_straight(p);
    }
    delta.set.push_back({kFontAtlasTexture, std::move(image)});
}

Mesh ImGuiFrameAdapter::rebased_mesh(const ImDrawList& list, const ImDrawCmd& cmd) {
    Mesh mesh;
    mesh.texture = texture_of(cmd.TextureId);
    const auto vertex_count = static_cast<std::size_t>(list.VtxBuffer.Size);
    // Both arrays are kept between calls and grown on demand. A vertex counts as seen when its
    // stamp equals the current one, so raising stamp_ replaces clearing the array for each
    // command.
    if (vertex_stamp_.size() < vertex_count) {
        vertex_stamp_.resize(vertex_count, 0);
        vertex_number_.resize(vertex_count, 0);
    }
    ++stamp_;
    raster_check(std::size_t{cmd.IdxOffset} + cmd.ElemCount <= static_cast<std::size_t>(list.IdxBuffer.Size),
                 "assertion failed: command indices inside the index buffer");
    mesh.indices.reserve(cmd.ElemCount);
    for (unsigned int k = 0; k < cmd.ElemCount; ++k) {
        const std::size_t source = std::size_t{cmd.VtxOffset} + list.IdxBuffer.Data[cmd.IdxOffset + k];
        raster_check(source < vertex_count, "assertion failed: index < vertex count");
        if (vertex_stamp_[source] != stamp_) {
            vertex_stamp_[source] = stamp_;
            // Vertices are numbered in order of first use: source indices 7, 9, 7 become 0, 1, 0
            // with two vertices copied.
            vertex_number_[source] = static_cast<std::uint32_t>(mesh.vertices.size());
            const ImDrawVert& v = list.VtxBuffer.Data[source];
            mesh.vertices.push_back({v.pos.x, v.pos.y, v.uv.x, v.uv.y, premultiply_straight(v.col)});
        }
        mesh.indices.push_back(vertex_number_[source]);
    }
    return mesh;
}

ImGuiFrame ImGuiFrameAdapter::convert(const ImDrawData& data, std::uint64_t atlas_generation) {
    ImGuiFrame frame;
    frame.pixels_per_point = data.FramebufferScale.x;
    add_atlas_if_rebuilt(frame.delta, atlas_generation);
    frame.delta.set.insert(frame.delta.set.end(), std::make_move_iterator(pending_sets_.begin()),
                           std::make_move_iterator(pending_sets_.end()));
    frame.delta.free = std::move(pending_frees_);
    // The list still holds its moved-from elements here; without the clear, the next frame would
    // send them again.
    pending_sets_.clear();
    pending_frees_.clear();

    const ImVec2 origin = data.DisplayPos;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            const RectF clip{cmd.ClipRect.x - origin.x, cmd.ClipRect.y - origin.y, cmd.ClipRect.z - origin.x,
                             cmd.ClipRect.w - origin.y};
            // A user callback is not run here; an empty placeholder keeps its position in the
            // drawing order.
            if (cmd.UserCallback != nullptr) {
                frame.primitives.push_back({clip, PaintCallback{}});
            } else {
                frame.primitives.push_back({clip, rebased_mesh(list, cmd)});
            }
        }
    }
    return frame;
}

}  // namespace raster
