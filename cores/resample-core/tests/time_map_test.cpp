/*
 * Pins down the rules of the time map, a list of markers that pair source frames with render
 * frames. Maps are built from marker lists, then queried, edited or compared, mostly by running a
 * table of named cases through one function. A segment may advance in both coordinates, in render
 * alone (a gap) or in source alone (a cut), and the tables mix these kinds. Edits that are refused
 * must leave the map as it was.
 */
#include "resample/time_map.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace resample {
namespace {

using Kind = StretchError::Kind;
using Markers = std::vector<WarpMarker>;

// An invalid list is reported as a failure without stopping the test, which then goes on with an
// empty map.
TimeMap map_of(Markers markers) {
    auto map = time_map_from_markers(std::move(markers));
    EXPECT_TRUE(map.has_value());
    return map.value_or(TimeMap{});
}

TEST(StretchError, EveryCaseHasItsText) {
    const std::pair<StretchError, std::string> cases[] = {
        {StretchError::of(Kind::InvalidMap),
         "a time map must start at (0, 0) and increase in at least one coordinate per segment"},
        {StretchError::of(Kind::InvalidMarker), "warp marker index or position is outside the editable map"},
        {StretchError::of(Kind::SampleRate), "WSOLA requires a sample rate between 8000 and 192000 Hz"},
        {StretchError::of(Kind::SourceFormat),
         "time map source length, prepared sample rate and finite mono/stereo PCM must agree"},
        {StretchError::of(Kind::RenderRange), "requested render range lies outside the time map"},
        {StretchError::unsupported_ratio(0, 100),
         "time stretch on source frames 0..100 exceeds the supported 1/4 to 4 times duration"},
        {StretchError::of(Kind::Capacity), "stretch result exceeds memory or integer position limits"},
        {StretchError::of(Kind::Cancelled), "time stretch cancelled"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(message(error), text);
    // The ratio error carries the source range of its segment, so its debug name shows both ends,
    // while Capacity prints as a bare name.
    EXPECT_EQ(debug_name(StretchError::unsupported_ratio(7, 9)), "UnsupportedRatio { start: 7, end: 9 }");
    EXPECT_EQ(debug_name(StretchError::of(Kind::Capacity)), "Capacity");
}

TEST(TimeMap, ConstructionRules) {
    struct Case {
        std::string name;
        Markers markers;
        bool valid;
    };
    // Neither coordinate may go back, and a segment must advance in at least one. The pair {100,
    // 100} given twice advances in neither and is refused, while {100, 100} to {100, 200} is a
    // valid gap. The origin alone is valid, but an empty list is not.
    const Case cases[] = {
        {"single origin", {{0, 0}}, true},
        {"stretched", {{0, 0}, {100, 200}}, true},
        {"render-only segment", {{0, 0}, {100, 100}, {100, 200}}, true},
        {"source-only segment", {{0, 0}, {100, 100}, {200, 100}}, true},
        {"repeated marker", {{0, 0}, {100, 100}, {100, 100}}, false},
        {"does not start at origin", {{1, 0}, {100, 100}}, false},
        {"empty", {}, false},
        {"source goes back", {{0, 0}, {50, 40}, {40, 60}}, false},
        {"render goes back", {{0, 0}, {50, 40}, {60, 30}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = time_map_from_markers(c.markers);
        ASSERT_EQ(map.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(map->markers(), c.markers);
        } else {
            EXPECT_EQ(map.error(), StretchError::of(Kind::InvalidMap));
        }
    }
}

TEST(TimeMap, IdentityAndExtent) {
    EXPECT_EQ(identity_time_map(0).markers(), (Markers{{0, 0}}));
    const TimeMap identity = identity_time_map(48000);
    EXPECT_EQ(identity.markers(), (Markers{{0, 0}, {48000, 48000}}));
    EXPECT_TRUE(time_map_is_identity(identity));
    // A map without markers counts as identity; in the next check one segment that turns 100
    // source frames into 150 is enough to lose it.
    EXPECT_TRUE(time_map_is_identity(TimeMap{}));
    EXPECT_FALSE(time_map_is_identity(map_of({{0, 0}, {100, 100}, {200, 250}})));

    // The last segment is a cut: the source runs on to 300 while the render stays at 150, so a
    // mix-up of the two coordinates would show.
    const TimeMap map = map_of({{0, 0}, {100, 150}, {300, 150}});
    EXPECT_EQ(time_map_source_end(map), 300u);
    EXPECT_EQ(time_map_render_end(map), 150u);
    EXPECT_EQ(time_map_render_range(map), (FrameRange{0, 150}));
    EXPECT_EQ(time_map_render_range(TimeMap{}), (FrameRange{0, 0}));
}

TEST(TimeMap, StretchRatioLimits) {
    struct Case {
        std::string name;
        Markers markers;
        std::optional<StretchError> error;
    };
    // The limits are inclusive and must not suffer from rounding: 101 source frames may not shrink
    // to 25, since 4 * 25 is 100, though integer division of 101 by 4 gives 25. The error names
    // the segment in source frames. In the last case 10 to 20 grows from 10 to 90 frames and is
    // reported, although 20 to 30 shrinks to 1 frame and breaks the limit too.
    const Case cases[] = {
        {"exactly four times shorter", {{0, 0}, {100, 25}}, std::nullopt},
        {"more than four times shorter", {{0, 0}, {100, 24}}, StretchError::unsupported_ratio(0, 100)},
        {"quarter rounds up", {{0, 0}, {101, 25}}, StretchError::unsupported_ratio(0, 101)},
        {"exactly four times longer", {{0, 0}, {25, 100}}, std::nullopt},
        {"more than four times longer", {{0, 0}, {24, 100}}, StretchError::unsupported_ratio(0, 24)},
        {"render-only is exempt", {{0, 0}, {0, 1000}}, std::nullopt},
        {"source-only is exempt", {{0, 0}, {1000, 0}}, std::nullopt},
        {"first offending segment wins", {{0, 0}, {10, 10}, {20, 100}, {30, 101}},
         StretchError::unsupported_ratio(10, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = check_stretch_ratio_limits(map_of(c.markers));
        // Ends the test on a mismatch, so that error() below is read from a failed result.
        ASSERT_EQ(result.has_value(), !c.error.has_value());
        if (c.error) {
            EXPECT_EQ(result.error(), *c.error);
        }
    }
}

TEST(TimeMap, MapSourceToRender) {
    const TimeMap stretched = map_of({{0, 0}, {100, 200}});
    const TimeMap with_cut = map_of({{0, 0}, {100, 100}, {200, 100}, {300, 400}});
    struct Case {
        std::string name;
        const TimeMap* map;
        std::uint64_t source;
        MappedFrame expected;
    };
    // The cases hold pointers, so the maps have to outlive the table.
    const TimeMap empty;
    // The flag tells whether the source frame has a place in the render. Source 250 is halfway
    // through the segment after the cut and lands on 100 + 300 / 2 = 250. Inside the cut the flag
    // is false and the frame is the cut's render position, 100; past the map it is the render end,
    // 200. The last marker itself still counts as mapped.
    const Case cases[] = {
        {"inside a stretch", &stretched, 50, {true, 100}},
        {"on the last marker", &stretched, 100, {true, 200}},
        {"past the last marker", &stretched, 150, {false, 200}},
        {"rounds down", &stretched, 1, {true, 2}},
        {"inside a cut", &with_cut, 150, {false, 100}},
        {"after a cut", &with_cut, 250, {true, 250}},
        {"empty map", &empty, 0, {false, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(map_source_to_render(*c.map, c.source), c.expected);
    }
}

TEST(TimeMap, MapSourceSpanToRender) {
    struct Case {
        std::string name;
        Markers markers;
        FrameRange span;
        std::vector<FrameRange> expected;
    };
    // In the first case source 50 to 100 gives render 100 to 200, and 100 to 150, at half length,
    // gives 200 to 225; the two touch and become one range. Around a plain cut the pieces 50 to
    // 100 and 100 to 150 touch as well. With a gap after the cut, render 100 to 200 has no source,
    // so two ranges remain.
    const Case cases[] = {
        {"spans of two segments merge", {{0, 0}, {100, 200}, {200, 250}}, {50, 150}, {{100, 225}}},
        {"a cut inside contributes nothing",
         {{0, 0}, {100, 100}, {150, 100}, {200, 150}},
         {50, 200},
         {{50, 150}}},
        {"a cut between two gaps keeps them apart",
         {{0, 0}, {100, 100}, {150, 100}, {150, 200}, {200, 250}},
         {50, 200},
         {{50, 100}, {200, 250}}},
        {"empty source range", {{0, 0}, {100, 200}}, {40, 40}, {}},
        {"past the map", {{0, 0}, {100, 200}}, {150, 300}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(map_source_span_to_render(map_of(c.markers), c.span), c.expected);
    }
}

// The four edit functions return different things, so each is wrapped into one signature that a
// single table can run.
TEST(TimeMap, Edits) {
    using Edit = std::function<std::expected<void, StretchError>(TimeMap&)>;
    auto insert = [](std::uint64_t s, std::uint64_t r) -> Edit {
        return [=](TimeMap& m) -> std::expected<void, StretchError> {
            // The returned index is dropped here; a separate test below checks it.
            auto at = insert_warp_marker(m, s, r);
            if (!at) return std::unexpected(at.error());
            return {};
        };
    };
    auto move = [](std::size_t i, std::uint64_t s, std::uint64_t r) -> Edit {
        return [=](TimeMap& m) { return move_warp_marker(m, i, s, r); };
    };
    auto shift = [](std::size_t i, std::uint64_t r) -> Edit {
        return [=](TimeMap& m) { return shift_warp_markers(m, i, r); };
    };
    auto remove = [](std::size_t i) -> Edit {
        return [=](TimeMap& m) -> std::expected<void, StretchError> {
            auto removed = remove_warp_marker(m, i);
            if (!removed) return std::unexpected(removed.error());
            return {};
        };
    };
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const Markers base{{0, 0}, {100, 100}, {200, 300}};
    struct Case {
        std::string name;
        Markers start;
        Edit edit;
        std::optional<Markers> expected;  // nothing: InvalidMarker/Capacity and unchanged
        Kind error;
    };
    // Shifting a marker moves it and the later ones by the same amount: marker 1 from 100 to 150
    // takes the last from 300 to 350, and a move to 40 takes it to 240. With the end at kMax - 10,
    // a shift by 11 would wrap and is refused, while 10 ends exactly on kMax. The last marker can
    // be shifted, but not moved or removed.
    const Case cases[] = {
        {"insert inside", base, insert(150, 200), Markers{{0, 0}, {100, 100}, {150, 200}, {200, 300}}, {}},
        {"insert on an existing marker", base, insert(100, 100), std::nullopt, Kind::InvalidMarker},
        {"insert after the last marker", base, insert(300, 400), std::nullopt, Kind::InvalidMarker},
        {"insert not bounded in render", base, insert(150, 50), std::nullopt, Kind::InvalidMarker},
        {"move inner marker", base, move(1, 150, 120), Markers{{0, 0}, {150, 120}, {200, 300}}, {}},
        {"move the last marker", base, move(2, 250, 300), std::nullopt, Kind::InvalidMarker},
        {"move the first marker", base, move(0, 0, 0), std::nullopt, Kind::InvalidMarker},
        {"move past a neighbour", base, move(1, 250, 120), std::nullopt, Kind::InvalidMarker},
        {"shift forward ripples", base, shift(1, 150), Markers{{0, 0}, {100, 150}, {200, 350}}, {}},
        {"shift back ripples", base, shift(1, 40), Markers{{0, 0}, {100, 40}, {200, 240}}, {}},
        {"shift the last marker", base, shift(2, 150), Markers{{0, 0}, {100, 100}, {200, 150}}, {}},
        {"shift before the previous marker", base, shift(2, 99), std::nullopt, Kind::InvalidMarker},
        {"shift onto the previous marker", Markers{{0, 0}, {100, 100}, {100, 200}}, shift(2, 100), std::nullopt,
         Kind::InvalidMarker},
        {"shift past 64 bits", Markers{{0, 0}, {100, 100}, {200, kMax - 10}}, shift(1, 111), std::nullopt,
         Kind::Capacity},
        {"shift to exactly 64 bits", Markers{{0, 0}, {100, 100}, {200, kMax - 10}}, shift(1, 110),
         Markers{{0, 0}, {100, 110}, {200, kMax}}, {}},
        {"remove inner marker", base, remove(1), Markers{{0, 0}, {200, 300}}, {}},
        {"remove the last marker", base, remove(2), std::nullopt, Kind::InvalidMarker},
        {"remove the first marker", base, remove(0), std::nullopt, Kind::InvalidMarker},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimeMap map = map_of(c.start);
        auto result = c.edit(map);
        if (c.expected) {
            ASSERT_TRUE(result.has_value()) << message(result.error());
            EXPECT_EQ(map.markers(), *c.expected);
            // An edited map must still pass the construction rules, not just match the expected
            // list.
            EXPECT_TRUE(time_map_from_markers(map.markers()).has_value());
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), StretchError::of(c.error));
            // A refused edit leaves no partial change, even when the overflow arises at a later
            // marker than the one shifted.
            EXPECT_EQ(map.markers(), c.start);
        }
    }
}

TEST(TimeMap, InsertReturnsIndexAndRemoveReturnsMarker) {
    TimeMap map = map_of({{0, 0}, {100, 100}, {200, 300}});
    // The new marker takes index 1 and pushes {100, 100} to index 2, which is why the removal
    // below returns that one.
    EXPECT_EQ(insert_warp_marker(map, 50, 60), (std::expected<std::size_t, StretchError>(1)));
    EXPECT_EQ(remove_warp_marker(map, 2), (std::expected<WarpMarker, StretchError>(WarpMarker{100, 100})));
}

TEST(TimeMap, ChangedRange) {
    const Markers base{{0, 0}, {100, 100}, {200, 200}, {300, 300}};
    struct Case {
        std::string name;
        Markers old_markers, new_markers;
        std::optional<FrameRange> expected;
    };
    // The range is in render frames and reaches from the last common marker before the edit to the
    // first one after it. When the maps differ up to their ends, the larger end counts: 350
    // against 300 for the ripple, 300 against 250 for the shortened tail. An appended cut gives an
    // empty range at 100, which is not the same as no change at all.
    const Case cases[] = {
        {"same map", base, base, std::nullopt},
        {"moved inner marker spans its neighbours", base, {{0, 0}, {100, 100}, {220, 250}, {300, 300}},
         FrameRange{100, 300}},
        {"inserted marker", base, {{0, 0}, {50, 80}, {100, 100}, {200, 200}, {300, 300}}, FrameRange{0, 100}},
        {"ripple to the end uses the larger render end", base, {{0, 0}, {100, 100}, {200, 250}, {300, 350}},
         FrameRange{100, 350}},
        {"shortened tail", base, {{0, 0}, {100, 100}, {200, 200}, {300, 250}}, FrameRange{200, 300}},
        {"appended cut changes nothing audible", {{0, 0}, {100, 100}}, {{0, 0}, {100, 100}, {200, 100}},
         FrameRange{100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(time_map_changed_range(map_of(c.old_markers), map_of(c.new_markers)), c.expected);
    }
}

}  // namespace
}  // namespace resample
