/*
 * Exercises the exchange through which host, editor and audio thread share parameter values. A
 * write enters as a single slot value or as a whole rack, and generations from a common counter
 * tell which is newer. block() plays one audio block, which brings the engine's own rack up to
 * date. The usual test writes in a chosen order, runs a block and compares the engine with what
 * the exchange reports, so swapping a set and a publish changes what is tested.
 */
#include "sorvint/plugin/state/host_controls.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "plugin/state/param_ids.hpp"
#include "rack/domain/parameter/host_parameters.hpp"
#include "rack/domain/rack/rack_chain.hpp"

namespace sorvint {
namespace {

using rack::ModuleKind;
using testing::master_level_id;
using testing::switch_id;

constexpr std::uint32_t kParam = 5;  // a module control of the first kind

struct Exchange : ::testing::Test {
    std::shared_ptr<HostControls> controls = controls_new(48000);
    // Plays the audio thread's private copy. Writes to the exchange do not show here until block()
    // has run.
    rack::RackState engine = rack::rack_default();

    // True when a waiting rack was taken over; false while the hand-over is held elsewhere, and
    // the engine then stays as it was.
    bool block() { return controls_sync_into_engine(*controls, engine); }
    float engine_value(std::uint32_t id) const { return rack::param_get_normalized(id, engine); }

