/*
 * Runs render_mixdown on small hand-made stems and compares samples, peak, gain, clip count and
 * error codes with known values. The helpers fill in 48000 Hz, unity fader, centre pan, no pool
 * and the largest budget, so a test states only what it varies. Many tests loop over a table of
 * named cases, with SCOPED_TRACE naming the failing row. One test mixes the same request serially
 * and on a pool and demands equal results and equal errors.
 */
#include "mix/stem_mix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mix {
namespace {

using Samples = std::vector<float>;

// Checks nothing, so tests can also build audio that the mixer must refuse, such as stereo with an
// odd sample count.
std::shared_ptr<const pcm::AudioBuffer> pcm_of(pcm::ChannelLayout layout, Samples samples, std::uint32_t rate = 48000,
                                               bool planar = false) {
    return std::make_shared<const pcm::AudioBuffer>(pcm::AudioBuffer{layout, std::move(samples), rate, planar});
}
std::shared_ptr<const pcm::AudioBuffer> mono(Samples samples, std::uint32_t rate = 48000) {
    return pcm_of(pcm::ChannelLayout::mono(), std::move(samples), rate);
}
std::shared_ptr<const pcm::AudioBuffer> stereo(Samples samples, std::uint32_t rate = 48000) {
    return pcm_of(pcm::ChannelLayout::stereo(), std::move(samples), rate);
}

// Mute and solo both start false; tests that need them set the fields afterwards.
MixStem stem(std::shared_ptr<const pcm::AudioBuffer> audio, std::int64_t offset = 0, float fader = 1.0f,
             float pan = 0.0f) {
    return MixStem{std::move(audio), offset, fader, pan, false, false};
}

// The request only views `stems`, so the array must outlive it. With no pool lent, even a long
// window mixes serially.
StemMix request(std::span<const MixStem> stems, std::uint64_t start, std::uint64_t end,
                std::optional<float> ceiling = std::nullopt) {
    return StemMix{stems, ceiling, start, end, std::numeric_limits<std::uint64_t>::max(), 48000};
}

// Uses a fresh token that nobody cancels; the cancellation test calls render_mixdown directly.
std::expected<MixdownOutput, MixdownError> mixdown(const StemMix& r) {
    return render_mixdown(r, concurrency::new_cancel_token());
}

// Texts are compared whole, so rewording a message means changing its row here.
TEST(MixdownError, Messages) {
    const struct {
        MixdownError error;
        const char* text;
    } cases[] = {
        {MixdownError::Controls, "stem fader must be in 0..=16 and pan in -1..=1"},
        {MixdownError::Audio, "stem PCM must be finite mono or stereo at the mix sample rate"},
        {MixdownError::Ceiling, "mix peak ceiling must be positive and at most full scale"},
        {MixdownError::Capacity, "requested stereo output exceeds the mixdown memory budget"},
        {MixdownError::Numeric, "floating-point mix exceeds representable PCM range"},
        {MixdownError::Cancelled, "mixdown cancelled"},
    };
    for (const auto& c : cases) EXPECT_EQ(message(c.error), c.text);
}

TEST(StemMix, PanLawKnownValues) {
    // Tolerance: one float rounding of the 64-bit gain.
    constexpr float kTolerance = 1e-7f;
    struct Case {
        const char* name;
        MixStem stem;
        float left, right;
    };
    // Hard left stereo expects sqrt(2) * 0.5 = 0.7071 on the left and 0 on the right: the right
    // channel is faded out, not folded into the left one.
    const Case cases[] = {
        {"centred mono", stem(mono({1.0f})), 0.70710678f, 0.70710678f},
        {"centred mono at fader 2", stem(mono({0.5f}), 0, 2.0f), 0.70710678f, 0.70710678f},
        {"hard left mono", stem(mono({1.0f}), 0, 1.0f, -1.0f), 1.0f, 0.0f},
        {"hard right mono", stem(mono({-1.0f}), 0, 1.0f, 1.0f), 0.0f, -1.0f},
        {"centred stereo", stem(stereo({0.25f, -0.5f}), 0, 1.5f), 0.375f, -0.75f},
        {"hard left stereo", stem(stereo({0.5f, 0.5f}), 0, 1.0f, -1.0f), 0.70710678f, 0.0f},
        {"half right mono", stem(mono({1.0f}), 0, 1.0f, 0.5f), 0.5f, 0.8660254f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = mixdown(request(std::span(&c.stem, 1), 0, 1));
        ASSERT_TRUE(out.has_value()) << message(out.error());
        ASSERT_EQ(out->audio.samples.size(), 2u);
        EXPECT_NEAR(out->audio.samples[0], c.left, kTolerance);
        EXPECT_NEAR(out->audio.samples[1], c.right, kTolerance);
        EXPECT_EQ(out->gain, 1.0);
    }
}

TEST(StemMix, OutputShapeAndEmptyWindow) {
    const MixStem s = stem(mono({0.5f, 0.5f}));
    // The window [7, 7) has no frames and also lies past the stem. With a ceiling set, this shows
    // that a peak of 0 leaves the gain at 1 and is never divided by.
    const auto empty = mixdown(request(std::span(&s, 1), 7, 7, 0.5f));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->audio, (pcm::AudioBuffer{pcm::ChannelLayout::stereo(), {}, 48000, false}));
    EXPECT_EQ(empty->peak, 0.0);
    EXPECT_EQ(empty->gain, 1.0);
    EXPECT_EQ(empty->clipped_samples, 0u);
}

TEST(StemMix, StemsLandAtTheirOffsetsAcrossBlocks) {
    // Stem frames hold their own index; the window spans three 2048-frame blocks.
    Samples ramp(6000);
    // Dividing by a power of two keeps each value exact in a float. The hard left gain differs
    // from 1 by no more than double rounding, so the left side can be compared exactly.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 8192.0f;
    const MixStem stems[] = {
        stem(mono(ramp), -1000, 1.0f, -1.0f),          // left only, from its frame 1000 + window start
        stem(stereo({0.25f, 0.25f}), 4500, 1.0f, 1.0f),  // one frame, right only
        stem(mono({1.0f}), 9000),                       // after the window
        stem(mono({1.0f}), -5),                         // before the window
    };
    // The window holds 5000 frames, mixed as blocks of 2048, 2048 and 904.
    const std::uint64_t start = 100, end = 5100;
    const auto out = mixdown(request(stems, start, end));
    ASSERT_TRUE(out.has_value()) << message(out.error());
    ASSERT_EQ(out->audio.samples.size(), 2 * (end - start));
    for (std::uint64_t f = 0; f < end - start; ++f) {
        // Output frame 0 takes ramp frame 1100, and the ramp runs out at output frame 4900,
        // leaving silence for the last 100.
        const std::uint64_t source = f + start + 1000;
        const float left = source < ramp.size() ? ramp[source] : 0.0f;
        ASSERT_EQ(out->audio.samples[2 * f], left) << "frame " << f;
        // The single stereo frame lands on output frame 4400 with sqrt(2) * 0.25 = 0.3536.
        const float right = f + start == 4500 ? 0.35355339f : 0.0f;
        ASSERT_NEAR(out->audio.samples[2 * f + 1], right, 1e-7f) << "frame " << f;
    }
}

TEST(StemMix, BlocksOnAPoolGiveTheSerialMixAndMeasure) {
    // Three stems over 200,000 frames, overlapping at odd offsets, loud enough to clip.
    Samples tone(150001), wide(2 * 90007);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.9 * std::sin(0.013 * i));
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<float>(0.6 * std::cos(0.0071 * i));
    // The stems end at frames 149,668, 160,008 and 270,001, so all three overlap from 120,000 to
    // 149,668 and the last is cut by the window's end.
    const MixStem stems[] = {stem(mono(tone), -333, 1.3f, -0.2f), stem(stereo(wide), 70001, 0.8f, 0.5f),
                             stem(mono(tone), 120000, 0.5f)};
    // 200,000 frames is above the parallel threshold, so lending a pool is all that separates the
    // two mixes.
    StemMix serial = request(stems, 17, 200017);
    const auto expected = mixdown(serial);
    ASSERT_TRUE(expected.has_value());
    // Without clipping, the comparison of clip counts below would be 0 against 0 and prove
    // nothing.
    ASSERT_GT(expected->clipped_samples, 0u);
    std::shared_ptr<concurrency::WorkerPool> pool = concurrency::WorkerPool::start(3).value();
    std::size_t lent = 0;
    StemMix blocks = serial;
    // Captures by reference, so `pool` and `lent` must outlive each request that carries this
    // function. The counter shows that one mix borrows the pool once.
    blocks.lend_pool = [&] {
        ++lent;
        return pool;
    };
    const auto mixed = mixdown(blocks);
    ASSERT_TRUE(mixed.has_value());
    EXPECT_EQ(lent, 1u);
    // Exact equality is fair even for floating-point sums, since each frame adds its stems in the
    // same order on both paths.
    EXPECT_EQ(mixed->audio, expected->audio);
    EXPECT_EQ(mixed->peak, expected->peak);
    EXPECT_EQ(mixed->clipped_samples, expected->clipped_samples);

