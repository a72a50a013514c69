/*
 * Tests how an alignment becomes a time map that stretches a recording towards the timing of its
 * reference. The helpers matched and warp_alignment build small saved alignments by hand,
 * alignment_time_map turns a range of them into markers, and the tables compare the markers, the
 * identity map or the error text. Markers pair a source frame with a render frame, both counted
 * from the start of the range. The last test runs the whole path, from align_reference through
 * whole_alignment_time_map to the mapped onsets.
 */
#include "pitch/alignment/timing_warp.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "alignment/reference_alignment_fixtures.hpp"

namespace pitch {
namespace {

using resample::WarpMarker;
using testing::melody;
using testing::observe;

// Keeps the record consistent with its status: a manual pair has no confidence, another one gets
// 0.9, and the octave shift follows from the two pitches.
ReferenceMatch matched(MelodyObservation recording, MelodyObservation reference,
                       MatchStatus status = MatchStatus::Matched) {
    return {recording, reference, status, status == MatchStatus::Manual ? std::nullopt : std::optional(0.9f),
            octave_shift_between(recording.pitch, reference.pitch)};
}

// The mode has to be set, since a default config yields the identity map. The reference is far
// longer than the recording, so tests can place reference notes freely.
SavedAlignment warp_alignment(std::vector<ReferenceMatch> matches, float strength = 1.0f,
                              std::uint32_t reference_rate = 48000) {
    SavedAlignment s;
    s.source_rate = 48000;
    s.source_frames = 10000;
    s.reference_rate = reference_rate;
    s.reference_frames = 1000000;
    s.config.mode = ReferenceMode::PitchAndDuration;
    s.config.timing_strength = strength;
    s.matches = std::move(matches);
    return s;
}

TEST(TimingWarp, Markers) {
    // The reference note lasts 2000 frames against 1000 in the recording. Its onset at 5000 has no
    // effect on the result: the first matched note stays where it was recorded and only its length
    // changes.
    const auto one = [](MatchStatus status) {
        return std::vector{matched(observe(1, 1000, 2000, 440), observe(11, 5000, 7000, 440), status)};
    };
    const auto two = std::vector{matched(observe(1, 1000, 2000, 440), observe(11, 5000, 6000, 440)),
                                 matched(observe(2, 2500, 3000, 440), observe(12, 7500, 8000, 440))};
    // The middle record has a reference but is LowConfidence, so it is passed over and adds no
    // markers of its own.
    const auto passed_over = std::vector{matched(observe(1, 1000, 2000, 440), observe(11, 5000, 6000, 440)),
                                         ReferenceMatch{observe(3, 2100, 2200, 440), observe(13, 6100, 6200, 440),
                                                        MatchStatus::LowConfidence, 0.1f, std::int16_t{0}},
                                         matched(observe(2, 2500, 3000, 440), observe(12, 7500, 8500, 440))};
    // At strength 1 the note 1000 to 2000 grows to the reference's 2000 frames and ends at 3000;
    // the 8000 frames after it keep their length, so 10000 lands on 11000. Strength 0.5 goes
    // halfway, to a length of 1500 and an end at 2500. For the range 500 to 3000 the same note is
    // counted from 500: it runs from 500 to 1500 and is rendered up to 2500. One frame at 200000
    // Hz is only 0.24 frames at 48000 Hz and would round to 0, so the length is held at 1.
    const struct Case {
        const char* name;
        SavedAlignment alignment;
        std::uint64_t a, b;
        std::vector<WarpMarker> expected;
    } cases[] = {
        {"strength 1",
         warp_alignment(one(MatchStatus::Matched)),
         0,
         10000,
         {{0, 0}, {1000, 1000}, {2000, 3000}, {10000, 11000}}},
        {"manual",
         warp_alignment(one(MatchStatus::Manual)),
         0,
         10000,
         {{0, 0}, {1000, 1000}, {2000, 3000}, {10000, 11000}}},
        {"strength 0.5",
         warp_alignment(one(MatchStatus::Matched), 0.5f),
         0,
         10000,
         {{0, 0}, {1000, 1000}, {2000, 2500}, {10000, 10500}}},
        {"range from 500",
         warp_alignment(one(MatchStatus::Matched)),
         500,
         3000,
         {{0, 0}, {500, 500}, {1500, 2500}, {2500, 3500}}},
        // Recording gap 500, reference gap 1500: the second note starts 1500 after the first's end.
        {"consecutive gap",
         warp_alignment(two),
         0,
         10000,
         {{0, 0}, {1000, 1000}, {2000, 2000}, {2500, 3500}, {3000, 4000}, {10000, 11000}}},
        // A passed-over match between them: the second note keeps its recording gap.
        {"passed over keeps the gap",
         warp_alignment(passed_over),
         0,
         10000,
         {{0, 0}, {1000, 1000}, {2000, 2000}, {2500, 2500}, {3000, 3500}, {10000, 10500}}},
        // 44100 reference frames count as 48000 recording frames.
        {"rates",
         warp_alignment({matched(observe(1, 1000, 2000, 440), observe(11, 0, 44100, 440))}, 1.0f, 44100),
         0,
         10000,
         {{0, 0}, {1000, 1000}, {2000, 49000}, {10000, 57000}}},
        {"zero-length reference counts as one frame",
         warp_alignment({matched(observe(1, 1000, 2000, 440), observe(11, 0, 1, 440))}, 1.0f, 200000),
         0,
         10000,
         {{0, 0}, {1000, 1000}, {2000, 1001}, {10000, 9001}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto map = alignment_time_map(c.alignment, c.a, c.b);
        ASSERT_TRUE(map) << map.error().message();
        EXPECT_EQ(map->markers(), c.expected);
    }
}

// Cases with nothing to stretch must equal identity_time_map for the length of the range, not
// merely behave like it. A range that starts at 2000 touches the end of the note without cutting
// it, because span ends are exclusive.
TEST(TimingWarp, IdentityCases) {
    const auto base = [] {
        return warp_alignment({matched(observe(1, 1000, 2000, 440), observe(11, 5000, 7000, 440))});
    };
    const struct Case {
        const char* name;
        std::function<void(SavedAlignment&)> change;
        std::uint64_t a, b;
    } cases[] = {
        {"pitch only", [](SavedAlignment& s) { s.config.mode = ReferenceMode::PitchOnly; }, 0, 10000},
        {"default config", [](SavedAlignment& s) { s.config = AlignmentConfig{}; }, 0, 10000},
        {"strength 0", [](SavedAlignment& s) { s.config.timing_strength = 0.0f; }, 0, 10000},
        {"empty range", [](SavedAlignment&) {}, 5000, 5000},
        {"low confidence",
         [](SavedAlignment& s) {
             s.matches[0].status = MatchStatus::LowConfidence;
             // Lowered along with the status, since 0.9 would not fit a LowConfidence record.
             s.matches[0].confidence = 0.1f;
         },
         0, 10000},
        {"unmatched",
         [](SavedAlignment& s) {
             s.matches[0] = {s.matches[0].recording, std::nullopt, MatchStatus::Unmatched, std::nullopt, std::nullopt};
         },
         0, 10000},
        {"equal timing",
         [](SavedAlignment& s) {
             // The reference now has the same length as the recorded note, so even full strength
             // leaves it unchanged.
             s.matches[0].reference->span = {1000, 2000};
         },
         0, 10000},
        {"range after the notes", [](SavedAlignment&) {}, 2000, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedAlignment s = base();
        c.change(s);
        const auto map = alignment_time_map(s, c.a, c.b);
        ASSERT_TRUE(map) << map.error().message();
        EXPECT_EQ(*map, resample::identity_time_map(c.b - c.a));
    }
    // An empty range has a single marker, as its start and end coincide.
    EXPECT_EQ(alignment_time_map(base(), 5000, 5000)->markers(), (std::vector<WarpMarker>{{0, 0}}));
}

// The range must lie inside the recording, run forwards and not start or end within a note. 10001
// is one frame past the 10000 that warp_alignment sets.
TEST(TimingWarp, Errors) {
    const auto base = [] {
        return warp_alignment({matched(observe(1, 1000, 2000, 440), observe(11, 5000, 7000, 440))});
    };
    const struct Case {
        const char* name;
        std::function<void(SavedAlignment&)> change;
        std::uint64_t a, b;
        const char* text;
    } cases[] = {
        {"beyond the recording", [](SavedAlignment&) {}, 0, 10001,
         "invalid reference alignment: timing range exceeds the recording"},
        {"reversed range", [](SavedAlignment&) {}, 3000, 2000, "invalid reference alignment: timing range is reversed"},
        {"start cuts a note", [](SavedAlignment&) {}, 1500, 10000,
         "invalid reference alignment: timing range cuts through a matched note"},
        {"end cuts a note", [](SavedAlignment&) {}, 0, 1500,
         "invalid reference alignment: timing range cuts through a matched note"},
        {"cut through an unmatched record",
         [](SavedAlignment& s) {
             // The cut check looks at the recorded span whatever the status, so an unmatched note
             // is protected too and gives the same text.
             s.matches[0] = {s.matches[0].recording, std::nullopt, MatchStatus::Unmatched, std::nullopt, std::nullopt};
         },
         1500, 10000, "invalid reference alignment: timing range cuts through a matched note"},
        {"reference rate 0", [](SavedAlignment& s) { s.reference_rate = 0; }, 0, 10000,
         "invalid reference alignment: reference sample rate must be nonzero"},
        {"converted position beyond 64 bits",
         [](SavedAlignment& s) {
             // Converting the end of the reference span gives 2^40 * 4000000000 / 1, about 4.4e21,
             // while 64 bits end near 1.8e19. The expected result is the position limit error and
             // not a wrapped value.
             s.source_rate = 4000000000u;
             s.reference_rate = 1;
             s.matches[0].reference->span = {0, std::uint64_t{1} << 40};
         },
         0, 10000, "stretch result exceeds memory or integer position limits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedAlignment s = base();
        c.change(s);
        const auto map = alignment_time_map(s, c.a, c.b);
        ASSERT_FALSE(map);
        EXPECT_EQ(map.error().message(), c.text);
    }
}

// The map limits the strength itself. Without that, a strength of 3 would stretch the note by
// three times the difference, from 1000 to 4000 frames instead of 2000.
TEST(TimingWarp, StrengthAboveOneActsAsOne) {
    SavedAlignment s = warp_alignment({matched(observe(1, 1000, 2000, 440), observe(11, 5000, 7000, 440))}, 1.0f);
    const auto full = alignment_time_map(s, 0, 10000);
    s.config.timing_strength = 3.0f;
    EXPECT_EQ(alignment_time_map(s, 0, 10000), full);
}

TEST(TimingWarp, WarpedOnsetsFollowTheReference) {
    // The take lags a 44100 Hz reference by a varying amount; at strength 1
    // the matched onsets, measured from the first one, land on the reference's.
    const std::vector<double> tune{0, 2, 4, 6, 8, 10, 7, 5};
    // The lag falls by at most 1300 frames from one note to the next (2800 to 1500). With the
    // extra 300 on each end that is 1600, less than the 2400 frames between notes at 48000 Hz, so
    // the recorded spans stay ordered and disjoint.
    const std::vector<std::uint64_t> lags{2000, 2800, 1500, 2900, 2100, 1200, 2500, 1600};
    const auto reference = melody(101, tune, 4410, 11025, 2205);
    std::vector<MelodyObservation> recording;
    for (std::size_t k = 0; k < tune.size(); ++k) {
        const MelodyObservation& f = reference[k];
        // The take's own frames at 48000 Hz, each note also a little longer.
        const std::uint64_t start = f.span.start * 48000 / 44100 + lags[k];
        const std::uint64_t end = f.span.end * 48000 / 44100 + lags[k] + 300;
        recording.push_back(observe(k + 1, start, end, f.pitch));
    }

    AlignmentInput input;
    input.recording = recording;
    input.source_rate = 48000;
    input.source_frames = recording.back().span.end + 48000;
    input.reference = reference;
    input.reference_rate = 44100;
    input.reference_frames = reference.back().span.end + 44100;
    // Only the mode is changed; the onset check below relies on the default timing strength moving
    // notes the full way.
    input.config.mode = ReferenceMode::PitchAndDuration;
    const auto aligned = align_reference(input, concurrency::new_cancel_token());
    ASSERT_TRUE(aligned) << aligned.error().message();
    // A passed-over note would let the next one keep its recording gap, and the onsets would no
    // longer follow the reference. The test stops here in that case.
    for (const ReferenceMatch& m : aligned->matches) ASSERT_EQ(m.status, MatchStatus::Matched);

    const auto map = whole_alignment_time_map(*aligned);
    ASSERT_TRUE(map) << map.error().message();
    const auto onset = [&](std::size_t k) { return resample::map_source_to_render(*map, recording[k].span.start); };
    const auto first = onset(0);
    ASSERT_TRUE(first.inside);
    EXPECT_EQ(first.render, recording[0].span.start);  // the first matched note is not moved
    // Before warping, the second onset lies 15200 frames after the first (22000 - 6800). The
    // reference distance is 13230 frames at 44100 Hz, or 14400 at 48000 Hz, and that is what the
    // map has to produce. Distances are measured from the first onset because that one keeps its
    // own lag.
    for (std::size_t k = 1; k < tune.size(); ++k) {
        SCOPED_TRACE(k);
        const auto at = onset(k);
        ASSERT_TRUE(at.inside);
        const double warped = static_cast<double>(at.render - first.render);
        const double target =
            static_cast<double>(reference[k].span.start - reference[0].span.start) * 48000.0 / 44100.0;
        EXPECT_LE(std::abs(warped - target), 1.0);  // each converted position rounds to a whole frame
    }
}

}  // namespace
}  // namespace pitch
