// The frame pass judged by what it keeps: layer counts, tile flags and the
// presented bytes, which must always equal a fresh renderer's rendering of
// the same frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "raster/testing/frame_driver.hpp"
#include "raster/contract.hpp"
#include "raster/pixel_arithmetic.hpp"
#include "raster/raster_renderer.hpp"
#include "raster/testing/raster_test_support.hpp"
#include "sync/worker_pool.hpp"

namespace raster {
namespace {

using test::FrameDriver;
using test::rect_primitive;
using test::rgba;
using test::TestFrame;

// One pool for the tests that ask for it, started on first use and kept until the program ends, so
// it outlives the test-local renderers that hold its address.
concurrency::WorkerPool& test_pool() {
    static const std::unique_ptr<concurrency::WorkerPool> pool = std::move(*concurrency::WorkerPool::start(3));
    return *pool;
}

// In these three colours no colour byte exceeds the alpha byte, as premultiplied colour requires.
const std::uint32_t kOpaqueRed = rgba(255, 0, 0, 255);
const std::uint32_t kHalfBlue = rgba(0, 0, 128, 128);
const std::uint32_t kTranslucentGreen = rgba(0, 60, 0, 90);

// The first frame a renderer sees must bring the white texture, because the meshes are drawn with
// it.
TestFrame first_frame(std::vector<ClippedPrimitive> primitives) {
    TestFrame f;
    f.primitives = std::move(primitives);
    f.delta.set.push_back(test::white_texture());
    return f;
}

// Sends no textures: it counts on the renderer having kept those of an earlier frame, so it cannot
// be the first frame of a driver.
TestFrame next_frame(std::vector<ClippedPrimitive> primitives) {
    TestFrame f;
    f.primitives = std::move(primitives);
    return f;
}

// Flags lie row by row, so index i is column i % across and row i / across: with 4 tiles across,
// index 6 is tile (2, 1). The result is in that order too, and expected lists must follow it
// because they are compared as vectors.
std::vector<TilePosition> dirty_tiles(const RasterRenderer& r) {
    std::vector<TilePosition> out;
    const auto flags = r.tile_flags();
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (has_flags(flags[i], TileFlags::dirty)) {
            out.push_back({static_cast<std::uint16_t>(i % r.tile_grid().across),
                           static_cast<std::uint16_t>(i / r.tile_grid().across)});
        }
    }
    return out;
}

// What a renderer that sees only the last frame (with every earlier texture
// set) presents.
std::vector<std::uint32_t> fresh_rendering(const std::vector<TestFrame>& frames) {
    // The texture sets of all frames are joined in drawing order, the last frame's included, so a
    // patch still lands on the texture it changes. The renderer has no pool and uses the scalar
    // level, which makes it a plain reference for the threaded renderers under test.
    TestFrame last = frames.back();
    last.delta.set.clear();
    for (const TestFrame& f : frames) last.delta.set.insert(last.delta.set.end(), f.delta.set.begin(), f.delta.set.end());
    FrameDriver fresh(RasterRenderer(false, nullptr, SimdLevel::scalar));
    return fresh.draw(last);
}

// One renderer draws the frames in order; the expected values describe its state after the last
// one.
struct Scenario {
    std::string name;
    std::vector<TestFrame> frames;
    std::uint64_t new_layers;  // in the last frame
    std::size_t layers;        // kept after it
    // True does not imply a dirty tile: adding an all-zero mesh composites, yet flags none.
    bool composited;
    // Row by row, as dirty_tiles lists them.
    std::vector<TilePosition> dirty;
};

std::vector<Scenario> scenarios() {
    // The expected tiles follow from tiles of 64 pixels: columns 10 to 99 fall in tiles 0 and 1,
    // while columns 140 to 189 all fall in tile 2, which spans 128 to 191.
    const auto a = rect_primitive(10, 10, 100, 40, kOpaqueRed);     // tiles (0, 0), (1, 0)
    const auto b = rect_primitive(140, 70, 190, 90, kHalfBlue);     // tile (2, 1)
    const auto front = rect_primitive(5, 70, 20, 80, kOpaqueRed);  // tile (0, 1)
    const auto user = TextureId{TextureKind::user, 9};
    TextureSet patch = test::white_texture(user);
    // An opaque black pixel over the white one, so a mesh drawn with this texture must change its
    // look.
    patch.image.pixels = {rgba(0, 0, 0, 255)};
    patch.image.position = std::array<std::uint32_t, 2>{0, 0};
    // Only the second mesh uses the user texture. When it is patched, the layer of the first must
    // survive, hence 1 new layer out of 2.
    TestFrame with_user = first_frame({a, rect_primitive(140, 70, 190, 90, kOpaqueRed, user)});
    with_user.delta.set.push_back(test::white_texture(user));
    TestFrame patched = next_frame(with_user.primitives);
    patched.delta.set.push_back(patch);
    TestFrame wider = next_frame({a, b});
    // Both 200 and 201 pixels need 4 tiles across, so the layers must go because of the size
    // itself and not because the tile grid changed.
    wider.width = 201;
    // One triangle, and the same listed (a, c, b): re-wound, it keys alike.
    Mesh abc;
    abc.texture = test::kWhiteTexture;
    abc.vertices = {{10, 10, 0.5f, 0.5f, kOpaqueRed}, {60, 12, 0.5f, 0.5f, kOpaqueRed}, {20, 50, 0.5f, 0.5f, kOpaqueRed}};
    abc.indices = {0, 1, 2};
    // Same vertices, opposite winding: the cross product of the first two edges is 50 * 40 - 2 *
    // 10 = 1980 for abc and -1980 for acb.
    Mesh acb = abc;
    acb.indices = {0, 2, 1};

    // After the frames come the new layers, the layers kept, whether the pass composited, and the
    // dirty tiles. A mesh's place in the list is part of what identifies its layer: putting one
    // primitive in front makes unchanged a and b new as well, giving 3 new of 3. Removing the last
    // primitive shifts nothing, so the vanished popup costs no new layer and dirties only the
    // tiles it had covered.
    return {
        {"first frame composites every covered tile", {first_frame({a, b})}, 2, 2, true, {{0, 0}, {1, 0}, {2, 1}}},
        {"a repeated frame rasterises and composites nothing", {first_frame({a, b}), next_frame({a, b})}, 0, 2, false,
         {}},
        {"a primitive inserted at the front re-rasterises everything after it",
         {first_frame({a, b}), next_frame({front, a, b})}, 3, 3, true, {{0, 0}, {1, 0}, {0, 1}, {2, 1}}},
        {"a mesh moved by one pixel dirties the tiles of both positions",
         {first_frame({rect_primitive(60, 10, 64, 20, kOpaqueRed)}),
          next_frame({rect_primitive(61, 10, 65, 20, kOpaqueRed)})},
         1, 1, true, {{0, 0}, {1, 0}}},
        {"a one-pixel size change drops every layer", {first_frame({a, b}), wider}, 2, 2, true,
         {{0, 0}, {1, 0}, {2, 1}}},
        {"an empty frame clears every layer", {first_frame({a, b}), next_frame({})}, 0, 0, true,
         {{0, 0}, {1, 0}, {2, 1}}},
        {"a texture patch re-rasterises exactly the meshes drawn with it", {with_user, patched}, 1, 2, true, {{2, 1}}},
        {"an all-zero mesh gets a layer with no tiles", {first_frame({a}), next_frame({a, rect_primitive(0, 0, 50, 50, 0)})},
         1, 2, true, {}},
        {"a paint callback shifts the keys after it",
         {first_frame({a, b}), next_frame({ClippedPrimitive{{0, 0, 200, 100}, PaintCallback{}}, a, b})}, 2, 2, true,
         {{0, 0}, {1, 0}, {2, 1}}},
        {"identical meshes at two list positions get two layers", {first_frame({b, b})}, 2, 2, true, {{2, 1}}},
        {"a mesh listed otherwise but keyed alike keeps its layer",
         {first_frame({test::primitive_of(abc)}), next_frame({test::primitive_of(acb)})}, 0, 1, false, {}},
        {"and keeps it again when the new listing repeats",
         {first_frame({test::primitive_of(abc)}), next_frame({test::primitive_of(acb)}),
          next_frame({test::primitive_of(acb)})},
         0, 1, false, {}},
        {"the old listing after the new one keeps the layer too",
         {first_frame({test::primitive_of(abc)}), next_frame({test::primitive_of(acb)}),
          next_frame({test::primitive_of(abc)})},
         0, 1, false, {}},
        {"two identical translucent frames present the same bytes",
         {first_frame({rect_primitive(0, 0, 200, 100, kTranslucentGreen)}),
          next_frame({rect_primitive(0, 0, 200, 100, kTranslucentGreen)})},
         0, 1, false, {}},
        {"a vanished popup leaves no pixels behind",
         {first_frame({a, rect_primitive(120, 20, 180, 90, kTranslucentGreen)}), next_frame({a})}, 0, 1, true,
         {{1, 0}, {2, 0}, {1, 1}, {2, 1}}},
    };
}

TEST(FramePass, ScenariosKeepLayersFlagsAndBytes) {
    // Each scenario runs with both ways of presenting, and the expected values are the same for
    // both.
    for (const bool changes_only : {false, true}) {
        for (const Scenario& s : scenarios()) {
            SCOPED_TRACE(s.name + (changes_only ? ", changes only" : ", whole frames"));
            FrameDriver driver(RasterRenderer(false, &test_pool()), changes_only);
            for (const TestFrame& f : s.frames) driver.draw(f);
            const RasterRenderer& r = driver.renderer;
            EXPECT_EQ(r.new_layer_count(), s.new_layers);
            EXPECT_EQ(r.layers().size(), s.layers);
            EXPECT_EQ(r.composited(), s.composited);
            EXPECT_EQ(dirty_tiles(r), s.dirty);
            // With changes only, the tiles that were not written must still hold the right pixels
            // from earlier frames, which this comparison of the whole surface checks.
            EXPECT_EQ(driver.surface, fresh_rendering(s.frames));
        }
    }
}

TEST(FramePass, OnlyTheChangedTilesAreCopiedOntoTheLastFrame) {
    // A mark in a tile nothing changes shows what the pass wrote.
    const auto still = rect_primitive(10, 10, 40, 40, kOpaqueRed);                             // tile (0, 0)
    // The meshes at 140 and 141 both cover column 150, so the probe pixel lies inside the mesh
    // before and after the move.
    const auto moving = [](float x) { return rect_primitive(x, 70, x + 20, 90, kHalfBlue); };  // tile (2, 1)
    const std::uint32_t mark = rgba(1, 2, 3, 4);
    const std::size_t clean = 20 * 200 + 20;   // inside tile (0, 0)
    const std::size_t moved = 80 * 200 + 150;  // inside tile (2, 1)
    struct Case {
        const char* name;
        TestFrame next;
        // The mark when the tile was left alone, red when it was written again.
        std::uint32_t clean_after;
    };
    TestFrame resized = next_frame({still, moving(140)});
    resized.width = 210;
    const std::vector<Case> cases{
        {"the same frame", next_frame({still, moving(140)}), mark},
        {"one mesh moved", next_frame({still, moving(141)}), mark},
        {"a new size", resized, kOpaqueRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameDriver driver(RasterRenderer(false, nullptr), true);
        driver.draw(first_frame({still, moving(140)}));
        EXPECT_EQ(driver.surface[clean], kOpaqueRed);
        // Written straight into the surface, unknown to the renderer, so a mark disappears only if
        // presenting writes over it.
        driver.surface[clean] = mark;
        driver.surface[moved] = mark;
        driver.draw(c.next);
        const std::uint32_t width = c.next.width;
        // The row length is that of the new frame: at width 210 the pixel (20, 20) is at 4220, not
        // at 4020.
        EXPECT_EQ(driver.surface[20 * width + 20], c.clean_after);
        const std::uint32_t moved_after = driver.surface[80 * width + 150];
        // The mark in the moving mesh's tile survives exactly when the pass composited nothing,
        // which is the case of the same frame.
        EXPECT_EQ(moved_after == mark, driver.renderer.composited() == false);
    }
}

TEST(FramePass, ANewSizeKeepsNothingOfTheLastImage) {
    // The smaller image may take the larger one's memory: its tiles without
    // layers must still read transparent black.
    const auto covering = rect_primitive(0, 0, 200, 100, kOpaqueRed);
    // Lies within tile (2, 1) alone, so the other tiles have no layer to paint over what the
    // covering rectangle left.
    const auto small = rect_primitive(140, 70, 150, 80, kHalfBlue);
    struct Resize {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
        std::vector<ClippedPrimitive> primitives;
    };
    const std::vector<Resize> resizes{
        {"narrower, one small layer", 190, 100, {small}},
        {"lower, nothing drawn", 200, 60, {}},
        {"larger, one small layer", 260, 130, {small}},
    };
    for (const Resize& resize : resizes) {
        SCOPED_TRACE(resize.name);
        FrameDriver driver(RasterRenderer(false, &test_pool()));
        driver.draw(first_frame({covering}));
        TestFrame next = next_frame(resize.primitives);
        next.width = resize.width;
        next.height = resize.height;
        driver.draw(next);
        // The reference renderer has seen no earlier frame, so this one must carry the white
        // texture itself.
        TestFrame alone = first_frame(resize.primitives);
        alone.width = resize.width;
        alone.height = resize.height;
        FrameDriver fresh(RasterRenderer(false, nullptr, SimdLevel::scalar));
        fresh.draw(alone);
        // The renderer's own image is compared besides the surface, since stale pixels could sit
        // there too.
        const auto image = driver.renderer.retained_image();
        const auto expected = fresh.renderer.retained_image();
        EXPECT_TRUE(std::equal(image.begin(), image.end(), expected.begin(), expected.end()));
        EXPECT_EQ(driver.surface, fresh.surface);
        // Only the covering rectangle is this red, so a single such pixel would come from the
        // earlier image.
        EXPECT_EQ(std::count(image.begin(), image.end(), kOpaqueRed), 0);
    }
}

TEST(FramePass, AnUnchangedFramePresentsTheSameBytesAgain) {
    FrameDriver driver(RasterRenderer(false, &test_pool()));
    const TestFrame f = first_frame({rect_primitive(3.5f, 2.25f, 150, 97, kTranslucentGreen),
                                     rect_primitive(10, 10, 60, 60, kHalfBlue)});
    // A copy, so that later draws cannot change the bytes they are compared with.
    const std::vector<std::uint32_t> first = driver.draw(f);
    // Pixel (20, 10) lies inside both rectangles; the green one comes first in the list, so it is
    // the lower operand of the blend.
    EXPECT_EQ(first[10 * 200 + 20], blend_over(rgba(0, 60, 0, 90), kHalfBlue));
    // These frames bring no textures and no changes, and translucent layers blended a second time
    // onto the old result would show as different bytes.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(driver.draw(next_frame(f.primitives)), first);
}

TEST(FramePass, OverlappingLayersCompositeInPrimitiveOrder) {
    const auto red = rect_primitive(0, 0, 100, 100, rgba(100, 0, 0, 100));
    const auto blue = rect_primitive(50, 50, 150, 100, rgba(0, 0, 200, 200));
    for (const bool red_first : {true, false}) {
        SCOPED_TRACE(red_first ? "red below" : "blue below");
        FrameDriver driver(RasterRenderer(false, &test_pool()));
        // The same two rectangles in either list order; the later one must end on top.
        const auto& out = driver.draw(red_first ? first_frame({red, blue}) : first_frame({blue, red}));
        const std::uint32_t expected = red_first ? blend_over(rgba(100, 0, 0, 100), rgba(0, 0, 200, 200))
                                                 : blend_over(rgba(0, 0, 200, 200), rgba(100, 0, 0, 100));
        // Pixel (70, 70) is in the overlap, which spans 50 to 99 both ways.
        EXPECT_EQ(out[70 * 200 + 70], expected);
    }
}

TEST(FramePass, ColoursAreSwappedOnEntryWithTheRedBlueSwap) {
    FrameDriver driver(RasterRenderer(true, &test_pool()));
    const auto& out = driver.draw(first_frame({rect_primitive(0, 0, 10, 10, kOpaqueRed)}));
    // The red byte and the blue byte have changed places, while green and alpha stay.
    EXPECT_EQ(out[5 * 200 + 5], rgba(0, 0, 255, 255));
}

TEST(FramePass, PixelsPerPointScalesClipsAndPositions) {
    FrameDriver driver(RasterRenderer(false, &test_pool()));
    // Scaled by 2, the mesh reaches pixel 100 but the clip ends at 40, so it is the clip that cuts
    // the drawing off.
    TestFrame f = first_frame({ClippedPrimitive{{0, 0, 20, 20}, test::rect_mesh(0, 0, 50, 50, kOpaqueRed)}});
    f.pixels_per_point = 2.0f;
    const auto& out = driver.draw(f);
    EXPECT_EQ(out[39 * 200 + 39], kOpaqueRed);  // the clip, 40 pixels after scaling
    EXPECT_EQ(out[40 * 200 + 39], 0u);
    EXPECT_EQ(out[39 * 200 + 40], 0u);
}

// Each case breaks one precondition of the frame pass; text is the exact message the exception
// must carry.
struct BadFrame {
    std::string name;
    std::uint32_t width;
    std::uint32_t height;
    float pixels_per_point;
    std::vector<std::uint32_t> indices;
    std::string text;
};

TEST(FramePass, BrokenPreconditionsThrowAndTheNextFrameStartsAfresh) {
    // Every ordered comparison with NaN is false, so the check for a value above 0.0 rejects it
    // with the same text as zero.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<BadFrame> cases{
        {"zero width", 0, 10, 1.0f, {0, 1, 2}, "assertion failed: width > 0"},
        {"zero height", 10, 0, 1.0f, {0, 1, 2}, "assertion failed: height > 0"},
        {"zero pixels per point", 10, 10, 0.0f, {0, 1, 2}, "assertion failed: pixels_per_point > 0.0"},
        {"NaN pixels per point", 10, 10, nan, {0, 1, 2}, "assertion failed: pixels_per_point > 0.0"},
        {"index past the vertices", 200, 100, 1.0f, {0, 1, 4}, "assertion failed: index < vertex count"},
        {"index count not a multiple of three", 200, 100, 1.0f, {0, 1, 2, 3}, "assertion failed: index count % 3 == 0"},
    };
    for (const BadFrame& c : cases) {
        SCOPED_TRACE(c.name);
        FrameDriver driver(RasterRenderer(false, &test_pool()));
        const TestFrame good = first_frame({rect_primitive(10, 10, 100, 40, kOpaqueRed)});
        // A good frame comes first, so that the renderer has layers and a texture when the broken
        // one arrives.
        const std::vector<std::uint32_t> expected = driver.draw(good);
        auto broken = test::rect_mesh(0, 0, 50, 50, kOpaqueRed);
        broken.indices = c.indices;
        try {
            // Calls the renderer directly, past the driver, so the driver's surface and size stay
            // those of the good frame.
            driver.renderer.render_tiled(c.width, c.height, std::vector{test::primitive_of(broken)}, {},
                                         c.pixels_per_point);
            ADD_FAILURE() << "no contract failure";
        } catch (const ContractViolation& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        // The renderer stays usable: the next frame rebuilds every layer.
        driver.surface.assign(driver.surface.size(), 0x12345678u);
        // The frame brings no texture, so this also shows that the white texture outlived the
        // failed pass.
        EXPECT_EQ(driver.draw(next_frame(good.primitives)), expected);
        // The size is the same as in the first good frame, yet the pass after a failure reports a
        // resize and rebuilds its one layer.
        EXPECT_TRUE(driver.renderer.resized());
        EXPECT_EQ(driver.renderer.new_layer_count(), 1u);
    }
}

TEST(FramePass, PresentationRefusesASurfaceOfAnotherSize) {
    FrameDriver driver(RasterRenderer(false, nullptr));
    driver.draw(first_frame({rect_primitive(10, 10, 100, 40, kOpaqueRed)}));
    std::vector<std::uint32_t> other(201 * 100);
    // One column wider than the frame's 200 pixels is already refused.
    EXPECT_THROW(driver.renderer.present_tiles(surface_view(other, 201, 100)), ContractViolation);
    // Before any frame pass there is nothing to present.
    const RasterRenderer idle(false, nullptr);
    // With no frame drawn, there is no size to disagree with: the surface refused above is
    // accepted, and its first pixel stays zero.
    idle.present_tiles(surface_view(other, 201, 100));
    EXPECT_EQ(other[0], 0u);
}

}  // namespace
}  // namespace raster