    // A sample that is not finite, mixed or not, or a sum beyond float range,
    // fails the pooled mix as it fails the serial one.
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Copies the tone and spoils one sample. Where that sample falls, inside or outside the
    // window, depends on the offset given in the case.
    const auto broken = [&](std::size_t at, float value) {
        Samples samples = tone;
        samples[at] = value;
        return mono(samples);
    };
    Samples planar_wide = wide;
    // At offset 10 this frame falls on 15, before the window's start at 17. Only the check of
    // unmixed samples can find it, and only if it treats the planar channels separately.
    planar_wide[90007 + 5] = nan;  // the right channel's sixth frame, before the window
    // Each sample is a valid float, yet 3.0e38 * 16 * 0.7071 is about 3.4e39, roughly ten times
    // the float limit.
    Samples huge(150001, 3.0e38f);
    struct Case {
        const char* name;
        MixStem extra;
        MixdownError error;
    };
    // The window is [17, 200017). Sample 10 at offset 0 falls before it, and sample 150,000 at
    // offset 60,000 falls on 210,000, after it.
    const Case cases[] = {
        {"deep in a stem", stem(broken(140000, inf), 50), MixdownError::Audio},
        {"NaN in the window", stem(broken(1000, nan), 50), MixdownError::Audio},
        {"before the window", stem(broken(10, nan), 0), MixdownError::Audio},
        {"after the window", stem(broken(150000, inf), 60000), MixdownError::Audio},
        {"a stem wholly outside", stem(broken(7, nan), 300000), MixdownError::Audio},
        {"planar, before the window",
         stem(pcm_of(pcm::ChannelLayout::stereo(), planar_wide, 48000, true), 10, 1.0f, 0.3f), MixdownError::Audio},
        {"a sum beyond float range", stem(mono(huge), 0, 16.0f), MixdownError::Numeric},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good stem comes first, so the bad one must be found even when it shares the window
        // with valid audio.
        const MixStem with_broken[] = {stems[0], c.extra};
        StemMix failing = request(with_broken, 17, 200017);
        const auto one = mixdown(failing);
        ASSERT_FALSE(one.has_value());
        EXPECT_EQ(one.error(), c.error);
        // The same request again, now pooled. Here a bad sample in the window first shows as a
        // Numeric error, which must still be reported as Audio.
        failing.lend_pool = blocks.lend_pool;
        const auto pooled = mixdown(failing);
        ASSERT_FALSE(pooled.has_value());
        EXPECT_EQ(pooled.error(), c.error);
    }
}

