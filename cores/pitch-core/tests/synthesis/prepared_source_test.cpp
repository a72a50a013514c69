#include "pitch/synthesis/prepared_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/synthesis_fixtures.hpp"

namespace pitch {
namespace {

using testing::curve_of;
using testing::harmonic_tone;

const concurrency::CancelToken kToken = concurrency::new_cancel_token();
const std::string kInvalid = "invalid synthesis input: ";

std::expected<PreparedSource, SynthesisError> prepare(const pcm::AudioBuffer& pcm, const PitchCurve& curve,
                                                     std::optional<FrameRange> range = std::nullopt) {
    return prepare_synthesis_source(borrow_synthesis_source(pcm, curve), range, kToken);
}

TEST(PreparedSource, SteadyToneEpochsArePeriodsApart) {
    const auto pcm = harmonic_tone(48000, 48000, [](std::uint64_t) { return 200.0; });
    const PitchCurve curve = curve_of(48000, 48000, 480, [](std::uint64_t) { return std::optional(200.0f); });
    const auto prepared = prepare(pcm, curve).value();
    ASSERT_EQ(prepared.regions.size(), 1u);
    const EpochRegion& region = prepared.regions[0];
    EXPECT_GT(region.epochs.size(), 190u);
    // Away from the run's end (where the shapes are clamped) every spacing is one period.
    for (std::size_t i = 1; i < region.epochs.size() && region.epochs[i] + 480 < region.run_end; ++i) {
        EXPECT_EQ(region.epochs[i] - region.epochs[i - 1], 240u) << "epoch " << i;
    }
    EXPECT_LE(region.first_epoch, 240u);
    EXPECT_EQ(region.max_spacing, 240u);
    EXPECT_EQ(region.run_start, 0u);
    EXPECT_EQ(region.run_end, 48000u);
}

// A period that is not a whole number of frames: the epochs fall on the
// nearest frames, their positions on the cycles to a fraction of a frame.
// Tolerance 0.05 frames: the correlation's peak read between three frames.
TEST(PreparedSource, EpochPositionsFollowAPeriodBetweenFrames) {
    const double period = 48000.0 / 441.0;  // 108.84 frames
    const auto pcm = harmonic_tone(48000, 48000, [](std::uint64_t) { return 441.0; });
    const PitchCurve curve = curve_of(48000, 48000, 480, [](std::uint64_t) { return std::optional(441.0f); });
    const auto prepared = prepare(pcm, curve).value();
    ASSERT_EQ(prepared.regions.size(), 1u);
    const EpochRegion& region = prepared.regions[0];
    ASSERT_EQ(region.fractions.size(), region.epochs.size());
    std::size_t checked = 0;
    for (std::size_t i = 1; i < region.epochs.size() && region.epochs[i] + 480 < region.run_end; ++i) {
        EXPECT_NEAR(region.position(i) - region.position(i - 1), period, 0.05) << "epoch " << i;
        EXPECT_LE(std::abs(region.position(i) - static_cast<double>(region.epochs[i])), 0.5) << "epoch " << i;
        ++checked;
    }
    EXPECT_GT(checked, 400u);
}

TEST(PreparedSource, RunsAndRanges) {
    const auto pcm = harmonic_tone(48000, 48000, [](std::uint64_t) { return 200.0; });
    // Voiced [9600, 19200) only.
    const PitchCurve curve = curve_of(48000, 48000, 480, [](std::uint64_t p) {
        return p >= 9600 && p < 19200 ? std::optional(200.0f) : std::nullopt;
    });
    const struct {
        const char* name;
        std::optional<FrameRange> range;
        std::size_t regions;
    } cases[] = {
        {"whole take", std::nullopt, 1},
        {"range overlapping the run by one frame", FrameRange{19199, 30000}, 1},
        {"range starting where the run ends", FrameRange{19200, 30000}, 0},
        {"empty range", FrameRange{20, 20}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto prepared = prepare(pcm, curve, c.range).value();
        ASSERT_EQ(prepared.regions.size(), c.regions);
        if (c.regions) {
            // Tracked in full, and carried 25 ms into the tone before the run.
            EXPECT_EQ(prepared.regions[0].run_start, 9600u - 1200u);
        }
    }
}

// A run whose waveform keeps its period past the curve's voicing (a soft
// onset or decay the detector leaves unvoiced): the chain is carried into it
// cycle by cycle, at most 25 ms and half-way to the neighbouring run; noise
// there carries nothing.
TEST(PreparedSource, ChainsAreCarriedWhereTheWaveformKeepsItsPeriod) {
    constexpr std::uint64_t kCarry = 1200;  // 25 ms
    const auto tone = harmonic_tone(48000, 48000, [](std::uint64_t) { return 200.0; });
    pcm::AudioBuffer noisy = tone;
    std::uint32_t noise = 12345;  // fixed seed
    for (std::uint64_t i = 0; i < noisy.samples.size(); ++i) {
        if (i >= 9600 && i < 19200) continue;
        noise = noise * 1664525u + 1013904223u;
        noisy.samples[i] = 0.5f * (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f);
    }
    const auto voiced = [](std::uint64_t from, std::uint64_t to, std::uint64_t from2, std::uint64_t to2) {
        return curve_of(48000, 48000, 480, [=](std::uint64_t p) {
            return (p >= from && p < to) || (p >= from2 && p < to2) ? std::optional(200.0f) : std::nullopt;
        });
    };
    const struct Case {
        const char* name;
        const pcm::AudioBuffer* pcm;
        PitchCurve curve;
        std::uint64_t window_start, window_end;  // where the first run's chain may lie
        bool carried;
    } cases[] = {
        {"tone either side", &tone, voiced(9600, 19200, 48000, 48000), 9600 - kCarry, 19200 + kCarry, true},
        {"a run 960 frames after", &tone, voiced(9600, 19200, 20160, 30000), 9600 - kCarry, 19680, true},
        // A cycle at the run's edge may still match, its shape half in the tone.
        {"noise either side", &noisy, voiced(9600, 19200, 48000, 48000), 9600 - 240, 19200 + 240, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto prepared = prepare(*c.pcm, c.curve).value();
        ASSERT_GE(prepared.regions.size(), 1u);
        const EpochRegion& region = prepared.regions[0];
        EXPECT_EQ(region.carried_before > 0 && region.carried_after > 0, c.carried);
        EXPECT_GE(region.first_epoch, c.window_start);
        EXPECT_LT(region.last_epoch, c.window_end);
        const auto& e = region.epochs;
        // Away from the run's end (where the run's shapes are clamped) every spacing is one period.
        for (std::size_t i = 1; i < e.size(); ++i) {
            if (e[i] + 480 < 19200 || e[i - 1] > 19200 + 480) {
                EXPECT_NEAR(static_cast<double>(e[i] - e[i - 1]), 240.0, 1.0) << i;
            }
        }
        // The carried epochs are those outside the run.
        const auto outside = [&](auto in) { return static_cast<std::size_t>(std::ranges::count_if(e, in)); };
        EXPECT_EQ(region.carried_before, outside([](std::uint64_t f) { return f < 9600; }));
        EXPECT_EQ(region.carried_after, outside([](std::uint64_t f) { return f >= 19200; }));
        if (c.carried) {
            // Carried until the next cycle would leave the window.
            EXPECT_LT(region.first_epoch, c.window_start + 2 * 240);
            EXPECT_GE(region.last_epoch + 2 * 240, c.window_end);
        }
        if (prepared.regions.size() > 1) EXPECT_GE(prepared.regions[1].first_epoch, c.window_end);
    }
}

TEST(PreparedSource, RunsTrackedInBatchesOnAPoolGiveTheSameRegions) {
    // Nine voiced runs of rising pitch with gaps between them.
    const auto hz = [](std::uint64_t f) { return 150.0 + 10.0 * static_cast<double>(f / 9600); };
    const auto pcm = harmonic_tone(48000, 96000, hz);
    const PitchCurve curve = curve_of(48000, 96000, 480, [&](std::uint64_t f) {
        return f % 9600 < 8000 ? std::optional(static_cast<float>(hz(f))) : std::nullopt;
    });
    const auto alone = prepare(pcm, curve).value();
    ASSERT_GE(alone.regions.size(), 9u);
    const auto pool = concurrency::WorkerPool::start(3).value();
    const auto pooled =
        prepare_synthesis_source(borrow_synthesis_source(pcm, curve), std::nullopt, kToken, pool.get()).value();
    ASSERT_EQ(pooled.regions.size(), alone.regions.size());
    for (std::size_t i = 0; i < alone.regions.size(); ++i) {
        EXPECT_EQ(pooled.regions[i].epochs, alone.regions[i].epochs) << "region " << i;
        EXPECT_EQ(pooled.regions[i].fractions, alone.regions[i].fractions) << "region " << i;
        EXPECT_EQ(pooled.regions[i].run_start, alone.regions[i].run_start) << "region " << i;
        EXPECT_EQ(pooled.regions[i].max_spacing, alone.regions[i].max_spacing) << "region " << i;
        EXPECT_EQ(pooled.regions[i].carried_before, alone.regions[i].carried_before) << "region " << i;
        EXPECT_EQ(pooled.regions[i].carried_after, alone.regions[i].carried_after) << "region " << i;
    }
}

TEST(PreparedSource, ChainsNeedFourEpochsAndAudibleSignal) {
    const auto pcm = harmonic_tone(48000, 48000, [](std::uint64_t) { return 200.0; });
    const PitchCurve unvoiced = curve_of(48000, 48000, 480, [](std::uint64_t) { return std::nullopt; });
    EXPECT_TRUE(prepare(pcm, unvoiced).value().regions.empty());
    // A voiced run of under two periods.
    const PitchCurve short_run = curve_of(48000, 48000, 240, [](std::uint64_t p) {
        return p == 960 || p == 1200 ? std::optional(200.0f) : std::nullopt;
    });
    EXPECT_TRUE(prepare(pcm, short_run).value().regions.empty());
    const PitchCurve too_low = curve_of(48000, 48000, 480, [](std::uint64_t) { return std::optional(24.9f); });
    EXPECT_TRUE(prepare(pcm, too_low).value().regions.empty());

    // Digital silence in the middle of a voiced run breaks the chain in two.
    pcm::AudioBuffer gapped = pcm;
    std::fill(gapped.samples.begin() + 20000, gapped.samples.begin() + 26000, 0.0f);
    const PitchCurve voiced = curve_of(48000, 48000, 480, [](std::uint64_t) { return std::optional(200.0f); });
    const auto prepared = prepare(gapped, voiced).value();
    ASSERT_EQ(prepared.regions.size(), 2u);
    EXPECT_LT(prepared.regions[0].last_epoch, 20000u);
    EXPECT_GT(prepared.regions[1].first_epoch, 26000u);
}

// Cycles that match nothing (noise in place of the voice) inside a voiced
// run: up to two of them are bridged with evenly spaced epochs, so the run
// keeps one chain; three break it in two, the second from the noise's end.
TEST(PreparedSource, OneOrTwoBrokenCyclesAreBridged) {
    const auto pcm = harmonic_tone(48000, 48000, [](std::uint64_t) { return 200.0; });
    const PitchCurve curve = curve_of(48000, 48000, 480, [](std::uint64_t) { return std::optional(200.0f); });
    const struct {
        const char* name;
        std::uint64_t cycles;
        std::size_t regions;
    } cases[] = {{"one cycle", 1, 1}, {"two cycles", 2, 1}, {"three cycles", 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pcm::AudioBuffer broken = pcm;
        std::uint32_t noise = 12345;  // fixed seed
        for (std::uint64_t i = 24000; i < 24000 + 240 * c.cycles; ++i) {
            noise = noise * 1664525u + 1013904223u;
            broken.samples[i] = 0.5f * (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f);
        }
        const auto prepared = prepare(broken, curve).value();
        ASSERT_EQ(prepared.regions.size(), c.regions);
        if (c.regions == 2) {
            // The chain after the noise is carried back to its first whole cycle.
            const std::uint64_t noise_end = 24000 + 240 * c.cycles;
            EXPECT_LE(prepared.regions[0].last_epoch, 24000u);
            EXPECT_GE(prepared.regions[1].first_epoch + 240, noise_end);
            EXPECT_LE(prepared.regions[1].first_epoch, noise_end + 240);
        }
        if (c.regions == 1) {
            // The bridged epochs stay on the tone's period.
            for (std::size_t i = 1; i < prepared.regions[0].epochs.size(); ++i) {
                const auto& e = prepared.regions[0].epochs;
                if (e[i] + 480 >= prepared.regions[0].run_end) break;
                EXPECT_NEAR(static_cast<double>(e[i] - e[i - 1]), 240.0, 1.0) << "epoch " << i;
            }
        }
    }
}

TEST(PreparedSource, Errors) {
    const auto pcm = harmonic_tone(48000, 4800, [](std::uint64_t) { return 200.0; });
    const PitchCurve curve = curve_of(48000, 4800, 480, [](std::uint64_t) { return std::optional(200.0f); });
    EXPECT_EQ(prepare(pcm, curve, FrameRange{0, 4801}).error().message(),
              kInvalid + "preparation region is outside the source");
    PitchCurve other_rate = curve;
    other_rate.rate = 44100;
    pcm::AudioBuffer at_44100 = pcm;
    at_44100.sample_rate = 44100;
    EXPECT_EQ(prepare(at_44100, curve).error().message(), kInvalid + "pitch curve does not match the PCM time base");
    pcm::AudioBuffer slow = pcm;
    slow.sample_rate = 7999;
    EXPECT_EQ(prepare(slow, curve).error().message(), kInvalid + "sample rate must be 8000 to 192000 Hz");
    pcm::AudioBuffer broken = pcm;
    broken.samples[5] = std::nanf("");
    EXPECT_EQ(prepare(broken, curve).error().message(), "PCM contains a nonfinite sample");
    const concurrency::CancelToken cancelled = concurrency::new_cancel_token();
    cancelled.cancel();
    EXPECT_EQ(prepare_synthesis_source(borrow_synthesis_source(pcm, curve), std::nullopt, cancelled).error().message(),
              "synthesis cancelled");
}

}  // namespace
}  // namespace pitch
