/*
 * Checks the classic renderer from its small parts up to a whole spliced region, on signals whose
 * right output is known beforehand. Table lookup and blending are tested on single values and the
 * sinc taps on one frame. The last test splices a hand-built plan into a context buffer and
 * compares the result with a copy taken before the call.
 */
#include "pitch/synthesis/classic_renderer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace pitch {
namespace {

ContextBuffer context_of(std::vector<float> samples, std::uint64_t start) {
    // The length is read before the return moves the vector away, since the end frame is computed
    // after that move.
    const std::uint64_t frames = samples.size();
    return {{pcm::ChannelLayout::mono(), std::move(samples), 48000, false}, {}, start, start, start + frames};
}

TEST(ClassicRenderer, TableChoice) {
    const struct {
        double rate;
        std::size_t table;
    } cases[] = {{0.5, 0}, {1.0, 0}, {1.1, 1}, {1.3, 2}, {2.0, 3}, {3.0, 4}, {5.0, 4}};
    // Both 0.5 and 1.0 map to table 0, and 5.0 shares the last table, index 4, with 3.0.
    for (const auto& c : cases) EXPECT_EQ(period_table_index(c.rate), c.table) << c.rate;
    EXPECT_EQ(build_period_table_bank().tables.size(), 5u);
}

TEST(ClassicRenderer, BlendWeightsAndCounters) {
    ContextBuffer context = context_of({1.0f, 1.0f, 1.0f}, 100);
    ASSERT_TRUE(blend_into_context(context, 100, {0.0f, 0.0f}, 0.0, true));
    EXPECT_EQ(context.pcm.samples[0], 1.0f);
    EXPECT_EQ(context.stats.edited_frames, 0u);  // weight 0 is neither written nor counted
    // The context starts at frame 100, so frame 101 is sample 1, and half-way from 1.0 to 3.0 is
    // 2.0. The limited count of 1 also shows that the weight 0 call left that counter alone,
    // although its flag was set.
    ASSERT_TRUE(blend_into_context(context, 101, {3.0f, 0.0f}, 0.5, true));
    EXPECT_EQ(context.pcm.samples[1], 2.0f);
    EXPECT_EQ(context.stats.edited_frames, 1u);
    EXPECT_EQ(context.stats.limited_frames, 1u);
    // Weight 2 on the largest finite float exceeds the float range, which must come back as an
    // error.
    const auto overflow = blend_into_context(context, 102, {std::numeric_limits<float>::max(), 0.0f}, 2.0, false);
    ASSERT_FALSE(overflow);
    EXPECT_EQ(overflow.error().message(), "synthesis produced nonfinite PCM");
}

TEST(ClassicRenderer, SincTapsReproduceFramesAtRateOne) {
    pcm::AudioBuffer pcm{pcm::ChannelLayout::stereo(), {}, 48000, false};
    for (int i = 0; i < 64; ++i) {
        pcm.samples.push_back(static_cast<float>(std::sin(0.1 * i)));
        pcm.samples.push_back(static_cast<float>(std::cos(0.1 * i)));
    }
    const SourceView view = source_view_of(pcm);
    const PeriodTableBank bank = build_period_table_bank();
    // Samples are interleaved, so frame 30 is found at indices 60 and 61.
    const StereoValue v = gather_sinc_taps(view, bank.tables[0], 30, 0.0, 0, 64);
    // Fraction 0 weights the centre tap almost alone; the windowed sinc leaks a little.
    EXPECT_NEAR(v.first, pcm.samples[60], 2e-3);
    EXPECT_NEAR(v.second, pcm.samples[61], 2e-3);
}

TEST(ClassicRenderer, SpliceEdgesKeepTheSource) {
    // A steady 200 Hz source at rate one: grains one period apart copy their periods.
    pcm::AudioBuffer pcm{pcm::ChannelLayout::mono(), std::vector<float>(4800), 48000, false};
    for (std::size_t i = 0; i < pcm.samples.size(); ++i) pcm.samples[i] = static_cast<float>(std::sin(2 * std::numbers::pi * 200.0 * i / 48000));
    EpochRegion region;
    for (std::uint64_t e = 0; e < 4800; e += 240) region.epochs.push_back(e);
    region.first_epoch = 0;
    region.last_epoch = region.epochs.back();
    region.run_end = 4800;
    region.max_spacing = 240;
    RegionPlan plan;
    plan.region = &region;
    // Of the 20 epochs, j runs from 2 to 16, so the grains are centred on frames 480 to 3840, the
    // span covered below, with neighbouring epochs left on both sides.
    for (std::size_t j = 2; j + 3 < region.epochs.size(); ++j) {
        plan.grains.push_back({static_cast<double>(region.epochs[j]), 240.0, j, false});
    }
    plan.covered_start = plan.processed_start = 480;
    plan.covered_end = plan.processed_end = 3840;
    plan.fade = 240;
    ContextBuffer context = context_of(pcm.samples, 0);
    ContextBuffer untouched = context;
    const auto token = concurrency::new_cancel_token();
    ASSERT_TRUE(splice_region_periods(build_period_table_bank(), source_view_of(pcm), plan, context, token));
    EXPECT_EQ(context.pcm.samples[480], untouched.pcm.samples[480]);  // edge weight 0 at the span's first frame
    // The 240-frame fades end at 480 + 240 = 720 and begin at 3840 - 240 = 3600; between them the
    // grains carry full weight.
    for (std::size_t i = 720; i < 3600; ++i) {
        EXPECT_NEAR(context.pcm.samples[i], untouched.pcm.samples[i], 2e-3) << i;  // periods reproduced
    }
}

}  // namespace
}  // namespace pitch
