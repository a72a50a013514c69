// The ImGui adapter on hand-made draw lists and on real gallery frames, and
// what the renderer keeps of consecutive gallery frames.

#include "raster/imgui_frame.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "frame_support.hpp"
#include "raster/contract.hpp"
#include "raster/raster_renderer.hpp"
#include "raster/testing/gallery_frames.hpp"
#include "raster_test_support.hpp"
#include "sync/worker_pool.hpp"

namespace raster {
namespace {

using test::rgba;

void add_vertex(ImDrawList& list, float x, float y, ImU32 col) {
    ImDrawVert v{};
    v.pos = {x, y};
    v.uv = {0.5f, 0.5f};
    v.col = col;
    list.VtxBuffer.push_back(v);
}

ImDrawCmd command(unsigned int idx_offset, unsigned int count, unsigned int vtx_offset, ImTextureID texture) {
    ImDrawCmd cmd;
    cmd.ClipRect = {10, 20, 110, 220};
    cmd.TextureId = texture;
    cmd.VtxOffset = vtx_offset;
    cmd.IdxOffset = idx_offset;
    cmd.ElemCount = count;
    return cmd;
}

ImDrawData draw_data_of(ImDrawList* list) {
    static ImDrawList* lists[1];
    lists[0] = list;
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.DisplayPos = {10, 20};
    data.DisplaySize = {100, 200};
    data.FramebufferScale = {2, 2};
    return data;
}

TEST(ImGuiFrameAdapter, CommandsBecomeRebasedPremultipliedPrimitives) {
    ImDrawList list(nullptr);
    for (int i = 0; i < 8; ++i) add_vertex(list, float(i), float(i * 2), IM_COL32(255, 128, 10, 128));
    for (ImDrawIdx i : {0, 1, 2, 5, 4, 3, 1, 0, 3}) list.IdxBuffer.push_back(i);
    list.CmdBuffer.push_back(command(0, 3, 0, nullptr));
    list.CmdBuffer.push_back(command(3, 6, 2, reinterpret_cast<ImTextureID>(7)));  // vertices 2 + index
    ImDrawCmd callback = command(9, 0, 0, nullptr);
    callback.UserCallback = ImDrawCallback_ResetRenderState;
    list.CmdBuffer.push_back(callback);

    ImGuiFrameAdapter adapter(nullptr);
    const ImGuiFrame frame = adapter.convert(draw_data_of(&list));
    EXPECT_EQ(frame.pixels_per_point, 2.0f);
    ASSERT_EQ(frame.primitives.size(), 3u);
    const Mesh& second = std::get<Mesh>(frame.primitives[1].primitive);
    // Source vertices 7, 6, 5, 3, 2 in order of first use, renumbered from 0.
    EXPECT_EQ(second.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 2}));
    ASSERT_EQ(second.vertices.size(), 5u);
    EXPECT_EQ(second.vertices[0].x, 7.0f);
    EXPECT_EQ(second.vertices[4].x, 2.0f);
    EXPECT_EQ(second.vertices[0].rgba, rgba(128, 64, 5, 128));
    EXPECT_EQ(second.texture, (TextureId{TextureKind::user, 7}));
    EXPECT_EQ(frame.primitives[0].clip_rect.min_x, 0.0f);
    EXPECT_EQ(frame.primitives[0].clip_rect.max_y, 200.0f);
    EXPECT_TRUE(std::holds_alternative<PaintCallback>(frame.primitives[2].primitive));

    list.CmdBuffer.push_back(command(0, 3, 6, nullptr));  // 6 + 2 is past the vertices
    EXPECT_THROW((void)adapter.convert(draw_data_of(&list)), ContractViolation);
}

