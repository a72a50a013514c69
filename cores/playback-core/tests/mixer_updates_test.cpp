/*
 * Checks how a mixer state picks up new settings and player values at the start of an audio block,
 * and how a live strip turns its controls into filter coefficients and pan gains. The tests
 * publish through the sending ends held in a Rig, call take_mixer_updates once per block and look
 * at the state. Replaced values travel back to their producers, and a counting allocator confirms
 * that the audio side neither allocates nor frees.
 */
#include "playback/live_strip.hpp"
#include "playback/mixer_updates.hpp"

#include "test_support/counting_allocator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace playback {
namespace {

using Audio = std::vector<float>;
using State = StudioMixerState<Audio, Audio, Audio>;

// The control side of a renderer's mixer state and the state itself.
struct Rig {
    concurrency::SettingsSender<fx::TrackStripSettings> effect_sender;
    std::vector<concurrency::SettingsSender<fx::LiveStripControls>> strip_senders;
    std::vector<concurrency::MailboxProducer<Audio>> track_producers;
    concurrency::MailboxProducer<Audio> renderer_producer;
    concurrency::MailboxProducer<Audio> live_producer;
    State state;
};

// Tracks, strip channels and track mailboxes are counted separately, so a test can give the state
// more channels than tracks or fewer mailboxes.
Rig make_rig(std::size_t tracks, std::size_t strip_channels, std::size_t track_mailboxes) {
    auto effects = concurrency::new_settings_channel<fx::TrackStripSettings>(4);
    auto renderer = concurrency::new_owned_mailbox<Audio>(2);
    auto live = concurrency::new_owned_mailbox<Audio>(2);
    // State is filled by position, so these arguments must follow the order of its members. The
    // three empty braces are vectors that the loops below fill.
    Rig rig{std::move(effects.sender), {}, {}, std::move(renderer.producer), std::move(live.producer),
            State{fx::new_track_strip(48000.0f, {}), std::move(effects.receiver), {}, {}, {},
                  std::move(renderer.consumer), Audio(16, 0.0f), std::move(live.consumer)}};
    for (std::size_t i = 0; i < tracks; ++i) rig.state.tracks.push_back({new_live_strip(48000.0f), Audio(16, 0.0f)});
    for (std::size_t i = 0; i < strip_channels; ++i) {
        auto channel = concurrency::new_settings_channel<fx::LiveStripControls>(4);
        rig.strip_senders.push_back(std::move(channel.sender));
        rig.state.strip_settings.push_back(std::move(channel.receiver));
    }
    for (std::size_t i = 0; i < track_mailboxes; ++i) {
        auto mailbox = concurrency::new_owned_mailbox<Audio>(2);
        rig.track_producers.push_back(std::move(mailbox.producer));
        rig.state.track_mailboxes.push_back(std::move(mailbox.consumer));
    }
    return rig;
}

TEST(MixerUpdates, OneBlockAdoptsEveryChannelAndMailbox) {
    Rig rig = make_rig(2, 3, 1);
    fx::TrackStripSettings effects;
    effects.middle_gain_db = 3;
    rig.effect_sender.publish(effects);
    // Low cuts of 100, 110 and 120 Hz tell the channels apart, so settings that reach the wrong
    // strip show up.
    for (std::size_t i = 0; i < 3; ++i) rig.strip_senders[i].publish({0.5f, 100.0f + 10.0f * i, 1.0f});
    ASSERT_TRUE(rig.track_producers[0].publish(Audio(16, 1.0f)));
    ASSERT_TRUE(rig.renderer_producer.publish(Audio(16, 2.0f)));
    ASSERT_TRUE(rig.live_producer.publish(Audio(16, 3.0f)));

    // The live value is handed to the caller instead of being stored in the state, unlike the
    // track and renderer values.
    auto live = take_mixer_updates(rig.state);
    ASSERT_TRUE(live);
    EXPECT_EQ((**live)[0], 3.0f);
    EXPECT_EQ(rig.state.track_effects.settings.middle_gain_db, 3.0f);
    EXPECT_EQ(rig.state.tracks[0].strip.controls.low_cut_hz, 100.0f);
    EXPECT_EQ(rig.state.tracks[1].strip.controls.low_cut_hz, 110.0f);
    EXPECT_EQ(rig.state.tracks[0].value[0], 1.0f);
    EXPECT_EQ(rig.state.tracks[1].value[0], 0.0f);  // no mailbox for track 1
    EXPECT_EQ(rig.state.renderer_value[0], 2.0f);

    // The third strip channel has no track: its settings are still waiting.
    bool taken = false;
    EXPECT_TRUE(rig.state.strip_settings[2].adopt_newest([&](const fx::LiveStripControls& c) {
        taken = c.low_cut_hz == 120.0f;
    }));
    EXPECT_TRUE(taken);

    // The replaced player values came back for their producers to free.
    EXPECT_EQ(rig.track_producers[0].reclaim_returned_values(), 1u);
    EXPECT_EQ(rig.renderer_producer.reclaim_returned_values(), 1u);
    // The caller still holds the live value, so it has to be let go before its producer can get it
    // back.
    live.reset();
    EXPECT_EQ(rig.live_producer.reclaim_returned_values(), 1u);

    EXPECT_FALSE(take_mixer_updates(rig.state));  // nothing new
    // Matches the single effects message published above.
    EXPECT_EQ(rig.effect_sender.drain_before_publish(), 1u);
}

// Runs eight blocks with fresh settings and buffers in each, so every counted pass has real
// updates to adopt.
TEST(MixerUpdates, AudioThreadBlocksNeitherAllocateNorFree) {
    Rig rig = make_rig(2, 2, 2);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int block = 0; block < 8; ++block) {
        fx::TrackStripSettings effects;
        effects.highpass_hz = 80.0f + block;
        effects.low_shelf_gain_db = 0.5f * block;
        rig.effect_sender.publish(effects);
        for (auto& sender : rig.strip_senders) sender.publish({0.1f * block, 50.0f + block, 0.5f});
        for (auto& producer : rig.track_producers) ASSERT_TRUE(producer.publish(Audio(256, 0.1f * block)));
        ASSERT_TRUE(rig.renderer_producer.publish(Audio(256, 1.0f)));
        ASSERT_TRUE(rig.live_producer.publish(Audio(256, 0.5f)));
        std::vector<float> input(256);
        for (float& x : input) x = dist(rng);

        // Starts only after the publishing and the input vector, whose allocations belong to the
        // control side. The inner scope ends before the counts are read, so letting go of the live
        // value is measured too.
        test_support::AllocationCounter counter;
        {
            auto live = take_mixer_updates(rig.state);
            fx::TrackStrip& strip = rig.state.track_effects;
            for (float x : input) {
                // The first index picks the filter, 0 for the low shelf and 3 for the high pass,
                // and the second picks the channel.
                float l = fx::biquad_step(strip.low_shelf, strip.filter_states[0][0], x);
                l = fx::biquad_step(strip.high_pass, strip.filter_states[3][0], l);
                const float gain = fx::compressor_step(strip.compressor, l, l);
                process_reverb_sample(strip.reverb, l * gain, l * gain);
            }
            // Resetting the strip can happen on the audio thread, so one block measures that as
            // well.
            if (block == 4) fx::reset_track_effects(strip);
        }
        EXPECT_EQ(counter.allocations(), 0u) << block;
        EXPECT_EQ(counter.frees(), 0u) << block;
    }
    // The last block is number 7, so the track must hold that block's buffer.
    EXPECT_EQ(rig.state.tracks[1].value[0], 0.1f * 7);
}

