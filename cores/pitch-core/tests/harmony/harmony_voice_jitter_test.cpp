/*
 * Checks the seeded jitter from the bottom up: the hash and a single draw against known values,
 * the spread of many draws, then the time maps that move note onsets. notes_at and voice build the
 * two inputs of jitter_time_map, with the seed and the frame cap as the main variables. Seeds run
 * through fixed ranges, so each run tests the same maps.
 */
#include "pitch/harmony/harmony_voice_jitter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace pitch {
namespace {

const concurrency::CancelToken kToken = concurrency::new_cancel_token();

// Notes with the given onsets; each lasts until 10 frames before the next.
NoteSequence notes_at(std::vector<std::uint64_t> onsets, std::uint64_t frames) {
    NoteSequence seq{1000, frames, {}, 1};
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        Note note;
        note.id = NoteId{seq.next_id++};
        // Onsets 0, 400 and 900 in 2000 frames give [0, 390), [400, 890) and [900, 2000). The
        // subtraction is unsigned, so every onset after the first must be at least 10.
        const std::uint64_t end = i + 1 < onsets.size() ? onsets[i + 1] - 10 : frames;
        note.range = {onsets[i], end};
        note.center = 220.0f;
        note.confidence = 1.0f;
        seq.notes.push_back(note);
    }
    return seq;
}

VoiceSpec voice(std::uint64_t id, std::uint64_t seed, std::uint32_t jitter_frames) {
    VoiceSpec spec;
    spec.id = id;
    spec.mode.value = VoiceMode::DoubleTrack{};
    spec.settings.seed = seed;
    spec.settings.timing_jitter_frames = jitter_frames;
    return spec;
}

TEST(HarmonyJitter, ReferenceValues) {
    // The expected values are given to 16 and 14 significant digits.
    EXPECT_EQ(hash_to_unit_interval(0, 0, 0), 0.0);
    // Doubles near 0.367 are about 5.6e-17 apart, so this tolerance allows a difference of one
    // step and no more.
    EXPECT_NEAR(hash_to_unit_interval(1, 2, 3), 0.3670963561358642, 1e-16);
    EXPECT_NEAR(seeded_jitter(1, 2, 3, kPitchJitterTag), 0.40569395877571, 1e-14);
}

TEST(HarmonyJitter, TriangularOnMinusOneToOne) {
    constexpr int kDraws = 20000;
    double sum = 0.0;
    int inner = 0;
    for (int i = 0; i < kDraws; ++i) {
        const double x = seeded_jitter(7, 11, static_cast<std::uint64_t>(i), kTimingJitterTag);
        ASSERT_GE(x, -1.0);
        ASSERT_LT(x, 1.0);
        sum += x;
        // Each tail beyond 0.5 holds 0.5 * 0.5 / 2 = 1/8 of a triangular density, which leaves 3/4
        // inside. A uniform draw would give only 1/2, so the count tells the two shapes apart.
        if (std::abs(x) < 0.5) ++inner;
    }
    // A triangular density puts 3/4 of its mass within half the range; the
    // tolerances are about six standard errors of 20000 draws.
    EXPECT_NEAR(sum / kDraws, 0.0, 0.015);
    EXPECT_NEAR(static_cast<double>(inner) / kDraws, 0.75, 0.02);
}

TEST(HarmonyJitter, IdentityWithoutJitterOrSource) {
    const NoteSequence notes = notes_at({0, 400, 900}, 2000);
    // A cap of zero leaves no room to move, so the map is the identity even with a seed and
    // several onsets. The empty source below gives the same result despite a large cap.
    EXPECT_EQ(jitter_time_map(voice(1, 2, 0), notes, kToken).value(), resample::identity_time_map(2000));
    const NoteSequence empty{1000, 0, {}, 1};
    EXPECT_EQ(jitter_time_map(voice(1, 2, 500), empty, kToken).value(), resample::identity_time_map(0));
}

