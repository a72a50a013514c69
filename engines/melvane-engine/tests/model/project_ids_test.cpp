/*
 * Checks the identifiers of assets, tracks and clips: the bits of generated ones, the nil test,
 * the printed forms, and the separation and order of the types. Generated ids have no fixed value
 * to compare with, so they are checked by their bits and against each other; the printed forms use
 * one sample id.
 */
#include "engine/model/project_ids.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>

namespace engine {
namespace {

constexpr const char* kSample = "6f9619ff-8b86-4d01-b42d-00cf4fc964ff";

json::Uuid sample_uuid() { return json::parse_uuid(kSample).value(); }

// Version nibble 4, variant bits 10, and no two alike.
TEST(ProjectIds, NewIdentifiersAreVersionFourAndDistinct) {
    std::set<json::Uuid> seen;
    // One set serves all four generators, so an asset id equal to a clip id fails too. Sixteen
    // rounds check 64 ids.
    const auto check = [&](const json::Uuid& id) {
        EXPECT_EQ(id.bytes[6] >> 4, 4);
        // The sample id has 4d in byte 6 and b4 in byte 8: 4d shifted by four gives 4, and b4,
        // binary 10110100, shifted by six gives 2.
        EXPECT_EQ(id.bytes[8] >> 6, 2);
        EXPECT_FALSE(is_nil_id(id));
        EXPECT_TRUE(seen.insert(id).second) << format_id_hyphenated(id);
    };
    for (int i = 0; i < 16; ++i) {
        check(new_uuid_v4());
        check(new_asset_id().uuid);
        check(new_track_id().uuid);
        check(new_clip_id().uuid);
    }
}

TEST(ProjectIds, NilIsOnlyAllZeros) {
    const struct Case {
        const char* name;
        std::size_t set_byte;  // 16: none
        bool nil;
    } cases[] = {{"all zeros", 16, true}, {"first byte set", 0, false}, {"last byte set", 15, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipId id{};
        // Index 16 is one past the last byte, so that row must not write.
        if (c.set_byte < 16) id.uuid.bytes[c.set_byte] = 1;
        EXPECT_EQ(is_nil_id(id), c.nil);
        EXPECT_EQ(is_nil_id(id.uuid), c.nil);
    }
}

TEST(ProjectIds, TextAndDebugForms) {
    const json::Uuid uuid = sample_uuid();
    EXPECT_EQ(format_id_hyphenated(AssetId{uuid}), kSample);
    EXPECT_EQ(format_id_debug(TrackId{uuid}), "TrackId(6f9619ff-8b86-4d01-b42d-00cf4fc964ff)");
    EXPECT_EQ(format_id_debug(ClipId{uuid}), "ClipId(6f9619ff-8b86-4d01-b42d-00cf4fc964ff)");
    EXPECT_EQ(format_id_debug(AssetId{uuid}), "AssetId(6f9619ff-8b86-4d01-b42d-00cf4fc964ff)");
    EXPECT_EQ(format_id_debug(TrackId{}), "TrackId(00000000-0000-0000-0000-000000000000)");
}

TEST(ProjectIds, DistinctTypesOrderedByBytes) {
    // Checked at compile time: a conversion between these types would stop the build.
    static_assert(!std::is_convertible_v<TrackId, ClipId>);
    static_assert(!std::is_convertible_v<AssetId, TrackId>);
    TrackId low{}, high{};
    low.uuid.bytes[15] = 0xff;  // later bytes weigh less than the first
    high.uuid.bytes[0] = 0x01;
    EXPECT_LT(low, high);
    EXPECT_EQ(TrackId{sample_uuid()}, TrackId{sample_uuid()});
    EXPECT_NE(low, high);
}

}  // namespace
}  // namespace engine