// The cutoff is compared with the last designed one, not the last requested one: 100.2 is 0.2 from
// 100.0 and is ignored, then 100.3 is 0.3 from 100.0 and triggers a new design.
TEST(LiveStrip, LowCutIsRedesignedOnlyWhenItMovesMoreThanAQuarterHertz) {
    struct Step {
        const char* name;
        float low_cut_hz;
        float designed_hz;  // the cutoff the coefficients belong to afterwards
    };
    const Step steps[] = {
        {"first design", 100.0f, 100.0f},
        {"moves 0.2 Hz", 100.2f, 100.0f},
        {"moves 0.3 Hz", 100.3f, 100.3f},
        {"off keeps the design", 0.0f, 100.3f},
        {"back within a quarter", 100.5f, 100.3f},
        {"limited to 260 Hz", 400.0f, 260.0f},
    };
    // One strip goes through all the rows, so each depends on the ones before it and their order
    // matters.
    LiveStrip strip = new_live_strip(48000.0f);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        update_live_strip(strip, {0.0f, s.low_cut_hz, 1.0f});
        EXPECT_EQ(strip.low_cut_design_hz, s.designed_hz);
        // Checks the coefficients as well, so the stored cutoff can't drift away from the filter
        // in use.
        EXPECT_EQ(strip.low_cut, fx::highpass_coefficients(s.designed_hz, 48000.0f, 0.707f));
    }
    // A rate below 591 Hz puts 0.44 x rate under the 260 Hz ceiling.
    LiveStrip slow = new_live_strip(400.0f);
    // Here the ceiling is 0.44 x 400 = 176 Hz, below the 250 Hz asked for.
    update_live_strip(slow, {0.0f, 250.0f, 1.0f});
    EXPECT_EQ(slow.low_cut_design_hz, 0.44f * 400.0f);
}

// The expected gains are the cosine and sine of (pan + 1) x pi / 4. Pan -0.5 gives pi / 8, so
// about 0.924 left and 0.383 right, whose squares 0.854 and 0.146 add up to 1.
TEST(LiveStrip, PanGainsHaveEqualPower) {
    struct Case {
        const char* name;
        float pan;
        float left;
        float right;
    };
    const float half = std::sqrt(0.5f);
    const Case cases[] = {
        {"hard left", -1.0f, 1.0f, 0.0f},
        {"centre", 0.0f, half, half},
        {"hard right", 1.0f, 0.0f, 1.0f},
        {"beyond right is clamped", 3.0f, 0.0f, 1.0f},
        {"NaN is centre", std::numeric_limits<float>::quiet_NaN(), half, half},
        {"half left", -0.5f, static_cast<float>(std::cos(std::numbers::pi / 8)),
         static_cast<float>(std::sin(std::numbers::pi / 8))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveStrip strip = new_live_strip(48000.0f);
        update_live_strip(strip, {c.pan, 0.0f, 0.0f});
        // Float rounding of cos and sin only.
        EXPECT_NEAR(strip.pan_left, c.left, 1e-6);
        EXPECT_NEAR(strip.pan_right, c.right, 1e-6);
        EXPECT_NEAR(strip.pan_left * strip.pan_left + strip.pan_right * strip.pan_right, 1.0f, 1e-6);
    }
}

}  // namespace
}  // namespace playback