TEST(HarmonyJitter, OnsetsMoveWithinAQuarterOfTheirGapsAndTheCap) {
    const std::vector<std::uint64_t> onsets = {0, 400, 900, 1000, 1600};
    const NoteSequence notes = notes_at(onsets, 2000);
    struct Case {
        const char* name;
        std::uint32_t cap;
    };
    for (const Case c : {Case{"cap above every room", 100000}, Case{"small cap", 7}}) {
        SCOPED_TRACE(c.name);
        bool moved = false;
        for (std::uint64_t seed = 0; seed < 16; ++seed) {
            const resample::TimeMap map = jitter_time_map(voice(3, seed, c.cap), notes, kToken).value();
            const auto& m = map.markers();
            // (0, 0), one marker per onset after frame 0, (n, n).
            ASSERT_EQ(m.size(), onsets.size() + 1);
            EXPECT_EQ(m.front(), (resample::WarpMarker{0, 0}));
            EXPECT_EQ(m.back(), (resample::WarpMarker{2000, 2000}));
            for (std::size_t i = 1; i < onsets.size(); ++i) {
                const std::uint64_t c_frame = onsets[i];
                const std::uint64_t next = i + 1 < onsets.size() ? onsets[i + 1] : 2000;
                // Onset 900 has gaps of 500 and 100, so its room is 100 / 4 = 25 frames, or 7
                // under the small cap. Two neighbours each use at most a quarter of the gap
                // between them, so at least half of it remains and the markers keep their order.
                const std::uint64_t room = std::min<std::uint64_t>(std::min(next - c_frame, c_frame - onsets[i - 1]) / 4, c.cap);
                ASSERT_EQ(m[i].source, c_frame);
                // An onset may move earlier, so the difference is taken in signed numbers.
                const auto h = static_cast<std::int64_t>(m[i].render) - static_cast<std::int64_t>(c_frame);
                EXPECT_LE(static_cast<std::uint64_t>(std::llabs(h)), room);
                moved = moved || h != 0;
            }
            EXPECT_TRUE(resample::check_stretch_ratio_limits(map));
        }
        // The bounds above would also hold for a map that never moves anything; at least one of
        // the 16 seeds must shift an onset.
        EXPECT_TRUE(moved);
    }
}

TEST(HarmonyJitter, SameInputsSameMapAndTheSeedMatters) {
    const NoteSequence notes = notes_at({300, 900, 1500}, 2000);
    const auto a = jitter_time_map(voice(5, 9, 200), notes, kToken).value();
    EXPECT_EQ(a, jitter_time_map(voice(5, 9, 200), notes, kToken).value());
    // Only the seed differs from the first call, so the change in the map comes from it alone.
    EXPECT_NE(a, jitter_time_map(voice(5, 10, 200), notes, kToken).value());
}

TEST(HarmonyJitter, Failures) {
    const concurrency::CancelToken cancelled = concurrency::new_cancel_token();
    cancelled.cancel();
    EXPECT_EQ(jitter_time_map(voice(1, 1, 50), notes_at({100}, 1000), cancelled).error().message(),
              "harmony cancelled");

    // An onset past the source end cannot form a monotone map.
    const auto past = jitter_time_map(voice(1, 1, 50), notes_at({5000}, 3000), kToken);
    ASSERT_FALSE(past);
    // The resampler's error is carried inside the harmony error, and its message must come through
    // unchanged.
    ASSERT_TRUE(std::holds_alternative<HarmonyVoiceError::Stretch>(past.error().value));
    EXPECT_EQ(past.error().message(), resample::message(resample::StretchError::of(resample::StretchError::Kind::InvalidMap)));

    // Onsets out of order give an onset room beyond the frame itself; a
    // negative draw then leaves the clock.
    NoteSequence unordered = notes_at({1000, 1500}, 3000);
    // The second onset is now 10, behind the first at 1000. A quarter of the 2990 frames up to the
    // end is 747, far more than the 10 frames before the onset, so a negative draw can point below
    // frame 0.
    unordered.notes[1].range = {10, 20};
    bool outside = false;
    for (std::uint64_t seed = 0; seed < 64; ++seed) {
        const auto map = jitter_time_map(voice(1, seed, 1000), unordered, kToken);
        // Every seed must fail, but the message depends on the draw, so the clock error is only
        // required from at least one of the 64.
        ASSERT_FALSE(map);
        if (map.error().message() == "invalid harmony voice: timing offset outside the sample clock") outside = true;
    }
    EXPECT_TRUE(outside);
}

}  // namespace
}  // namespace pitch
