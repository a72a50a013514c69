// A rendered audition block, with every hand-over taken in it, allocates,
// frees and locks nothing, and makes no system call.
#include "playback/output/output_startup.hpp"

#include "audition/audition_fixtures.hpp"
#include "rendering/render_fixtures.hpp"

#include "test_support/counting_allocator.hpp"
#include "test_support/lock_counter.hpp"
#include "test_support/system_call_guard.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace playback {
namespace {

constexpr std::uint32_t kRate = 48000;

std::shared_ptr<const SharedPcmSource> shared_noise(std::uint64_t frames, std::uint32_t seed) {
    return make_shared_pcm_source(std::make_shared<const pcm::AudioBuffer>(testing::stereo_noise(frames, kRate, seed)));
}

// An audition with a new live track, a cue, effects, transport settings, a
// silence schedule and a seek waiting for its first block.
testing::RunningAudition busy_audition() {
    std::vector<TrackSource> sources;
    // The three tracks differ in storage and length, so one block reads an owned buffer, a shared
    // source and a planar track.
    sources.emplace_back(testing::stereo_noise(3000, kRate, 1));
    sources.emplace_back(shared_noise(2000, 2));
    sources.emplace_back(std::get<PlanarTrack>(testing::ramp_track(2500)));
    TransportSettings settings;
    settings.playing = true;
    auto running = testing::start_audition(std::move(sources), kRate, 1, settings);
    // The hand-overs below use both parts. A failed start is passed back as it is, for the
    // caller's assertion on the renderer.
    if (!running.renderer || !running.reply) return running;
    AuditionReply& reply = *running.reply;
    EXPECT_TRUE(admit_silence_schedule(running.renderer->studio, {{{2, {{300, 700}}}}, kRate}));
    EXPECT_TRUE(replace_live_track(reply.live, shared_noise(2000, 3)));
    EXPECT_TRUE(configure_cue_output(reply.cue, shared_noise(600, 4)));
    TrackEffectsSettings effects;
    effects.low_shelf_gain_db = 5.0f;
    effects.compressor_on = true;
    effects.bypass = false;
    for (auto& sender : reply.controls.track_effects) sender.publish(effects);
    // The seek to 250 lands inside the loop and ahead of the skipped region. The 12 blocks of 256
    // frames make 3072, nearly twice the 1600-frame loop, which leaves room to meet the skip and
    // the loop's end.
    settings.loop_range = pcm::FrameRange{200, 1800};
    settings.skip_region = pcm::FrameRange{900, 1000};
    settings.fade_time = 0.005f;
    settings.track_gains = {0.5f, 1.5f, 1.0f};
    reply.controls.transport.publish(settings);
    reply.controls.output_dynamics.publish(fx::OutputDynamicsSettings{});
    request_transport_seek(*reply.controls.shared, 250);
    return running;
}

float render_blocks(AuditionRenderer& audition) {
    // Fixed arrays on the stack, so the buffers add nothing to the allocation counts.
    std::array<float, 256> left{};
    std::array<float, 256> right{};
    float sum = 0.0f;
    for (int block = 0; block < 12; ++block) {
        // The block time is handed in as a constant, so this loop reads no clock itself.
        audition.set_block_time(std::chrono::steady_clock::time_point{});
        audition.render(left, right);
        for (std::size_t i = 0; i < left.size(); ++i) sum += left[i] + right[i];
    }
    return sum;
}

TEST(RendererRealtime, AuditionBlocksNeitherAllocateNorLock) {
    auto running = busy_audition();
    ASSERT_TRUE(running.renderer);
    // Created after the audition, whose setup allocates, so only the blocks and the hand-overs
    // taken in them are counted.
    test_support::AllocationCounter allocations;
    test_support::LockCounter locks;
    const float sum = render_blocks(*running.renderer);
    EXPECT_EQ(allocations.allocations(), 0u);
    EXPECT_EQ(allocations.frees(), 0u);
    EXPECT_EQ(locks.acquisitions(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
    // Without audible output, zero counts could come from a renderer that did no work.
    EXPECT_NE(sum, 0.0f);
}

TEST(RendererRealtime, AuditionBlocksMakeNoSystemCall) {
    // The waiting hand-overs are taken once, so this test needs an audition that has not rendered
    // yet.
    auto running = busy_audition();
    ASSERT_TRUE(running.renderer);
    EXPECT_TRUE(test_support::run_without_system_calls([&] { render_blocks(*running.renderer); }));
}

}  // namespace
}  // namespace playback
