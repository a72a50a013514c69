// Recorded frames: what is written reads back to the same frame, and damaged
// files give their error without a crash or a huge allocation.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "raster/testing/frame_driver.hpp"
#include "raster/frame_file.hpp"
#include "raster/testing/raster_test_support.hpp"
#include "test_support/counting_allocator.hpp"

namespace raster {
namespace {

RecordedFrame sample_frame() {
    RecordedFrame f{.width = 200, .height = 100, .pixels_per_point = 1.5f, .primitives = {}, .delta = {}};
    f.primitives.push_back(test::rect_primitive(1.5f, 2, 90, 60, test::rgba(10, 20, 30, 40)));
    f.primitives.push_back({{0, 0, 5, 5}, PaintCallback{}});
    f.primitives.push_back(test::rect_primitive(-0.0f, 3, 50, 70, test::rgba(0, 0, 200, 200),
                                                TextureId{TextureKind::user, 0x1234567890ull}));
    f.delta.set.push_back(test::white_texture());
    TextureSet patch = test::white_texture(TextureId{TextureKind::user, 0x1234567890ull});
    patch.image.position = std::array<std::uint32_t, 2>{0, 0};
    patch.image.options = {1, 2, 3, 4};
    f.delta.set.push_back(patch);
    f.delta.free.push_back({TextureKind::user, 7});
    return f;
}

void put_u32(std::vector<std::byte>& bytes, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = std::byte(v >> (8 * k));
}

TEST(FrameFile, AWrittenFrameReadsBackToTheSameFrame) {
    const RecordedFrame original = sample_frame();
    const std::vector<std::byte> bytes = write_frame(original);
    const auto read = read_frame(bytes);
    ASSERT_TRUE(read.has_value()) << message(read.error());
    EXPECT_EQ(write_frame(*read), bytes);
    EXPECT_EQ(read->width, 200u);
    EXPECT_EQ(read->pixels_per_point, 1.5f);
    ASSERT_EQ(read->primitives.size(), 3u);
    EXPECT_TRUE(std::signbit(std::get<Mesh>(read->primitives[2].primitive).vertices[0].x));
    EXPECT_EQ(read->delta.set[1].image.options, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));

    // Both draw the same pixels.
    const auto draw = [](const RecordedFrame& f) {
        test::FrameDriver driver(RasterRenderer(false, nullptr));
        return driver.draw({f.width, f.height, f.primitives, f.delta, f.pixels_per_point});
    };
    EXPECT_EQ(draw(*read), draw(original));
}

TEST(FrameFile, DamagedFilesGiveTheirError) {
    const std::vector<std::byte> good = write_frame(sample_frame());
    struct Case {
        std::string name;
        std::vector<std::byte> bytes;
        FrameFileError error;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, FrameFileError::not_a_frame_file});
    auto magic = good;
    magic[0] = std::byte{'X'};
    cases.push_back({"another magic", magic, FrameFileError::not_a_frame_file});
    auto version = good;
    put_u32(version, 4, 2);
    cases.push_back({"version 2", version, FrameFileError::unsupported_version});
    auto huge = good;
    put_u32(huge, 20, 0xFFFFFFFFu);  // the primitive count
    cases.push_back({"a count past the bytes", huge, FrameFileError::truncated});
    auto kind = good;
    kind[24 + 16] = std::byte{7};  // the first primitive's kind
    cases.push_back({"an unknown primitive kind", kind, FrameFileError::bad_value});
    auto trailing = good;
    trailing.push_back(std::byte{0});
    cases.push_back({"a byte after the frame", trailing, FrameFileError::trailing_bytes});
    // A frame of one texture set without a position: its x at byte 46, its y
    // at 50 (header 20, primitive count, set count, texture id 9, width,
    // height, flag). Only zeros are written there, so anything else would not
    // write back to the same bytes.
    RecordedFrame bare{.width = 8, .height = 8, .pixels_per_point = 1.0f, .primitives = {}, .delta = {}};
    bare.delta.set.push_back(test::white_texture());
    const std::vector<std::byte> unplaced = write_frame(bare);
    ASSERT_TRUE(read_frame(unplaced).has_value());
    for (const std::size_t at : {std::size_t{46}, std::size_t{50}}) {
        auto stray = unplaced;
        put_u32(stray, at, 1);
        cases.push_back({"a position without its flag at " + std::to_string(at), stray, FrameFileError::bad_value});
    }
    // 2^31 x 2^31 pixels: four bytes each make exactly 2^64, which wraps to 0
    // in 64 bits. Width at byte 37, height at 41.
    auto wrapping = unplaced;
    put_u32(wrapping, 37, 0x80000000u);
    put_u32(wrapping, 41, 0x80000000u);
    cases.push_back({"a texture whose byte count wraps", wrapping, FrameFileError::truncated});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_frame(c.bytes);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.error);
    }
    // Every shorter prefix fails.
    for (std::size_t n = 4; n < good.size(); ++n) {
        const auto read = read_frame(std::span(good).first(n));
        ASSERT_FALSE(read.has_value()) << n;
        EXPECT_EQ(read.error(), FrameFileError::truncated) << n;
    }
}

// A count the file ends inside of is no count: its first bytes alone (here
// 0xFFFFFF vertices) must not size anything.
TEST(FrameFile, ACountCutShortAllocatesNothing) {
    RecordedFrame empty_mesh{.width = 8, .height = 8, .pixels_per_point = 1.0f, .primitives = {}, .delta = {}};
    empty_mesh.primitives.push_back({{0, 0, 8, 8}, Mesh{}});
    const std::vector<std::byte> whole = write_frame(empty_mesh);
    // The mesh's vertex count is followed by the set and free counts.
    const std::size_t vertex_count_at = whole.size() - 12;
    const std::vector<std::byte> before(whole.begin(), whole.begin() + vertex_count_at);
    std::vector<std::byte> cut = before;
    cut.insert(cut.end(), 3, std::byte{0xFF});
    const auto allocations = [](const std::vector<std::byte>& bytes) {
        const test_support::AllocationCounter counter;
        const auto read = read_frame(bytes);
        EXPECT_FALSE(read.has_value());
        if (!read) {
            EXPECT_EQ(read.error(), FrameFileError::truncated);
        }
        return counter.allocations();
    };
    EXPECT_EQ(allocations(cut), allocations(before));
}

TEST(FrameFile, EveryErrorHasItsText) {
    for (const FrameFileError e : {FrameFileError::not_a_frame_file, FrameFileError::unsupported_version,
                                   FrameFileError::truncated, FrameFileError::bad_value,
                                   FrameFileError::trailing_bytes}) {
        EXPECT_FALSE(message(e).empty());
    }
    EXPECT_EQ(message(FrameFileError::truncated), "recorded frame file is truncated");
}

}  // namespace
}  // namespace raster