namespace raster {
namespace {

// Linux lists each thread of the process as a folder whose comm file holds the thread's name. A
// multiset keeps repeated names, so a second pool with the same names would show. A thread that
// ends before its file is opened adds an empty name.
std::multiset<std::string> thread_names() {
    std::multiset<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    return names;
}

TEST(FramePass, NewRenderersShareOnePoolOfRasterThreads) {
    // Both renderers are alive and have drawn when the threads are listed, so separate pools would
    // give each name twice.
    FrameDriver first(new_renderer(false));
    first.draw(first_frame({rect_primitive(10, 10, 100, 40, kOpaqueRed), rect_primitive(0, 0, 5, 5, kHalfBlue)}));
    FrameDriver second(new_renderer(true));
    second.draw(first_frame({rect_primitive(10, 10, 100, 40, kOpaqueRed)}));
    EXPECT_EQ(second.surface[20 * 200 + 20], rgba(0, 0, 255, 255));
    EXPECT_EQ(first.renderer.simd_level(), detect_simd_level());
    // hardware_concurrency may return 0 when the number is unknown, which counts as 1; 2 stays 2,
    // and 16 becomes 4.
    const std::size_t expected = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    const auto names = thread_names();
    for (std::size_t i = 0; i < expected; ++i) EXPECT_EQ(names.count("raster-" + std::to_string(i)), 1u) << i;
    // Names count from 0, so with 4 threads the last is raster-3 and raster-4 must not exist.
    EXPECT_EQ(names.count("raster-" + std::to_string(expected)), 0u);
}

}  // namespace
}  // namespace raster