TEST(ImGuiFrameAdapter, UserTexturesAreSetAndFreedInTheNextFrame) {
    ImDrawList list(nullptr);
    ImGuiFrameAdapter adapter(nullptr);
    const auto id = reinterpret_cast<ImTextureID>(42);
    adapter.set_user_texture(id, 1, 1, {IM_COL32(200, 100, 50, 128)}, {1, 0, 0, 0});
    ImGuiFrame f = adapter.convert(draw_data_of(&list));
    ASSERT_EQ(f.delta.set.size(), 1u);
    EXPECT_EQ(f.delta.set[0].id, (TextureId{TextureKind::user, 42}));
    EXPECT_EQ(f.delta.set[0].image.pixels[0], rgba(100, 50, 25, 128));
    EXPECT_TRUE(adapter.convert(draw_data_of(&list)).delta.set.empty());
    adapter.remove_user_texture(id);
    f = adapter.convert(draw_data_of(&list));
    EXPECT_EQ(f.delta.free, (std::vector<TextureId>{{TextureKind::user, 42}}));
    EXPECT_TRUE(adapter.convert(draw_data_of(&list)).delta.free.empty());
}

TEST(ImGuiFrameAdapter, TheAtlasIsSentOnceUntilItChanges) {
    test::GalleryFrames gallery;
    const ImGuiFrame first = gallery.next();
    ASSERT_EQ(first.delta.set.size(), 1u);
    EXPECT_EQ(first.delta.set[0].id, kFontAtlasTexture);
    EXPECT_FALSE(first.delta.set[0].image.position.has_value());
    EXPECT_TRUE(gallery.next().delta.set.empty());
    // Every mesh holds exactly the vertices it names, numbered in order of first use.
    for (const ClippedPrimitive& p : first.primitives) {
        const Mesh* mesh = std::get_if<Mesh>(&p.primitive);
        if (mesh == nullptr) continue;
        std::uint32_t next = 0;
        for (std::uint32_t i : mesh->indices) {
            ASSERT_LE(i, next);
            if (i == next) ++next;
        }
        EXPECT_EQ(next, mesh->vertices.size());
    }
}

concurrency::WorkerPool& test_pool() {
    static const std::unique_ptr<concurrency::WorkerPool> pool = std::move(*concurrency::WorkerPool::start(3));
    return *pool;
}

std::size_t changed_meshes(const ImGuiFrame& a, const ImGuiFrame& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < b.primitives.size(); ++i) {
        const Mesh* mb = std::get_if<Mesh>(&b.primitives[i].primitive);
        const Mesh* ma = i < a.primitives.size() ? std::get_if<Mesh>(&a.primitives[i].primitive) : nullptr;
        if (mb == nullptr) continue;
        const bool same = ma != nullptr && ma->indices == mb->indices && ma->vertices.size() == mb->vertices.size() &&
                          std::memcmp(ma->vertices.data(), mb->vertices.data(),
                                      ma->vertices.size() * sizeof(RasterVertex)) == 0;
        n += same ? 0 : 1;
    }
    return n;
}

TEST(GalleryFrameIdentity, AnUnchangedFrameRasterisesNothingAndAHoverOnlyItsButton) {
    test::GalleryFrames gallery;
    test::FrameDriver driver(RasterRenderer(false, &test_pool()));
    const auto draw = [&](const ImGuiFrame& f) {
        return driver.draw({1200, 800, f.primitives, f.delta, f.pixels_per_point});
    };
    const ImGuiFrame first = gallery.next();
    const std::vector<std::uint32_t> first_pixels = draw(first);
    const std::uint64_t all_layers = driver.renderer.new_layer_count();
    EXPECT_GT(all_layers, 3u);

    const ImGuiFrame same = gallery.next();
    EXPECT_EQ(draw(same), first_pixels);
    EXPECT_EQ(driver.renderer.new_layer_count(), 0u);
    EXPECT_FALSE(driver.renderer.composited());

    // The hover shows from the frame after the pointer arrives.
    const ImGuiFrame arrived = gallery.next({kavri::InputEvent{test::kOverFirstButton}});
    draw(arrived);
    const ImGuiFrame hovered = gallery.next();
    const std::vector<std::uint32_t> hovered_pixels = draw(hovered);
    const std::size_t changed = changed_meshes(arrived, hovered);
    EXPECT_GT(changed, 0u);
    EXPECT_EQ(driver.renderer.new_layer_count(), changed);
    EXPECT_LT(changed, all_layers / 2);
    EXPECT_NE(hovered_pixels, first_pixels);
}