TEST(StemMix, PlanarStereoMixesLikeInterleaved) {
    const MixStem inter = stem(stereo({0.1f, 0.2f, 0.3f, 0.4f}), 1, 0.5f, 0.3f);
    MixStem planar = inter;
    // The same two frames with both left samples first: 0.1 and 0.3, then 0.2 and 0.4. Reading
    // them as interleaved would swap 0.2 and 0.3.
    planar.audio = pcm_of(pcm::ChannelLayout::stereo(), {0.1f, 0.3f, 0.2f, 0.4f}, 48000, true);
    // With offset 1, a window of four frames leaves one silent frame on each side of the stem.
    const auto a = mixdown(request(std::span(&inter, 1), 0, 4));
    const auto b = mixdown(request(std::span(&planar, 1), 0, 4));
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_EQ(a->audio, b->audio);
}

TEST(StemMix, MuteAndSolo) {
    struct Case {
        const char* name;
        bool mute_a, solo_a, mute_b, solo_b;
        float left;  // stem a sends 0.25 to the left, stem b 0.5
    };
    // In the last row the only solo sits on a muted stem and the other stem is muted as well: the
    // result is silence, not an error.
    const Case cases[] = {
        {"both sound", false, false, false, false, 0.75f},
        {"a muted", true, false, false, false, 0.5f},
        {"b soloed", false, false, false, true, 0.5f},
        {"both soloed", false, true, false, true, 0.75f},
        {"soloed stem also muted: solo ignored", false, false, true, true, 0.25f},
        {"all muted", true, true, true, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hard left mono passes at unity gain, so the left output is the plain sum of the sounding
        // samples.
        MixStem stems[] = {stem(mono({0.25f}), 0, 1.0f, -1.0f), stem(mono({0.5f}), 0, 1.0f, -1.0f)};
        stems[0].mute = c.mute_a;
        stems[0].solo = c.solo_a;
        stems[1].mute = c.mute_b;
        stems[1].solo = c.solo_b;
        const auto out = mixdown(request(stems, 0, 1));
        ASSERT_TRUE(out.has_value());
        EXPECT_FLOAT_EQ(out->audio.samples[0], c.left);
    }
}

TEST(StemMix, CeilingScalesTheWholeMix) {
    // Centred stereo at fader 1: a 2.0 sample peaks at 2.0.
    const MixStem s = stem(stereo({2.0f, -0.5f, 1.5f, 1.0f}));
    // The frames are (2.0, -0.5) and (1.5, 1.0). Peak 2.0 over ceiling 0.5 gives gain 0.25, which
    // is exact in binary, so the samples can be compared without tolerance.
    const auto out = mixdown(request(std::span(&s, 1), 0, 2, 0.5f));
    ASSERT_TRUE(out.has_value()) << message(out.error());
    EXPECT_EQ(out->peak, 2.0);
    EXPECT_EQ(out->gain, 0.25);
    // The 1.0 sample is not counted, as only magnitudes above 1.0 are clipped.
    EXPECT_EQ(out->clipped_samples, 2u) << "2.0 and 1.5 exceed 1.0 before scaling";
    EXPECT_EQ(out->audio.samples, (Samples{0.5f, -0.125f, 0.375f, 0.25f}));

    const auto quiet = mixdown(request(std::span(&s, 1), 0, 2, 1.0f));
    ASSERT_TRUE(quiet.has_value());
    EXPECT_EQ(quiet->gain, 0.5);
    // Without a ceiling, samples above full scale are returned unchanged and merely counted.
    const auto uncapped = mixdown(request(std::span(&s, 1), 0, 2));
    ASSERT_TRUE(uncapped.has_value());
    EXPECT_EQ(uncapped->gain, 1.0);
    EXPECT_EQ(uncapped->audio.samples, (Samples{2.0f, -0.5f, 1.5f, 1.0f}));
    EXPECT_EQ(uncapped->clipped_samples, 2u);
}

TEST(StemMix, BeyondFloatRangeIsNumericOnlyWithoutACeiling) {
    // The sum is about 3.4e39, which a double holds and a float does not.
    const MixStem s = stem(mono({3.0e38f}), 0, 16.0f);
    const auto plain = mixdown(request(std::span(&s, 1), 0, 1));
    ASSERT_FALSE(plain.has_value());
    EXPECT_EQ(plain.error(), MixdownError::Numeric);
    // The ceiling path measures and scales in 64-bit, so the oversized sum is brought down to 1.0
    // before it becomes a float.
    const auto capped = mixdown(request(std::span(&s, 1), 0, 1, 1.0f));
    ASSERT_TRUE(capped.has_value());
    EXPECT_FLOAT_EQ(capped->audio.samples[0], 1.0f);
}

TEST(StemMix, MemoryBudget) {
    const MixStem s = stem(mono({0.5f}));
    struct Case {
        const char* name;
        std::uint64_t start, end, budget;
        bool passes;
    };
    // A frame takes 8 bytes, so 800 bytes hold exactly 100 frames. In the last row twice the frame
    // count no longer fits in 64 bits, so a product that wrapped could slip under the budget.
    const Case cases[] = {
        {"exactly at the budget", 0, 100, 800, true},
        {"one frame over", 0, 101, 800, false},
        {"budget rounded down to whole samples", 10, 110, 803, true},
        {"reversed window", 5, 4, 800, false},
        {"empty window, no budget", 3, 3, 0, true},
        {"window beyond any budget", 0, std::numeric_limits<std::uint64_t>::max(),
         std::numeric_limits<std::uint64_t>::max(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StemMix r = request(std::span(&s, 1), c.start, c.end);
        r.memory_budget_bytes = c.budget;
        const auto out = mixdown(r);
        EXPECT_EQ(out.has_value(), c.passes);
        if (c.passes) {
            EXPECT_EQ(out->audio.samples.size(), 2 * (c.end - c.start));
        } else {
            EXPECT_EQ(out.error(), MixdownError::Capacity);
        }
    }
}

TEST(StemMix, RefusedRequestsAndStems) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto good = mono({0.5f});
    struct Case {
        const char* name;
        std::vector<MixStem> stems;
        std::optional<float> ceiling;
        // Empty means that the request must succeed.
        std::optional<MixdownError> error;
    };
    // One stem with sound audio, so that only the controls or the ceiling can cause a refusal.
    const auto with = [&](float fader, float pan) { return std::vector{stem(good, 0, fader, pan)}; };
    // The rows also fix the order of checks: fader 20 with ceiling 2 must report the ceiling. The
    // stem at offset 1000 misses the window [0, 1) and must still fail for its NaN.
    const Case cases[] = {
        {"fader 16, pan -1", with(16.0f, -1.0f), std::nullopt, std::nullopt},
        {"fader 16.01", with(16.01f, 0.0f), std::nullopt, MixdownError::Controls},
        {"pan 1.01", with(1.0f, 1.01f), std::nullopt, MixdownError::Controls},
        {"negative fader", with(-0.1f, 0.0f), std::nullopt, MixdownError::Controls},
        {"NaN fader", with(nan, 0.0f), std::nullopt, MixdownError::Controls},
        {"infinite pan", with(1.0f, INFINITY), std::nullopt, MixdownError::Controls},
        {"ceiling 1", with(1.0f, 0.0f), 1.0f, std::nullopt},
        {"ceiling 0", with(1.0f, 0.0f), 0.0f, MixdownError::Ceiling},
        {"ceiling 1.5", with(1.0f, 0.0f), 1.5f, MixdownError::Ceiling},
        {"NaN ceiling", with(1.0f, 0.0f), nan, MixdownError::Ceiling},
        {"ceiling is checked before the controls", with(20.0f, 0.0f), 2.0f, MixdownError::Ceiling},
        {"44100 Hz stem in a 48000 Hz mix", {stem(stereo({0.0f, 0.0f}, 44100))}, std::nullopt, MixdownError::Audio},
        {"NaN sample", {stem(mono({0.0f, nan}))}, std::nullopt, MixdownError::Audio},
        {"plain channel count", {stem(pcm_of(pcm::ChannelLayout::channels(2), {0.0f, 0.0f}))}, std::nullopt,
         MixdownError::Audio},
        {"odd stereo", {stem(stereo({0.0f}))}, std::nullopt, MixdownError::Audio},
        {"no PCM", {stem(nullptr)}, std::nullopt, MixdownError::Audio},
        {"bad PCM outside the window still fails", {stem(mono({nan}), 1000)}, std::nullopt, MixdownError::Audio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = mixdown(request(c.stems, 0, 1, c.ceiling));
        if (!c.error) {
            EXPECT_TRUE(out.has_value()) << message(out.error());
        } else {
            ASSERT_FALSE(out.has_value());
            EXPECT_EQ(out.error(), *c.error);
        }
    }

    // Stems that do not sound are never prepared, so their PCM is not checked.
    std::vector<MixStem> silent = {stem(mono({nan}), 0, 0.0f), stem(mono({nan})), stem(good)};
    silent[1].mute = true;
    EXPECT_TRUE(mixdown(request(silent, 0, 1)).has_value());
}

TEST(StemMix, CancelledTokenStopsBeforeTheFirstStem) {
    const MixStem s = stem(mono({0.5f}));
    auto token = concurrency::new_cancel_token();
    token.cancel();
    // The token is tested while stems are being gathered, before any audio is read.
    const auto out = render_mixdown(request(std::span(&s, 1), 0, 1), token);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(), MixdownError::Cancelled);
    // Without stems those loops never run, so the cancellation has to come from the block loop;
    // the window needs at least one frame for that loop to start.
    const auto no_stems = render_mixdown(request({}, 0, 10), token);
    ASSERT_FALSE(no_stems.has_value());
    EXPECT_EQ(no_stems.error(), MixdownError::Cancelled) << "tested before the first block too";
}

}  // namespace
}  // namespace mix
