/*
 * Checks how a VoicePlan becomes audio and how two plans are compared to find what must be
 * rendered again. The stem tests share one prepared source from take(); voice_plan() edits a copy
 * of its curve and render() synthesises a selection from the two. A formant shift widens the
 * rendered region, guide spans silence what lies outside them, and the guide gate is also tested
 * directly on constant buffers. Expected formant regions come from the fx functions, so they
 * follow that block geometry.
 */
#include "pitch/harmony/harmony_stem.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "fx/formant_shift.hpp"
#include "support/synthesis_fixtures.hpp"

namespace pitch {
namespace {

using testing::curve_of;
using testing::harmonic_tone;

constexpr std::uint32_t kRate = 16000;
constexpr std::uint64_t kFrames = 16000;
// Stays uncancelled throughout; the cancellation test makes a token of its own.
const concurrency::CancelToken kToken = concurrency::new_cancel_token();

// A steady 200 Hz take, prepared once.
struct Take {
    std::shared_ptr<const pcm::AudioBuffer> pcm;
    std::shared_ptr<const PitchCurve> curve;
    PreparedSource prepared;
};

const Take& take() {
    // Built on the first call and shared afterwards, which is why voice_plan copies the curve
    // before editing it.
    static const Take t = [] {
        auto pcm = std::make_shared<const pcm::AudioBuffer>(harmonic_tone(kRate, kFrames, [](std::uint64_t) { return 200.0; }));
        auto curve = std::make_shared<const PitchCurve>(
            curve_of(kRate, kFrames, 160, [](std::uint64_t) { return std::optional(200.0f); }));
        auto prepared = prepare_synthesis_source_whole(pcm, curve, kToken).value();
        return Take{pcm, curve, std::move(prepared)};
    }();
    return t;
}

// Three semitones up over [4000, 12000).
VoicePlan voice_plan(float formant_semitones = 0.0f) {
    VoicePlan plan;
    plan.curve = *take().curve;
    for (PitchPoint& p : plan.curve.points) {
        // 200 * 2^(3/12) is about 237.8 Hz. Writing through *p.pitch needs a voiced point, which
        // holds because the take's curve is given a pitch at every position.
        if (p.position >= 4000 && p.position < 12000) *p.pitch = static_cast<float>(200.0 * std::exp2(3.0 / 12.0));
    }
    // With the identity map, render frame n is source frame n, so the tests can compare stem
    // samples with source positions directly.
    plan.time_map = resample::identity_time_map(kFrames);
    plan.formant_semitones = formant_semitones;
    plan.id = 1;
    return plan;
}

VoiceStem render(const VoicePlan& plan, FrameRange selection) {
    // value() needs a successful render, so selections that are meant to fail call
    // render_voice_stem directly.
    return render_voice_stem(plan, take().prepared, *td_psola_method(), selection, kToken).value();
}

bool same_bytes(const std::vector<float>& a, const std::vector<float>& b) {
    // Compares bits, not numbers: 0.0 and -0.0 differ here, and a NaN equals another with the same
    // bits. The sizes are compared first because memcmp reads that many bytes from both.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(HarmonyStem, SelectionMustEndInsideTheMappedSource) {
    const VoicePlan plan = voice_plan();
    const VoiceStem stem = render(plan, {kFrames - 3000, kFrames});
    EXPECT_EQ(stem.range, (FrameRange{kFrames - 3000, kFrames}));
    EXPECT_EQ(stem.pcm.frame_count(), 3000u);
    // One range ends a single frame too late and the other starts after its end. The render above
    // shows that ending exactly on kFrames is allowed.
    for (FrameRange bad : {FrameRange{kFrames - 3000, kFrames + 1}, FrameRange{200, 100}}) {
        EXPECT_EQ(render_voice_stem(plan, take().prepared, *td_psola_method(), bad, kToken).error().message(),
                  "invalid harmony voice: voice selection is outside the recording");
    }
}

TEST(HarmonyStem, WithoutFormantOrGuideTheRenderIsReturnedAsItIs) {
    const VoicePlan plan = voice_plan();
    const FrameRange selection{3000, 9000};
    EXPECT_EQ(voice_render_region(plan, selection).value(), selection);
    const VoiceStem stem = render(plan, selection);
    // Runs the same method on the same curve and selection without the stem code, so equal bytes
    // show that nothing is changed after synthesis.
    const auto direct = td_psola_method()->render_with_method(take().prepared, plan.curve, selection, 0, kToken).value();
    EXPECT_TRUE(same_bytes(stem.pcm.samples, direct.pcm.samples));
    // The unshifted lead-in stays the source; the shifted part does not.
    EXPECT_TRUE(std::equal(stem.pcm.samples.begin(), stem.pcm.samples.begin() + 500, take().pcm->samples.begin() + 3000));
    // The stem starts at frame 3000, so its sample 3000 is source frame 6000, inside the shifted
    // span. The 500 samples compared above end at frame 3500, before the shift begins at 4000.
    EXPECT_FALSE(std::equal(stem.pcm.samples.begin() + 3000, stem.pcm.samples.end(), take().pcm->samples.begin() + 6000));
}

TEST(HarmonyStem, FormantShiftWidensTheSynthesisToWholeBlocks) {
    const VoicePlan plan = voice_plan(4.0f);
    const FrameRange selection{6000, 7000};
    const FrameRange region = voice_render_region(plan, selection).value();
    const auto geometry = fx::formant_frame_geometry(kRate).value();
    const auto blocks = fx::formant_block_range(geometry, kFrames, 6000, 7000).value();
    EXPECT_EQ(region, (FrameRange{blocks.first, blocks.second}));
    // The region must reach past the selection on both sides; otherwise the cut back to 7000 -
    // 6000 = 1000 frames below would prove little.
    EXPECT_LT(region.start, selection.start);
    EXPECT_GT(region.end, selection.end);

    const VoiceStem shifted = render(plan, selection);
    const VoiceStem plain = render(voice_plan(), selection);
    ASSERT_EQ(shifted.pcm.frame_count(), 1000u);
    EXPECT_TRUE(pcm::validate_pcm(shifted.pcm));
    EXPECT_FALSE(same_bytes(shifted.pcm.samples, plain.pcm.samples));
}

TEST(HarmonyStem, GuideSpansSilenceEverythingElse) {
    VoicePlan plan = voice_plan();
    // The spans touch at frame 6000 and the second is only two frames long, so 5000 to 6001 are
    // the only frames allowed to sound.
    plan.guide_spans = std::vector<FrameRange>{{5000, 6000}, {6000, 6002}};
    const VoiceStem stem = render(plan, {4000, 8000});
    for (std::uint64_t p = 4000; p < 8000; ++p) {
        const float x = stem.pcm.samples[p - 4000];
        if (p < 5000 || p >= 6002) {
            ASSERT_EQ(x, 0.0f) << p;
        }
    }
    EXPECT_EQ(stem.pcm.samples[5000 - 4000], 0.0f);  // first frame of a faded span
    // Rendering again must give identical bytes, so a stem depends only on the plan, the source
    // and the selection.
    const VoiceStem again = render(plan, {4000, 8000});
    EXPECT_TRUE(same_bytes(stem.pcm.samples, again.pcm.samples));
}

// The expected gains fit a fade of min(10, (n - 1) / 2) frames for a span of n. With n = 5 the
// fade is 2, so frames 10, 11 and 12 get 0, 0.5 and 1. With n = 60 it is 10, so frame 45 gets 5/10
// and frame 94, five before the last, gets the same. Spans of one or two frames have no fade and
// pass at full gain.
TEST(HarmonyGuideGate, FadesAndSilence) {
    // 4000 Hz: fades of at most 10 frames.
    const std::vector<FrameRange> spans = {{10, 15}, {20, 21}, {30, 32}, {40, 100}};
    struct Case {
        const char* name;
        std::uint64_t position;
        float gain;
    };
    const Case cases[] = {
        {"before every span", 0, 0.0f},  {"short span start", 10, 0.0f}, {"short span ramp", 11, 0.5f},
        {"short span middle", 12, 1.0f}, {"short span end", 14, 0.0f},    {"between spans", 17, 0.0f},
        {"one frame", 20, 1.0f},         {"two frames", 31, 1.0f},        {"long span start", 40, 0.0f},
        {"long span fade in", 45, 0.5f}, {"long span body", 70, 1.0f},    {"long span fade out", 94, 0.5f},
        {"long span last", 99, 0.0f},    {"after every span", 100, 0.0f},
    };
    for (const bool planar : {false, true}) {
        SCOPED_TRACE(planar ? "planar" : "interleaved");
        // Stereo from source frame 5; left 1, right -2.
        constexpr std::uint64_t kFirst = 5, kCount = 100;
        pcm::AudioBuffer buffer{pcm::ChannelLayout::stereo(), std::vector<float>(2 * kCount), 4000, planar};
        for (std::uint64_t i = 0; i < kCount; ++i) {
            // Planar data holds all left samples and then all right ones; interleaved data
            // alternates them. Different values per channel expose a gate that mixes up the
            // layouts.
            buffer.samples[planar ? i : 2 * i] = 1.0f;
            buffer.samples[planar ? kCount + i : 2 * i + 1] = -2.0f;
        }
        ASSERT_TRUE(apply_guide_gate(buffer, kFirst, spans, kToken));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::uint64_t i = c.position - kFirst;
            // The buffer begins at frame 5, so the case at frame 0 has no sample. Its unsigned
            // index has wrapped, and this check keeps it from being used.
            if (c.position < kFirst) continue;
            EXPECT_EQ(buffer.samples[planar ? i : 2 * i], c.gain);
            // At zero gain the expected value is -0.0f, which EXPECT_EQ accepts as equal to 0.0f.
            EXPECT_EQ(buffer.samples[planar ? kCount + i : 2 * i + 1], -2.0f * c.gain);
        }
    }
}

TEST(HarmonyGuideGate, Cancelled) {
    pcm::AudioBuffer buffer{pcm::ChannelLayout::mono(), std::vector<float>(10, 1.0f), 4000, false};
    const concurrency::CancelToken cancelled = concurrency::new_cancel_token();
    cancelled.cancel();
    const std::vector<FrameRange> spans = {{0, 10}};
    EXPECT_EQ(apply_guide_gate(buffer, 0, spans, cancelled).error().message(), "harmony cancelled");
}

TEST(HarmonyStem, ChangedRegions) {
    const PitchCurve& clock = *take().curve;
    const VoiceRenderWindow whole{clock};
    const std::vector<FrameRange> full = {{0, kFrames}};
    VoicePlan base = voice_plan();
    // Drops the three-semitone edit of voice_plan, so the differences found below come only from
    // what each plan changes itself.
    base.curve = clock;  // unedited
    EXPECT_TRUE(changed_voice_regions(base, base, whole).value().empty());

    VoicePlan moved = base;
    for (PitchPoint& p : moved.curve.points) {
        if (p.position >= 8000 && p.position < 9600) *p.pitch = 250.0f;
    }
    const auto curve_change = changed_voice_regions(moved, base, whole).value();
    ASSERT_EQ(curve_change.size(), 1u);
    // The edit covers [8000, 9600). The bounds allow up to 200 extra frames on each side instead
    // of fixing the exact edges.
    EXPECT_GE(curve_change[0].start, 7800u);
    EXPECT_LE(curve_change[0].end, 9800u);

    // Inside the windows of a partial render only.
    const std::vector<FrameRange> windows = {{0, 4000}};
    // The window ends at 4000 and the change starts no earlier than 7800, so nothing is left to
    // report.
    EXPECT_TRUE(changed_voice_regions(moved, base, {clock, windows, false, kFrames}).value().empty());
    // Windows cut for a shorter source are not used.
    EXPECT_EQ(changed_voice_regions(moved, base, {clock, windows, false, kFrames - 1}).value(), curve_change);

    // A formant shift widens each change to the blocks it reaches.
    VoicePlan shifted_base = base, shifted_moved = moved;
    // Both plans get the same shift, so the curve is still their only difference and the shift
    // acts only by widening it.
    shifted_base.formant_semitones = shifted_moved.formant_semitones = 2.0f;
    const auto widened = changed_voice_regions(shifted_moved, shifted_base, whole).value();
    const auto geometry = fx::formant_frame_geometry(kRate).value();
    const auto affected = fx::formant_affected_range(geometry, kFrames, curve_change[0].start, curve_change[0].end).value();
    EXPECT_EQ(widened, (std::vector<FrameRange>{{affected.first, affected.second}}));

    VoicePlan formant = base;
    formant.formant_semitones = 1.0f;
    // A shift that differs between the plans affects every frame, so the whole recording counts as
    // changed.
    EXPECT_EQ(changed_voice_regions(formant, base, whole).value(), full);
    VoicePlan nan_formant = base;
    // NaN is unequal even to itself, so a plan compared with itself still reports the whole
    // recording.
    nan_formant.formant_semitones = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(changed_voice_regions(nan_formant, nan_formant, whole).value(), full);

    VoicePlan midi = base;
    midi.guide_spans = std::vector<FrameRange>{{100, 200}, {300, 400}};
    // Guide spans on only one side also change everything, since the plan without them is not
    // gated at all.
    EXPECT_EQ(changed_voice_regions(midi, base, whole).value(), full);
    EXPECT_TRUE(changed_voice_regions(midi, midi, whole).value().empty());
    VoicePlan other_midi = moved;
    other_midi.guide_spans = std::vector<FrameRange>{{100, 200}, {300, 450}, {500, 600}};
    std::vector<FrameRange> expected = curve_change;
    // The span {100, 200} is in both plans and drops out. {300, 400} and {300, 450} differ, so
    // both are listed, and {500, 600} is new. The comparison is exact: the curve change comes
    // first although it lies later in time, and overlapping spans are not merged.
    expected.insert(expected.end(), {{300, 400}, {300, 450}, {500, 600}});
    EXPECT_EQ(changed_voice_regions(other_midi, midi, whole).value(), expected);
}

TEST(HarmonyStem, PlanWeight) {
    VoicePlan plan = voice_plan();
    plan.notes.resize(3);
    plan.guide_spans = std::vector<FrameRange>{{0, 10}, {20, 30}};
    const std::uint64_t points = plan.curve.points.size();
    // The weight counts what the plan holds as well as the struct: 32 bytes for each of the three
    // notes and 16 for each curve point and guide span. The sizes are written as numbers, so a
    // change to them has to be repeated here.
    EXPECT_EQ(voice_plan_weight(plan), sizeof(VoicePlan) + 3 * 32 + 16 * points + 16 * 2 + 16 * 2);
}

}  // namespace
}  // namespace pitch
