// What the renderer keeps of consecutive gallery frames, drawn on its pool;
// run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "gallery/testing/gallery_frames.hpp"
#include "raster/contract.hpp"
#include "raster/imgui_frame.hpp"
#include "raster/raster_renderer.hpp"
#include "raster/testing/frame_driver.hpp"
#include "raster/testing/raster_test_support.hpp"
#include "sync/worker_pool.hpp"

namespace frames = gallery::testing;

namespace raster {
namespace {

// Started on first use and kept until the program ends, because the renderers are handed only a
// plain pointer to it.
concurrency::WorkerPool& test_pool() {
    static const std::unique_ptr<concurrency::WorkerPool> pool = std::move(*concurrency::WorkerPool::start(3));
    return *pool;
}

// Counts the meshes of `b` that differ from the primitive at the same index in `a`. A mesh with no
// counterpart there counts as changed, other primitives are skipped, and meshes found only in `a`
// are not counted. Inserting one primitive early can therefore make the meshes after it count too.
std::size_t changed_meshes(const ImGuiFrame& a, const ImGuiFrame& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < b.primitives.size(); ++i) {
        const Mesh* mb = std::get_if<Mesh>(&b.primitives[i].primitive);
        const Mesh* ma = i < a.primitives.size() ? std::get_if<Mesh>(&a.primitives[i].primitive) : nullptr;
        if (mb == nullptr) continue;
        // The sizes are compared before memcmp, which would otherwise read past the shorter vertex
        // list. The comparison is by bytes, so even a change too small to see counts.
        const bool same =
            ma != nullptr && ma->indices == mb->indices && ma->vertices.size() == mb->vertices.size() &&
            std::memcmp(ma->vertices.data(), mb->vertices.data(), ma->vertices.size() * sizeof(RasterVertex)) == 0;
        n += same ? 0 : 1;
    }
    return n;
}

// Sends consecutive frames through one renderer, since the subject is what it keeps from the frame
// before. Equal pixels alone would not show any reuse, so the count of new layers is checked as
// well.
TEST(GalleryFrameIdentity, AnUnchangedFrameRasterisesNothingAndAHoverOnlyItsButton) {
    frames::GalleryFrames gallery;
    test::FrameDriver driver(RasterRenderer(false, &test_pool()));
    const auto draw = [&](const ImGuiFrame& f) {
        return driver.draw({1200, 800, f.primitives, f.delta, f.pixels_per_point});
    };
    const ImGuiFrame first = gallery.next();
    const std::vector<std::uint32_t> first_pixels = draw(first);
    // The first frame has nothing to reuse, so this count serves as the full cost that the hover
    // is measured against.
    const std::uint64_t all_layers = driver.renderer.new_layer_count();
    EXPECT_GT(all_layers, 3u);

    // No events are passed, so this frame should repeat the first: same pixels, no new layer and
    // no compositing.
    const ImGuiFrame same = gallery.next();
    EXPECT_EQ(draw(same), first_pixels);
    EXPECT_EQ(driver.renderer.new_layer_count(), 0u);
    EXPECT_FALSE(driver.renderer.composited());

    // The hover shows from the frame after the pointer arrives.
    const ImGuiFrame arrived = gallery.next({kavri::InputEvent{frames::kOverFirstButton}});
    // Drawn although its pixels are not used: the renderer must hold this frame's layers, so that
    // the next count is relative to `arrived`, the same frame that `changed_meshes` compares with.
    draw(arrived);
    const ImGuiFrame hovered = gallery.next();
    const std::vector<std::uint32_t> hovered_pixels = draw(hovered);
    const std::size_t changed = changed_meshes(arrived, hovered);
    EXPECT_GT(changed, 0u);
    // Ties the two counts together: one new layer for each changed mesh, no more and no fewer. The
    // check below then keeps the change local, under half of the first frame's layers.
    EXPECT_EQ(driver.renderer.new_layer_count(), changed);
    EXPECT_LT(changed, all_layers / 2);
    EXPECT_NE(hovered_pixels, first_pixels);
}

// A renderer's layers with their tile lists, by order.
std::map<std::uint64_t, std::vector<TilePosition>> tiles_by_order(const RasterRenderer& r) {
    std::map<std::uint64_t, std::vector<TilePosition>> out;
    // Only order and tiles are kept, so layers of different renderers can be compared without
    // their map keys.
    for (const auto& [key, layer] : r.layers()) out[layer.order] = layer.tiles;
    return out;
}

// Gallery passes, one per entry: the events of that pass.
std::vector<ImGuiFrame> gallery_passes(const std::vector<std::vector<kavri::InputEvent>>& events) {
    // One gallery serves the whole list, so a pointer position set in one pass still holds in the
    // next.
    frames::GalleryFrames gallery;
    std::vector<ImGuiFrame> frames;
    for (const auto& e : events) frames.push_back(gallery.next(e));
    return frames;
}

// An empty pass after a pointer event is what lets the hover show, since it appears one frame
// late.
const std::vector<kavri::InputEvent> kNoEvents;
const std::vector<kavri::InputEvent> kHover{kavri::InputEvent{frames::kOverFirstButton}};

// Draws the same frames without a pool and with pools started with 1 and 3. The pool-less renderer
// gives the reference for pixels, tile lists and new-layer counts.
TEST(GalleryFrameIdentity, EveryThreadCountGivesTheSameBytesAndTiles) {
    // The pointer goes onto the button, rests, moves to the far corner and rests again, so both
    // the appearing and the vanishing hover are drawn.
    const std::vector<ImGuiFrame> frames = gallery_passes(
        {kNoEvents, kHover, kNoEvents, {kavri::InputEvent{kavri::PointerMoved{1100.0f, 780.0f}}}, kNoEvents});
    // Declared before the drivers, so it is destroyed after the renderers that point to it.
    const std::unique_ptr<concurrency::WorkerPool> one = std::move(*concurrency::WorkerPool::start(1));
    test::FrameDriver alone(RasterRenderer(false, nullptr));
    test::FrameDriver two(RasterRenderer(false, one.get()));
    test::FrameDriver four(RasterRenderer(false, &test_pool()));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const test::TestFrame f{1200, 800, frames[i].primitives, frames[i].delta, frames[i].pixels_per_point};
        // Each driver gets each frame in the same order; skipping one would leave its renderer
        // with other kept layers and make the counts below incomparable.
        const std::vector<std::uint32_t> reference = alone.draw(f);
        EXPECT_EQ(two.draw(f), reference);
        EXPECT_EQ(four.draw(f), reference);
        // Layers cut in row windows list the tiles a whole layer lists.
        for (const test::FrameDriver* d : {&alone, &two, &four}) {
            for (const auto& [key, layer] : d->renderer.layers()) {
                // Works on a copy: its tiles are cleared and listed again in one call, then
                // compared with the list the renderer built.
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

// Compares instruction sets rather than thread counts, with the scalar output of each frame as the
// reference.
TEST(GalleryFrameIdentity, EverySimdLevelGivesTheSameBytes) {
    const std::vector<ImGuiFrame> frames = gallery_passes({kNoEvents, kHover, kNoEvents});
    std::vector<std::vector<std::uint32_t>> reference;
    // Scalar has to come first, because its pass fills `reference` and the later levels index into
    // it.
    for (const SimdLevel level : {SimdLevel::scalar, SimdLevel::sse41, SimdLevel::avx2}) {
        // Levels above what this machine supports are skipped, so the test passes there without
        // covering them. The casts rely on the enum rising with capability.
        if (static_cast<int>(detect_simd_level()) < static_cast<int>(level)) continue;
        SCOPED_TRACE(test::level_name(level));
        // A fresh driver for each level, so no layer drawn at the previous level is reused.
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
