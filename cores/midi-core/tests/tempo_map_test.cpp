/*
 * Checks how a tempo map is built from tempo and meter points and how it converts between MIDI
 * ticks and audio frames. Most tests are tables of cases: a helper builds the map from a division
 * and its points, and the results are compared with hand-computed values. Building and converting
 * report failures as error values, which have tables and texts of their own. Tempos are
 * microseconds per quarter note, with 500000 in force until the first tempo point.
 */
#include "midi/tempo_map.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace midi {
namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

TempoMap map_of(std::uint16_t tpq, std::vector<TempoPoint> tempos, std::vector<MeterPoint> meters = {}) {
    auto map = build_tempo_map(tpq, tempos, meters);
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns
    // a value. After a failed build the caller goes on with a default map, and the test is already
    // marked as failed.
    EXPECT_TRUE(map.has_value());
    return map.value_or(TempoMap{});
}

// A frame is tick * tempo / (division * 1000000) * rate, summed over the segments and rounded to
// nearest. One tick at division 480 and 44100 Hz is 0.5 / 480 * 44100 = 45.9375, so 46. Across the
// tempo change, 960 ticks take 0.5 s and the next 960 take 0.25 s: 0.75 * 48000 = 36000.
TEST(TempoMap, TicksToFrames) {
    const struct Case {
        const char* name;
        std::uint16_t tpq;
        std::vector<TempoPoint> tempos;
        std::uint64_t tick;
        std::uint32_t rate;
        std::uint64_t frame;
    } cases[] = {
        {"default tempo, one beat", 960, {}, 960, 48000, 24000},
        {"default tempo, one tick is 25 frames exactly", 960, {}, 1, 48000, 25},
        {"45.9375 frames round to 46", 480, {}, 1, 44100, 46},
        {"half a frame rounds up", 2, {{0, 1000000}}, 1, 1, 1},
        {"later point at tick 0 wins", 960, {{0, 400000}, {0, 600000}}, 960, 48000, 28800},
        {"before a tempo change", 960, {{0, 500000}, {960, 250000}}, 960, 48000, 24000},
        {"after a tempo change: 0.75 s", 960, {{0, 500000}, {960, 250000}}, 1920, 48000, 36000},
        {"exactly at the last segment's start", 960, {{480, 250000}}, 480, 48000, 12000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempoMap map = map_of(c.tpq, c.tempos);
        EXPECT_EQ(ticks_to_frames(map, c.tick, c.rate), c.frame);
    }
}

// Both ends are turned into whole ticks first and then subtracted. So frames 24 to 25 at 50 frames
// per tick give 1 - 0 = 1 tick, although the interval is only a fiftieth of one.
TEST(TempoMap, TicksBetweenFrames) {
    const struct Case {
        const char* name;
        std::uint16_t tpq;
        std::vector<TempoPoint> tempos;
        std::uint64_t start;
        std::uint64_t end;
        std::uint32_t rate;
        std::uint64_t ticks;
    } cases[] = {
        {"one second at 120 bpm", 480, {}, 0, 44100, 44100, 960},
        {"empty interval", 480, {}, 1000, 1000, 44100, 0},
        {"across a tempo change", 960, {{0, 500000}, {960, 250000}}, 0, 36000, 48000, 1920},
        {"inside the second segment", 960, {{0, 500000}, {960, 250000}}, 24000, 36000, 48000, 960},
        // One tick is 50 frames: frame 25 is half a tick and rounds up, frame 24 rounds down.
        {"half a tick rounds up", 1, {{0, 1000000}}, 0, 25, 50, 1},
        {"just under half a tick", 1, {{0, 1000000}}, 0, 24, 50, 0},
        {"each end rounds on its own", 1, {{0, 1000000}}, 24, 25, 50, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempoMap map = map_of(c.tpq, c.tempos);
        EXPECT_EQ(ticks_between_frames(map, c.start, c.end, c.rate), c.ticks);
        // This second function must agree with the first on every row; despite its name, the
        // result is in ticks.
        EXPECT_EQ(tempo_map_frames_between(map, c.start, c.end, c.rate), c.ticks);
    }
}

TEST(TempoMap, ConversionErrors) {
    const TempoMap slow = map_of(960, {{0, 0xFFFFFF}});
    const TempoMap fast = map_of(32767, {{0, 1}});
    EXPECT_EQ(ticks_to_frames(slow, 1, 0), std::unexpected(TempoMapError::ZeroSampleRate));
    // A tick lasts 16777215 / 960 microseconds here, about 3355 frames at 192000 Hz, so the
    // largest tick has no 64-bit frame.
    EXPECT_EQ(ticks_to_frames(slow, kMaxU64, 192000), std::unexpected(TempoMapError::OutOfRange));
    EXPECT_EQ(ticks_between_frames(slow, 0, 1, 0), std::unexpected(TempoMapError::ZeroSampleRate));
    EXPECT_EQ(ticks_between_frames(slow, 2, 1, 48000), std::unexpected(TempoMapError::UnorderedFrames));
    // At 1 microsecond per quarter, one second holds 32767 * 1000000 ticks. With one frame per
    // second, the largest frame lies far beyond 64-bit ticks.
    EXPECT_EQ(ticks_between_frames(fast, 0, kMaxU64, 1), std::unexpected(TempoMapError::OutOfRange));
    // The largest frame at the slowest tempo still converts.
    EXPECT_TRUE(ticks_between_frames(slow, 0, kMaxU64, 8000).has_value());
}

TEST(TempoMap, BuildErrors) {
    using E = TempoMapError;
    // The 16-bit division can hold values above 32767, whose top bit marks SMPTE time in MIDI
    // files, so the builder has to reject them. Tempos must fit 24 bits. Points may share a tick
    // but not go back, and a denominator must be a power of two.
    const struct Case {
        const char* name;
        std::uint16_t tpq;
        std::vector<TempoPoint> tempos;
        std::vector<MeterPoint> meters;
        std::optional<E> error;
    } cases[] = {
        {"division 0", 0, {}, {}, E::InvalidDivision},
        {"division 32768", 32768, {}, {}, E::InvalidDivision},
        {"division 65535", 65535, {}, {}, E::InvalidDivision},
        {"division 32767", 32767, {}, {}, std::nullopt},
        {"tempo 0", 480, {{0, 0}}, {}, E::InvalidTempoPoints},
        {"tempo 16777216", 480, {{0, 16777216}}, {}, E::InvalidTempoPoints},
        {"tempo 16777215", 480, {{0, 16777215}}, {}, std::nullopt},
        {"tempo ticks going back", 480, {{10, 500000}, {5, 500000}}, {}, E::InvalidTempoPoints},
        {"tempo ticks repeating", 480, {{10, 500000}, {10, 400000}}, {}, std::nullopt},
        {"meter ticks going back", 480, {}, {{10, 4, 4}, {5, 3, 4}}, E::InvalidMeterPoints},
        {"numerator 0", 480, {}, {{0, 0, 4}}, E::InvalidMeterPoints},
        {"denominator 0", 480, {}, {{0, 4, 0}}, E::InvalidMeterPoints},
        {"denominator 3", 480, {}, {{0, 4, 3}}, E::InvalidMeterPoints},
        {"denominator 128", 480, {}, {{0, 4, 128}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto map = build_tempo_map(c.tpq, c.tempos, c.meters);
        if (c.error) {
            // Equal only when the map is absent and its error is the expected one.
            EXPECT_EQ(map, std::unexpected(*c.error));
        } else {
            EXPECT_TRUE(map.has_value());
        }
    }
}

TEST(TempoMap, Segments) {
    // Five points make three segments, because the last point at a tick replaces the earlier ones
    // there.
    const TempoMap map = map_of(960, {{0, 400000}, {0, 600000}, {960, 250000}, {960, 300000}, {1920, 500000}});
    ASSERT_EQ(map.segments.size(), 3u);
    EXPECT_EQ(map.segments[0].tempo, 600000u);
    EXPECT_EQ(map.segments[1].tick, 960u);
    EXPECT_EQ(map.segments[1].tempo, 300000u);
    // `elapsed` sums ticks * tempo without dividing by the division, so nothing is rounded:
    // 576000000 at tick 960, and 288000000 more at tick 1920.
    EXPECT_TRUE(map.segments[1].elapsed == static_cast<unsigned __int128>(960) * 600000);
    EXPECT_TRUE(map.segments[2].elapsed == static_cast<unsigned __int128>(960) * 600000 + 960 * 300000);
}

TEST(TempoMap, BarNumbers) {
    struct Bar {
        std::uint64_t tick;
        std::uint8_t numerator;
        std::uint8_t denominator;
        std::uint64_t bar;
        // The beat is division * 4 / denominator ticks, times 32: 480 * 32 = 15360 for a quarter
        // and 240 * 32 = 7680 for an eighth. The unit keeps beats whole even at division 1 and
        // denominator 128, where the value is 1.
        std::uint32_t beat_length;  // 1/32 ticks
    };
    // A meter change always opens a new bar, so a bar cut short still counts. In 3/4, tick 2880 is
    // two full bars and starts bar 3, while 2881 has just entered bar 3 and starts bar 4. In the
    // row of three changes, the 7/8 bar would last 1680 ticks but is cut after 840.
    const struct Case {
        const char* name;
        std::vector<MeterPoint> meters;
        std::vector<Bar> expected;
    } cases[] = {
        {"no meter: 4/4", {}, {{0, 4, 4, 1, 15360}}},
        // The 3/4 bar lasts 1440 ticks; a change at 1000 is inside bar 1 and starts bar 2.
        {"change inside a bar", {{0, 3, 4}, {1000, 4, 4}}, {{0, 3, 4, 1, 15360}, {1000, 4, 4, 2, 15360}}},
        {"change on a bar line", {{0, 3, 4}, {2880, 4, 4}}, {{0, 3, 4, 1, 15360}, {2880, 4, 4, 3, 15360}}},
        {"change just after a bar line", {{0, 3, 4}, {2881, 4, 4}}, {{0, 3, 4, 1, 15360}, {2881, 4, 4, 4, 15360}}},
        {"6/8 bars of 1440 ticks", {{0, 6, 8}, {4320, 2, 2}}, {{0, 6, 8, 1, 7680}, {4320, 2, 2, 4, 30720}}},
        {"three changes", {{0, 3, 4}, {1440, 7, 8}, {2280, 4, 4}},
         {{0, 3, 4, 1, 15360}, {1440, 7, 8, 2, 7680}, {2280, 4, 4, 3, 15360}}},
        {"repeated signature adds nothing", {{0, 4, 4}, {1920, 4, 4}}, {{0, 4, 4, 1, 15360}}},
        {"last of a run counts", {{0, 2, 4}, {0, 3, 4}, {960, 5, 4}, {960, 4, 4}},
         {{0, 3, 4, 1, 15360}, {960, 4, 4, 2, 15360}}},
        {"run ending on the current signature", {{0, 3, 4}, {960, 5, 4}, {960, 3, 4}}, {{0, 3, 4, 1, 15360}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempoMap map = map_of(480, {}, c.meters);
        // ASSERT, because the loop below indexes map.meters by the expected count.
        ASSERT_EQ(map.meters.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(map.meters[i].tick, c.expected[i].tick);
            EXPECT_EQ(map.meters[i].numerator, c.expected[i].numerator);
            EXPECT_EQ(map.meters[i].denominator, c.expected[i].denominator);
            EXPECT_TRUE(map.meters[i].bar == c.expected[i].bar) << static_cast<std::uint64_t>(map.meters[i].bar);
            EXPECT_EQ(map.meters[i].beat_length, c.expected[i].beat_length);
        }
    }
}

TEST(TempoMap, Texts) {
    using E = TempoMapError;
    const struct {
        E error;
        const char* text;
    } cases[] = {
        {E::InvalidDivision, "MIDI ticks per quarter must be in 1..=32767"},
        {E::InvalidTempoPoints, "MIDI tempo points need ordered ticks and a representable tempo"},
        {E::InvalidMeterPoints, "MIDI meters need ordered ticks and a representable signature"},
        {E::ZeroSampleRate, "sample rate must be nonzero"},
        {E::UnorderedFrames, "MIDI frame intervals must be ordered"},
        {E::OutOfRange, "position is outside the supported range"},
    };
    for (const auto& c : cases) EXPECT_EQ(message(c.error), c.text);
}

}  // namespace
}  // namespace midi