    // The engine holds exactly what the exchange reports.
    void expect_engine_matches_exchange() {
        // Taken once before the loop, so all ids are compared against the same state. The
        // comparison is exact because both sides are read from a RackState in the same way.
        const rack::RackState current = controls_current_rack(*controls);
        for (std::uint32_t id = 0; id < rack::kParamCount; ++id) {
            SCOPED_TRACE(id);
            EXPECT_EQ(rack::param_get_normalized(id, current), engine_value(id));
        }
    }
};

// Also gives the expected value of a control: setting 0.9 and reading it back shows what the
// control really holds, which may not be 0.9.
rack::RackState rack_with(std::uint32_t id, float normalized) {
    rack::RackState r = rack::rack_default();
    rack::param_set_normalized(id, r, normalized);
    return r;
}

TEST_F(Exchange, NewerSingleValueWinsOverAnEarlierWholeRack) {
    // If the default were already 0.9, the test would pass without the write having any effect.
    ASSERT_TRUE(rack::param_get_normalized(kParam, rack::rack_default()) != 0.9f);
    controls_publish_rack(*controls, rack_with(master_level_id(), 0.1f));
    controls_set_normalized(*controls, kParam, 0.9f);
    ASSERT_TRUE(block());
    EXPECT_FLOAT_EQ(engine_value(master_level_id()), 0.1f);
    EXPECT_EQ(engine_value(kParam), rack::param_get_normalized(kParam, rack_with(kParam, 0.9f)));
    expect_engine_matches_exchange();
}

TEST_F(Exchange, OlderSingleValueIsDroppedByALaterWholeRack) {
    const rack::RackState published = rack::rack_default();
    // The set gets the older generation and the publish the newer one, so the rack's own value for
    // kParam has to win.
    controls_set_normalized(*controls, kParam, 0.9f);
    controls_publish_rack(*controls, published);
    ASSERT_TRUE(block());
    EXPECT_EQ(engine_value(kParam), rack::param_get_normalized(kParam, published));
    expect_engine_matches_exchange();
}

TEST_F(Exchange, BusyHandOverKeepsTheRackAndItsLaterValuesWaiting) {
    controls_publish_rack(*controls, rack_with(master_level_id(), 0.2f));
    controls_set_normalized(*controls, kParam, 0.9f);
    {
        // Makes the sync find the hand-over taken. The block has to give up without waiting, and
        // the single value has to stay back with the rack: applied alone, it would leave the
        // engine in a mix that was never published.
        auto busy = controls->hand_over.hold();
        ASSERT_TRUE(busy);
        EXPECT_FALSE(block());
        EXPECT_EQ(engine_value(master_level_id()), rack::param_get_normalized(master_level_id(), rack::rack_default()));
        EXPECT_EQ(engine_value(kParam), rack::param_get_normalized(kParam, rack::rack_default()));
    }
    ASSERT_TRUE(block());
    EXPECT_FLOAT_EQ(engine_value(master_level_id()), 0.2f);
    EXPECT_EQ(engine_value(kParam), rack::param_get_normalized(kParam, rack_with(kParam, 0.9f)));
}

TEST_F(Exchange, OvertakenPublishChangesNothing) {
    rack::RackState true_peak = rack::rack_default();
    true_peak.guard.mode = fx::GuardMode::TruePeak;
    {
        // The braces end the hold before the publish and the read below.
        auto current = controls->current.hold();
        (*current)->generation = controls->generation_counter.load() + 100;  // a later publish got there first
    }
    // The rack asks for another guard mode, yet the result is false: an overtaken publish reports
    // no change, leaves the current rack alone and puts nothing in line for the engine.
    EXPECT_FALSE(controls_publish_rack(*controls, true_peak));
    EXPECT_EQ(controls_current_rack(*controls).guard.mode, fx::GuardMode::Live);
    EXPECT_EQ(controls->rack_pending.load(), 0);
}

TEST_F(Exchange, PublishReportsAGuardModeChange) {
    rack::RackState true_peak = rack::rack_default();
    true_peak.guard.mode = fx::GuardMode::TruePeak;
    // Live to TruePeak is a change; the same rack again is not. The editor's publish relies on
    // this to ask the host for one latency restart and not two.
    EXPECT_TRUE(controls_publish_rack(*controls, true_peak));
    EXPECT_FALSE(controls_publish_rack(*controls, true_peak));
    EXPECT_EQ(controls_current_rack(*controls).guard.mode, fx::GuardMode::TruePeak);
}

TEST_F(Exchange, SwitchesReadTheCurrentRackOtherParametersTheirSlot) {
    const std::uint32_t reverb = switch_id(ModuleKind::Reverb);
    controls_publish_rack(*controls, rack_with(reverb, 0.0f));
    EXPECT_EQ(controls_normalized(*controls, reverb), 0.0);
    // No block has run in between: the switch's new state can be read as soon as it is set.
    controls_set_normalized(*controls, reverb, 1.0f);
    EXPECT_EQ(controls_normalized(*controls, reverb), 1.0);
    controls_set_normalized(*controls, master_level_id(), 0.75f);
    EXPECT_EQ(controls_normalized(*controls, master_level_id()), 0.75);
    EXPECT_EQ(controls_normalized(*controls, 225), 0.0);
}

TEST_F(Exchange, GenerationAfterTheLastIsOne) {
    // The counter holds the last generation given out. After 0xFFFFFFFF the next is 1, so 0 is
    // skipped.
    controls_set_generation_counter(*controls, 0xFFFFFFFEu);
    EXPECT_EQ(controls_next_generation(*controls), 0xFFFFFFFFu);
    EXPECT_EQ(controls_next_generation(*controls), 1u);
    EXPECT_EQ(controls_next_generation(*controls), 2u);
}

TEST_F(Exchange, WritesStillWinAcrossTheCounterWrap) {
    // Leaves 15 generations before the wrap. Each round makes four writes, so twelve rounds carry
    // the counter well past it.
    controls_set_generation_counter(*controls, 0xFFFFFFF0u);
    block();  // the engine-lock holder re-stamps the old generations
    const std::uint32_t level = master_level_id();
    // Host, editor and restore writes each cross more of the wrap.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // Host values run from 0.10 to 0.21 and editor values from 0.50 to 0.61. The ranges never
        // meet, so a stale value cannot pass for the new one.
        const float host_value = 0.1f + 0.01f * static_cast<float>(round);
        controls_set_normalized(*controls, level, host_value);
        block();
        EXPECT_FLOAT_EQ(engine_value(level), host_value);

        const float editor_value = 0.5f + 0.01f * static_cast<float>(round);
        controls_publish_rack(*controls, rack_with(level, editor_value));
        block();
        EXPECT_FLOAT_EQ(engine_value(level), editor_value);
        EXPECT_FLOAT_EQ(controls_normalized(*controls, level), editor_value);

        controls_set_normalized(*controls, kParam, 0.9f);
        // Two sets with no block between them: the later one has to win even when the wrap falls
        // between their generations.
        controls_set_normalized(*controls, kParam, 0.1f);
        block();
        EXPECT_EQ(engine_value(kParam), rack::param_get_normalized(kParam, rack_with(kParam, 0.1f)));
    }
    EXPECT_LT(controls->generation_counter.load(), 0x100u);  // it did wrap
    expect_engine_matches_exchange();
}

TEST_F(Exchange, OldGenerationsAreRestampedInOrder) {
    // A rack, then a newer single value: both fall far behind the counter.
    controls_publish_rack(*controls, rack_with(master_level_id(), 0.2f));
    block();
    controls_set_normalized(*controls, master_level_id(), 0.6f);
    // Half the 32-bit range is where a wrapping comparison can no longer tell older from newer, so
    // the block has to renew the old generations.
    controls_set_generation_counter(*controls, controls->generation_counter.load() + 0x80000000u);
    block();
    for (std::uint32_t id = 0; id < rack::kParamCount; ++id) {
        // Unsigned subtraction gives the age across the wrap too: counter 2 and slot 0xFFFFFFFF
        // are 3 apart.
        EXPECT_LE(controls->generation_counter.load() - controls_slot_generation(*controls, id), 0x40000003u);
    }
    // The single value was newer than the rack and has to stay so after the renewal; with the
    // order lost, the rack's 0.2 would come back.
    EXPECT_FLOAT_EQ(controls_normalized(*controls, master_level_id()), 0.6f);
    EXPECT_FLOAT_EQ(engine_value(master_level_id()), 0.6f);
    // A fresh write still has to beat the renewed generations.
    controls_set_normalized(*controls, master_level_id(), 0.3f);
    block();
    EXPECT_FLOAT_EQ(engine_value(master_level_id()), 0.3f);
}

TEST_F(Exchange, AppliedValueSurvivesARackTakenAfterIt) {
    // The audio thread applies a host point after an editor publish but
    // before the block that takes the rack.
    controls_publish_rack(*controls, rack_with(master_level_id(), 0.2f));
    // The engine is changed first and the exchange told next. Without the second step, the block
    // that takes the waiting rack would put kParam back to that rack's value.
    rack::param_set_normalized(kParam, engine, 0.8f);
    controls_store_applied(*controls, kParam, 0.8f);
    ASSERT_TRUE(block());
    EXPECT_EQ(engine_value(kParam), rack::param_get_normalized(kParam, rack_with(kParam, 0.8f)));
    EXPECT_FLOAT_EQ(engine_value(master_level_id()), 0.2f);
    expect_engine_matches_exchange();
}

TEST_F(Exchange, RacingWritersAgreeWithTheEngineAtQuiescence) {
    std::atomic<bool> stop{false};
    std::thread editor([&] {
        // Fixed seeds repeat the values on each run; how the two threads interleave still varies.
        std::mt19937 random(7);
        for (int i = 0; i < 300; ++i) {
            const float v = static_cast<float>(random() % 1000) / 1000.0f;
            // Gives 30 rack publishes among 270 single sets.
            if (i % 10 == 0) {
                controls_publish_rack(*controls, rack_with(master_level_id(), v));
            } else {
                controls_set_normalized(*controls, static_cast<std::uint32_t>(random() % rack::kParamCount), v);
            }
        }
    });
    // Until it is joined, only this thread touches engine, so the engine needs no lock.
    std::thread audio([&] {
        std::mt19937 random(11);
        while (!stop.load()) {
            block();
            // A host queue point applied by the audio thread.
            const auto id = static_cast<std::uint32_t>(random() % rack::kParamCount);
            const float v = static_cast<float>(random() % 1000) / 1000.0f;
            // The engine gets the sanitized value and the exchange the raw one, so the final
            // comparison holds only if both end up the same.
            rack::param_set_normalized(id, engine, sanitize_parameter_value(id, v));
            controls_store_applied(*controls, id, v);
        }
    });
    // The editor is joined first so that the audio thread keeps running through all its writes.
    // The last block then runs on this thread and picks up what was still waiting.
    editor.join();
    stop.store(true);
    audio.join();
    block();
    expect_engine_matches_exchange();
}

TEST_F(Exchange, MetersStartSilentAndCarryTheCapture) {
    MeterReadings start = controls_meters(*controls);
    EXPECT_EQ(start.input_db, -60.0f);
    EXPECT_EQ(start.reduction_db, 0.0f);
    EXPECT_FALSE(start.clip);
    MeterReadings m;
    m.output_db = -3.0f;
    m.band_levels[2] = {1200.0f, -4.5f};
    m.clip = true;
    controls_capture_meters(*controls, m);
    const EditorSnapshot snap = editor_snapshot(*controls);
    EXPECT_EQ(snap.meter_rate, 48000u);
    EXPECT_EQ(snap.output_db, -3.0f);
    EXPECT_EQ(snap.band_levels[2].centre_hz, 1200.0f);
    EXPECT_TRUE(snap.clip);
    // A rate of 4000 is raised to 8000.
    EXPECT_EQ(controls_new(4000)->meter_rate.load(), 8000u);
}

TEST(TailWatch, FollowsSwitchesAtOnceAndTheChainOfTheCurrentRack) {
    auto controls = controls_new(48000);
    EXPECT_TRUE(tail_is_infinite(*controls));  // the default reverb
    // Counts at once, with no block: the answer comes from the exchange and not from an engine.
    controls_set_normalized(*controls, switch_id(ModuleKind::Reverb), 0.0f);
    EXPECT_FALSE(tail_is_infinite(*controls));

    rack::RackState r = rack::rack_default();
    r.modules[rack::kind_index(ModuleKind::Reverb)].enabled = 0;
    r.modules[rack::kind_index(ModuleKind::Chorus)].enabled = 0;
    // Removed first and enabled afterwards, so the flag is set whatever the removal does to it. An
    // enabled module outside the chain must not count.
    ASSERT_TRUE(rack::rack_chain_remove(r, ModuleKind::Delay));
    r.modules[rack::kind_index(ModuleKind::Delay)].enabled = 1;  // on, but not in the chain
    controls_publish_rack(*controls, r);
    EXPECT_FALSE(tail_is_infinite(*controls));

    // The rest of the rack is as before, so the added module alone turns the answer to infinite.
    ASSERT_TRUE(rack::rack_chain_add(r, ModuleKind::StereoDetune));
    r.modules[rack::kind_index(ModuleKind::StereoDetune)].enabled = 1;
    controls_publish_rack(*controls, r);
    EXPECT_TRUE(tail_is_infinite(*controls));
}

}  // namespace
}  // namespace sorvint
