/*
 * Pins the frame arithmetic that decides what gets rendered: how a selection and an output rate
 * become output and context ranges, and how differences between pitch curves become intervals to
 * render. The curves start flat and copies have some points moved, so the expected intervals
 * follow from the 100-frame spacing of the points. Ranges are half-open. Error messages are
 * compared as full text, so rewording one breaks these tests.
 */
#include "pitch/synthesis/synthesis_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/track_fixtures.hpp"

namespace pitch {
namespace {

const std::string kInvalid = "invalid synthesis input: ";

PitchCurve steady(std::uint64_t frames, float hz, std::uint64_t step = 100) {
    PitchCurve curve{48000, frames, {}};
    // The last point lies before the end of the curve: 10000 frames at step 100 give points 0 to
    // 9900.
    for (std::uint64_t p = 0; p < frames; p += step) curve.points.push_back({p, hz});
    return curve;
}

// `curve` with the points in [start, end) moved by `cents`.
PitchCurve shifted(PitchCurve curve, std::uint64_t start, std::uint64_t end, double cents) {
    for (PitchPoint& p : curve.points) {
        // Unvoiced points are skipped, so a shift cannot make a frame voiced.
        if (p.position >= start && p.position < end && p.pitch) *p.pitch = testing::cents_above(*p.pitch, cents);
    }
    return curve;
}

TEST(SynthesisError, Texts) {
    EXPECT_EQ(SynthesisError::from(pcm::PcmError::OutOfRange).message(), "range is outside the PCM buffer");
    EXPECT_EQ(SynthesisError::invalid_input("x").message(), "invalid synthesis input: x");
    EXPECT_EQ(SynthesisError::of(SynthesisError::Kind::Cancelled).message(), "synthesis cancelled");
    EXPECT_EQ(SynthesisError::of(SynthesisError::Kind::Capacity).message(), "synthesis result is too large to allocate");
    EXPECT_EQ(SynthesisError::of(SynthesisError::Kind::NonFinite).message(), "synthesis produced nonfinite PCM");
}

TEST(RenderGeometry, Resolve) {
    // An output rate of 0 stands for the source's own rate. Without conversion the context is
    // exactly the selection.
    const auto whole = resolve_render_geometry(48000, 1000, std::nullopt, 0).value();
    EXPECT_EQ(whole.output_rate, 48000u);
    EXPECT_EQ(whole.context_start, 0u);
    EXPECT_EQ(whole.context_end, 1000u);
    EXPECT_EQ(whole.output_end, 1000u);

    // The end is exclusive, so 1000 is still inside a source of 1000 frames and 1001 is not.
    EXPECT_TRUE(resolve_render_geometry(48000, 1000, FrameRange{10, 1000}, 0));
    EXPECT_EQ(resolve_render_geometry(48000, 1000, FrameRange{10, 1001}, 0).error().message(),
              kInvalid + "render selection is outside the source");
    for (std::uint32_t bad : {7999u, 192001u}) {
        EXPECT_EQ(resolve_render_geometry(48000, 1000, std::nullopt, bad).error().message(),
                  kInvalid + "output sample rate must be 8000 to 192000 Hz");
    }
    // A reversed range that lies inside the source is reported as Capacity, not as invalid input.
    EXPECT_EQ(resolve_render_geometry(48000, 1000, FrameRange{20, 10}, 0).error().kind, SynthesisError::Kind::Capacity);

    // 1 * 48000 / 44100 is 1.09, which must not be rounded up to 2.
    EXPECT_EQ(output_frame_of(1, 44100, 48000).value(), 1u);
    const auto converted = resolve_render_geometry(44100, 44100, FrameRange{1000, 2000}, 48000).value();
    // Maps the first and last output frames back to source frames, rounding down. An output start
    // of 1088 gives 999, so the context starts at 984. Each output frame needs 15 source frames
    // before its own and 16 after; the exclusive end makes that hi + 17.
    const std::uint64_t lo = converted.output_start * 44100 / 48000;
    const std::uint64_t hi = (converted.output_end - 1) * 44100 / 48000;
    EXPECT_EQ(converted.context_start, lo - 15);
    EXPECT_EQ(converted.context_end, hi + 17);
    // The same reach at the edges of the source would start below 0 and end past 2000, so it is
    // cut to the frames that exist.
    const auto clipped = resolve_render_geometry(44100, 2000, FrameRange{0, 2000}, 48000).value();
    EXPECT_EQ(clipped.context_start, 0u);
    EXPECT_EQ(clipped.context_end, 2000u);
}

TEST(EditedPitchRegions, Threshold) {
    const PitchCurve reference = steady(10000, 220.0f);
    EXPECT_TRUE(edited_pitch_regions(reference, reference).empty());
    EXPECT_TRUE(edited_pitch_regions(reference, shifted(reference, 2000, 3000, 0.004)).empty());
    // The limit for counting as an edit lies between 0.004 and 0.01 cents. The moved points are
    // 2000 to 2900, so the edit spans from the unmoved point at 1900 to the one at 3000.
    const auto regions = edited_pitch_regions(reference, shifted(reference, 2000, 3000, 0.01));
    ASSERT_EQ(regions.size(), 1u);
    // The segments on either side interpolate towards the moved points.
    EXPECT_EQ(regions[0], (FrameRange{1900, 3000}));
}

TEST(MergePitchChanges, Cases) {
    const PitchCurve clock = steady(10000, 220.0f);
    const PitchCurve a = shifted(clock, 2000, 3000, 50.0);
    const PitchCurve b = shifted(clock, 5000, 6000, 50.0);
    EXPECT_TRUE(merge_pitch_changes(clock, a, a).value().empty());  // identical targets, though both edited
    const auto both = merge_pitch_changes(clock, a, b).value();
    EXPECT_EQ(both, (PitchChangeIntervals{{1900, 3000}, {4900, 6000}}));
    const PitchCurve touching = shifted(clock, 3000, 4000, 50.0);
    // The second edit alone would start at 2900, inside the first one's last segment, so the two
    // come out as one interval.
    EXPECT_EQ(merge_pitch_changes(clock, a, touching).value(), (PitchChangeIntervals{{1900, 4000}}));
    // Same edited range, different amounts: the range is rendered again.
    EXPECT_EQ(merge_pitch_changes(clock, a, shifted(clock, 2000, 3000, 60.0)).value(),
              (PitchChangeIntervals{{1900, 3000}}));
    // The window cuts the intervals found above: 1900 becomes 2500 and 6000 becomes 5500, while
    // the inner ends stay.
    const FrameRange window[] = {{2500, 5500}};
    EXPECT_EQ(merge_pitch_changes_with_regions(clock, a, b, window).value(),
              (PitchChangeIntervals{{2500, 3000}, {4900, 5500}}));
    PitchCurve other = a;
    other.rate = 44100;
    EXPECT_EQ(merge_pitch_changes(clock, other, b).error().message(), kInvalid + "mismatched pitch change clocks");
}

// Epochs are carried up to 25 ms past a voiced run's unvoiced edge, and at
// most half-way to the next run; the render there follows the run's change.
TEST(MergePitchChanges, ReachTheEpochCarryBesideUnvoicedFrames) {
    PitchCurve clock = steady(48000, 220.0f);
    for (PitchPoint& p : clock.points) {
        // Leaves voiced runs at 10000 to 20000 and from 22000 on, a gap of 2000 frames between
        // them.
        if (p.position < 10000 || (p.position >= 20000 && p.position < 22000)) p.pitch.reset();
    }
    const PitchCurve first = shifted(clock, 10000, 20000, 50.0);
    // Before the run nothing is voiced, so the full 25 ms apply, 1200 frames at 48000 Hz. After
    // it, half the gap is 1000 frames, less than 1200, so the interval stops at 21000.
    EXPECT_EQ(merge_pitch_changes(clock, clock, first).value(), (PitchChangeIntervals{{10000 - 1200, 21000}}));
    // Inside a voiced run nothing is widened.
    EXPECT_EQ(merge_pitch_changes(clock, clock, shifted(clock, 30000, 31000, 50.0)).value(),
              (PitchChangeIntervals{{29900, 31000}}));
    // A window over the whole curve must cut nothing, including the widened parts.
    const FrameRange window[] = {{0, 48000}};
    EXPECT_EQ(merge_pitch_changes_with_regions(clock, clock, first, window).value(),
              (PitchChangeIntervals{{10000 - 1200, 21000}}));
}

TEST(ValidatePitchFrames, Cases) {
    const PitchTrack good = testing::make_track(10, 48000, [](std::size_t) { return std::optional(220.0f); });
    EXPECT_TRUE(validate_pitch_frames(good));
    // Each copy breaks one field of a valid track, so the message can be traced to that field. A
    // zero hop is a geometry error; a confidence above 1 and a raw pitch of 0 share the per-frame
    // message.
    PitchTrack no_hop = good;
    no_hop.analysis_hop = 0;
    EXPECT_EQ(validate_pitch_frames(no_hop).error().message(),
              "invalid pitch analysis input: invalid pitch track geometry");
    PitchTrack confident = good;
    confident.frames[2].confidence = 1.5f;
    PitchTrack zero_pitch = good;
    zero_pitch.frames[3].raw_pitch_hz = 0.0;
    for (const PitchTrack* bad : {&confident, &zero_pitch}) {
        EXPECT_EQ(validate_pitch_frames(*bad).error().message(),
                  "invalid pitch analysis input: invalid pitch frame, level or sample position");
    }
}

}  // namespace
}  // namespace pitch