// A renderer's layers with their tile lists, by order.
std::map<std::uint64_t, std::vector<TilePosition>> tiles_by_order(const RasterRenderer& r) {
    std::map<std::uint64_t, std::vector<TilePosition>> out;
    for (const auto& [key, layer] : r.layers()) out[layer.order] = layer.tiles;
    return out;
}

// Gallery passes, one per entry: the events of that pass.
std::vector<ImGuiFrame> gallery_passes(const std::vector<std::vector<kavri::InputEvent>>& events) {
    test::GalleryFrames gallery;
    std::vector<ImGuiFrame> frames;
    for (const auto& e : events) frames.push_back(gallery.next(e));
    return frames;
}

const std::vector<kavri::InputEvent> kNoEvents;
const std::vector<kavri::InputEvent> kHover{kavri::InputEvent{test::kOverFirstButton}};

TEST(GalleryFrameIdentity, EveryThreadCountGivesTheSameBytesAndTiles) {
    const std::vector<ImGuiFrame> frames = gallery_passes(
        {kNoEvents, kHover, kNoEvents, {kavri::InputEvent{kavri::PointerMoved{1100.0f, 780.0f}}}, kNoEvents});
    const std::unique_ptr<concurrency::WorkerPool> one = std::move(*concurrency::WorkerPool::start(1));
    test::FrameDriver alone(RasterRenderer(false, nullptr));
    test::FrameDriver two(RasterRenderer(false, one.get()));
    test::FrameDriver four(RasterRenderer(false, &test_pool()));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const test::TestFrame f{1200, 800, frames[i].primitives, frames[i].delta, frames[i].pixels_per_point};
        const std::vector<std::uint32_t> reference = alone.draw(f);
        EXPECT_EQ(two.draw(f), reference);
        EXPECT_EQ(four.draw(f), reference);
        // Layers cut in row windows list the tiles a whole layer lists.
        for (const test::FrameDriver* d : {&alone, &two, &four}) {
            for (const auto& [key, layer] : d->renderer.layers()) {
                MeshLayer whole = layer;
                whole.tiles.clear();
                list_layer_tiles(whole, d->renderer.tile_grid());
                EXPECT_EQ(layer.tiles, whole.tiles) << "layer " << layer.order;
            }
        }
        EXPECT_EQ(tiles_by_order(two.renderer), tiles_by_order(alone.renderer));
        EXPECT_EQ(tiles_by_order(four.renderer), tiles_by_order(alone.renderer));
        EXPECT_EQ(two.renderer.new_layer_count(), alone.renderer.new_layer_count());
        EXPECT_EQ(four.renderer.new_layer_count(), alone.renderer.new_layer_count());
    }
}

TEST(GalleryFrameIdentity, EverySimdLevelGivesTheSameBytes) {
    const std::vector<ImGuiFrame> frames = gallery_passes({kNoEvents, kHover, kNoEvents});
    std::vector<std::vector<std::uint32_t>> reference;
    for (const SimdLevel level : {SimdLevel::scalar, SimdLevel::sse41, SimdLevel::avx2}) {
        if (static_cast<int>(detect_simd_level()) < static_cast<int>(level)) continue;
        SCOPED_TRACE(test::level_name(level));
        test::FrameDriver driver(RasterRenderer(true, &test_pool(), level));
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const std::vector<std::uint32_t>& out =
                driver.draw({1200, 800, frames[i].primitives, frames[i].delta, frames[i].pixels_per_point});
            if (level == SimdLevel::scalar) {
                reference.push_back(out);
            } else {
                EXPECT_EQ(out, reference[i]) << "frame " << i;
            }
        }
    }
}

}  // namespace
}  // namespace raster
