// Dropping a renderer that still holds leases and boxes it could not hand
// back frees each value once, on the thread that drops it.
#include "playback/output/output_startup.hpp"

#include "audition/audition_fixtures.hpp"
#include "rendering/render_fixtures.hpp"

#include "test_support/counting_allocator.hpp"

#include <sync/settings_channel.hpp>

#include <gtest/gtest.h>


namespace concurrency::detail {

// Holds a settings channel's return ring busy, as a draining control side would.
struct ReturnRingProbe {
    template <class T>
    static void set_busy(SettingsSender<T>& sender, bool busy) {
        sender.state_->ring.lock_.store(busy);
    }
};

}  // namespace concurrency::detail

namespace playback {
namespace {

using concurrency::detail::ReturnRingProbe;
using testing::FreeLedger;
using testing::tracked_source;

constexpr std::uint32_t kRate = 48000;

// Renders as the stream thread would (on this thread, so that the counts of
// this thread stay whole); rendering allocates and frees nothing.
template <class Renderer>
void render_on_audio_thread(Renderer& renderer, std::size_t frames) {
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    testing::on_audio_thread = true;
    {
        test_support::AllocationCounter counter;
        renderer.render(left, right);
        EXPECT_EQ(counter.frees(), 0u);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    testing::on_audio_thread = false;
}

// Publishes into every settings channel while its ring is busy, so that the
// renderer holds each box back.
template <class Renderer>
void hold_back_boxes(Renderer& renderer, StudioControls& controls) {
    TransportSettings settings;
    settings.playing = true;
    settings.track_gains = {0.5f, 0.25f};
    TrackEffectsSettings effects;
    effects.middle_gain_db = 3.0f;
    effects.bypass = false;
    ReturnRingProbe::set_busy(controls.transport, true);
    ReturnRingProbe::set_busy(controls.output_dynamics, true);
    ReturnRingProbe::set_busy(controls.track_effects[0], true);
    controls.transport.publish(settings);
    controls.output_dynamics.publish(fx::OutputDynamicsSettings{});
    controls.track_effects[0].publish(effects);
    render_on_audio_thread(renderer, 16);
}

TEST(Teardown, DroppingARendererFreesEveryValueOnceOnTheDroppingThread) {
    for (const bool audition : {true, false}) {
        SCOPED_TRACE(audition ? "audition" : "studio");
        FreeLedger ledger(5);
        {
            test_support::AllocationCounter counter;
            {
                std::vector<TrackSource> sources;
                sources.emplace_back(tracked_source(testing::stereo_noise(4000, kRate, 1), ledger, 0));
                sources.emplace_back(tracked_source(testing::stereo_noise(4000, kRate, 2), ledger, 1));
                TransportSettings settings;
                settings.playing = true;
                if (audition) {
                    auto running = testing::start_audition(std::move(sources), kRate, 0, settings);
                    ASSERT_TRUE(running.renderer && running.reply);
                    AuditionReply& reply = *running.reply;
                    ASSERT_TRUE(replace_live_track(reply.live,
                                                   tracked_source(testing::stereo_noise(4000, kRate, 3), ledger, 2)));
                    ASSERT_TRUE(configure_cue_output(reply.cue,
                                                     tracked_source(testing::stereo_noise(900, kRate, 4), ledger, 3)));
                    render_on_audio_thread(*running.renderer, 32);
                    ASSERT_TRUE(configure_cue_output(reply.cue,
                                                     tracked_source(testing::stereo_noise(900, kRate, 5), ledger, 4)));
                    hold_back_boxes(*running.renderer, reply.controls);
                    // Crossfade, incoming and outgoing cue and three boxes held.
                    ASSERT_TRUE(running.renderer->studio.live->crossfade);
                    ASSERT_TRUE(running.renderer->incoming && running.renderer->outgoing);
                    ASSERT_TRUE(running.renderer->studio.transport_settings.held());
                    running.renderer.reset();
                    EXPECT_EQ(ledger.audio_thread_frees.load(), 0u);
                } else {
                    ledger.frees[2] = ledger.frees[3] = ledger.frees[4] = 1;  // no live track, no cue
                    auto [startup, waiting] = concurrency::make_bounded_channel<StartupMessage>(4);
                    auto slot = std::make_shared<StudioReportSlot>();
                    auto renderer = prepare_studio_output(
                        startup, StudioRequest{std::move(sources), 0, settings, {}, {}, kRate, slot});
                    ASSERT_TRUE(renderer);
                    auto report = take_studio_report(*slot);
                    ASSERT_TRUE(report);
                    hold_back_boxes(*renderer, report->controls);
                    ASSERT_TRUE(renderer->transport_settings.held());
                    ASSERT_TRUE(renderer->output_dynamics.held());
                    ASSERT_TRUE(renderer->track_effect_settings[0].held());
                    { StudioRenderer dropped = std::move(*renderer); }
                }
            }
            // Everything allocated on this thread since the counter began is freed again.
            EXPECT_EQ(counter.allocations(), counter.frees());
        }
        EXPECT_EQ(ledger.not_freed_once(), 0u);
        EXPECT_EQ(ledger.audio_thread_frees.load(), 0u);
    }
}

}  // namespace
}  // namespace playback
