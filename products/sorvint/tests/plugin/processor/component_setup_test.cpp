// The component's set-up, activation, silence flags, controller and units.
#include "sorvint/plugin/processor/component.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "plugin/processor/host_fixture.hpp"
#include "plugin/state/fake_handler.hpp"
#include "plugin/state/param_ids.hpp"
#include "rack/service/chain/prepared_chain.hpp"

namespace sorvint {
namespace {

using testing::master_level_id;
using testing::Plugin;
using testing::switch_id;

// The order shows in what is left behind. A wrong sample size or frame count returns before the
// block limit is stored; a wrong rate is found only afterwards, so the call fails with the new
// limit already in place.
TEST(SetupProcessing, ChecksItsArgumentsInOrder) {
    struct Case {
        const char* name;
        double rate;
        std::int32_t frames;
        std::int32_t sample_size;
        vst3_tresult expected;
        std::uint64_t max_after;
    };
    // 8192 is the limit a fresh plug-in starts with, so it marks the rows that stored nothing. The
    // row with 7999.9 Hz and 256 frames is refused but leaves 256. Both ends of the rate range,
    // 8000 and 384000, are accepted, as is the largest block of 8192 frames.
    const Case cases[] = {
        {"64-bit samples", 48000.0, 256, VST3_SAMPLE_64, VST3_RESULT_FALSE, 8192},
        {"no frames", 48000.0, 0, VST3_SAMPLE_32, VST3_INVALID_ARGUMENT, 8192},
        {"8193 frames", 48000.0, 8193, VST3_SAMPLE_32, VST3_INVALID_ARGUMENT, 8192},
        {"rate just below 8000 still sets the limit", 7999.9, 256, VST3_SAMPLE_32, VST3_INVALID_ARGUMENT, 256},
        {"rate not finite", std::numeric_limits<double>::quiet_NaN(), 300, VST3_SAMPLE_32, VST3_INVALID_ARGUMENT, 300},
        {"8000 Hz", 8000.0, 512, VST3_SAMPLE_32, VST3_RESULT_OK, 512},
        {"384000 Hz", 384000.0, 8192, VST3_SAMPLE_32, VST3_RESULT_OK, 8192},
        {"384000.6 Hz", 384000.6, 64, VST3_SAMPLE_32, VST3_INVALID_ARGUMENT, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plugin p;
        EXPECT_EQ(p.setup(c.rate, c.frames, c.sample_size), c.expected);
        EXPECT_EQ(p.object->max_block_frames.load(), c.max_after);
    }
    Plugin p;
    // A host may give a fractional rate; the engine and the meters both get the whole number
    // 44100.
    EXPECT_EQ(p.setup(44100.4, 512), VST3_RESULT_OK);
    EXPECT_EQ(p.object->engine.hold().value()->sample_rate, 44100u);
    EXPECT_EQ(p.object->controls->meter_rate.load(), 44100u);
    ASSERT_EQ(p.component().set_active(p.component_self(), 1), VST3_RESULT_OK);
    // An active component refuses a new set-up before it stores anything, so unlike a bad rate
    // this call leaves the old block limit too.
    EXPECT_EQ(p.setup(96000.0, 128), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(p.object->max_block_frames.load(), 512u);
    EXPECT_EQ(p.object->engine.hold().value()->sample_rate, 44100u);
}

// A host that only re-reads the latency after a restart (Ardour 7 does not
// re-activate) gets the rack's latency at once, active or not.
TEST(Latency, TheReportedLatencyIsTheRacksAtOnceActiveOrNot) {
    struct Case {
        const char* name;
        bool active;
        fx::GuardMode guard;
        bool pitch_tune;
        std::uint32_t expected;  // at 96000 Hz
    };
    // The two shares add up: the true-peak guard brings 384 samples and Pitch Tune 1250, so both
    // together report 1634. The live guard adds nothing.
    const Case cases[] = {
        {"inactive, live", false, fx::GuardMode::Live, false, 0},
        {"inactive, true peak", false, fx::GuardMode::TruePeak, false, 384},
        {"active, true peak switched on", true, fx::GuardMode::TruePeak, false, 384},
        {"active, true peak and Pitch Tune", true, fx::GuardMode::TruePeak, true, 384 + 1250},
        {"active, Pitch Tune alone", true, fx::GuardMode::Live, true, 1250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plugin p;
        ASSERT_EQ(p.setup(96000.0, 512), VST3_RESULT_OK);
        if (c.active) {
            ASSERT_EQ(p.component().set_active(p.component_self(), 1), VST3_RESULT_OK);
        }
        rack::RackState rack = rack::rack_default();
        rack.guard.mode = c.guard;
        rack.modules[rack::kind_index(rack::ModuleKind::Pitch)].enabled = c.pitch_tune ? 1 : 0;
        // This changes the shared controls without going through the engine, and no block has run
        // yet, so the latency read next has to follow the published rack.
        controls_publish_rack(*p.object->controls, rack);
        EXPECT_EQ(p.processor().get_latency_samples(p.processor_self()), c.expected);
        // Only the guard's share is kept here; Pitch Tune's 1250 samples must not appear in it.
        EXPECT_EQ(p.object->controls->host_guard_latency.load(), c.guard == fx::GuardMode::TruePeak ? 384u : 0u);
        // The chain runs the mode the latency says from the next block.
        testing::Block b(64);
        ASSERT_EQ(p.process(b), VST3_RESULT_OK);
        EXPECT_EQ(rack::prepared_chain_latency_samples(p.object->engine.hold().value()->chain), c.expected);
    }
}

TEST(Latency, ARateThatChangesTheLatencyTheHostReadAsksItToReadAgain) {
    Plugin p;
    testing::FakeHandler handler;
    p.controller().set_component_handler(p.controller_self(), handler.ptr());
    ASSERT_EQ(p.setup(48000.0, 512), VST3_RESULT_OK);
    rack::RackState rack = rack::rack_default();
    rack.modules[rack::kind_index(rack::ModuleKind::Pitch)].enabled = 1;
    controls_publish_rack(*p.object->controls, rack);
    // The read has to come before the rate changes: the request to read again concerns a latency
    // the host has already been given. Pitch Tune is on because its share depends on the rate.
    const std::uint32_t at_48k = p.processor().get_latency_samples(p.processor_self());
    // Only the block size differs from the first set-up. If this queued a request, the exact
    // comparison below would find two entries.
    ASSERT_EQ(p.setup(48000.0, 256), VST3_RESULT_OK);  // the same rate: nothing to read
    ASSERT_EQ(p.setup(96000.0, 512), VST3_RESULT_OK);
    p.controller().get_param_normalized(p.controller_self(), 0);  // a host call delivers
    // Comparing the whole list also proves that the request came once and that nothing else was
    // sent.
    EXPECT_EQ(handler.received(), (std::vector<HostNotification>{
                                      {NotificationKind::RestartLatency, VST3_RESTART_LATENCY_CHANGED, 0.0}}));
    EXPECT_NE(p.processor().get_latency_samples(p.processor_self()), at_48k);
}

TEST(SilenceFlags, ZeroOfEitherSignIsSilentNaNIsNot) {
    struct Case {
        const char* name;
        std::vector<float> left, right;
        std::uint64_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Bit 0 stands for the left channel and bit 1 for the right, set when the channel is silent.
    // NaN on the right therefore leaves 1, and sound on the left leaves 2. There is no threshold:
    // even 1e-30 counts as sound.
    const Case cases[] = {
        {"zeros", {0.0f, 0.0f}, {0.0f, 0.0f}, 3},
        {"negative zero", {0.0f, -0.0f}, {-0.0f, 0.0f}, 3},
        {"NaN on the right", {0.0f, 0.0f}, {0.0f, nan}, 1},
        {"sound on the left", {1e-30f, 0.0f}, {0.0f, 0.0f}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(output_silence_flags(c.left.data(), c.right.data(), 2), c.expected);
    }
}

TEST(Controller, ParameterSlotsAnswerTheHost) {
    Plugin p;
    const auto& c = p.controller();
    void* self = p.controller_self();
    EXPECT_EQ(c.get_parameter_count(self), 226);  // the rack's 225 and the program change
    // One buffer of 128 units, the size of a VST3 text field, serves the calls below both as input
    // and as output, so each new input must bring its own terminating zero.
    char16_t text[128] = u"TRUE";
    // Neither of the results expected below is 0.25, so a call that returned OK without writing
    // the value would be noticed.
    double value = 0.25;
    EXPECT_EQ(c.get_param_value_by_string(self, switch_id(rack::ModuleKind::Gate), text, &value), VST3_RESULT_OK);
    EXPECT_EQ(value, 1.0);
    // Spaces around the text and the unit behind the number are accepted; -6 dB lies at the middle
    // of the level's range.
    std::u16string padded = u"  -6 dB ";
    std::copy(padded.begin(), padded.end(), text);
    text[padded.size()] = 0;
    EXPECT_EQ(c.get_param_value_by_string(self, master_level_id(), text, &value), VST3_RESULT_OK);
    EXPECT_EQ(value, 0.5);
    // A high surrogate without its partner is not valid UTF-16, so the text is refused rather than
    // read as a number.
    const char16_t unpaired[] = {0xD800, 0};
    std::copy(std::begin(unpaired), std::end(unpaired), text);
    EXPECT_EQ(c.get_param_value_by_string(self, master_level_id(), text, &value), VST3_INVALID_ARGUMENT);

    // A switch takes the value but keeps only off or on: 0.3 is accepted and reads back as 0. The
    // Reverb is then off, which fits the tail of 0 samples.
    EXPECT_EQ(c.set_param_normalized(self, switch_id(rack::ModuleKind::Reverb), 0.3), VST3_RESULT_OK);
    EXPECT_EQ(c.get_param_normalized(self, switch_id(rack::ModuleKind::Reverb)), 0.0);
    EXPECT_EQ(p.processor().get_tail_samples(p.processor_self()), 0u);
    EXPECT_EQ(c.get_param_string_by_value(self, switch_id(rack::ModuleKind::Reverb), 0.9, text), VST3_RESULT_OK);
    EXPECT_EQ(std::u16string(text), u"On");
    // A normalized value above 1 is held at 1, so 2.0 gives the top of the level range, 12 dB.
    EXPECT_EQ(c.normalized_param_to_plain(self, master_level_id(), 2.0), 12.0);
}

TEST(Units, NamesAndSelection) {
    Plugin p;
    const auto& u = p.units();
    void* self = p.units_self();
    EXPECT_EQ(u.get_unit_count(self), 23);
    struct Case {
        std::int32_t index;
        std::u16string name;
        std::int32_t parent, list;
    };
    // Unit 0 is the root: it has no parent (-1) and is the only one with a program list. The
    // others hang directly below it with list -1. Index and id must agree, so the order of the
    // rows is part of the check.
    const Case cases[] = {{0, u"Sorvint", -1, 0},          {1, u"Breath Gate", 0, -1},
                          {2, u"Pitch Tune", 0, -1},       {3, u"De-Esser", 0, -1},
                          {4, u"De-Harsh", 0, -1},         {5, u"Opto Comp", 0, -1},
                          {6, u"Tube Pre", 0, -1},         {7, u"Vocal EQ", 0, -1},
                          {8, u"Air Exciter", 0, -1},      {9, u"Formant", 0, -1},
                          {10, u"Harmonizer", 0, -1},      {11, u"Doubler", 0, -1},
                          {12, u"Dimension", 0, -1},       {13, u"Radio FX", 0, -1},
                          {14, u"Vocal Delay", 0, -1},     {15, u"Vocal Space", 0, -1},
                          {16, u"True Limiter", 0, -1},    {17, u"Master", 0, -1},
                          {18, u"Dynamic EQ", 0, -1},      {19, u"Stereo Expander", 0, -1},
                          {20, u"Acoustic Room", 0, -1},   {21, u"Resonance Suppressor", 0, -1},
                          {22, u"Stereo Detune", 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Vst3UnitInfo info{};
        ASSERT_EQ(u.get_unit_info(self, c.index, &info), VST3_RESULT_OK);
        EXPECT_EQ(info.id, c.index);
        EXPECT_EQ(std::u16string(info.name), c.name);
        EXPECT_EQ(info.parent_unit_id, c.parent);
        EXPECT_EQ(info.program_list_id, c.list);
    }
    Vst3UnitInfo none{};
    EXPECT_EQ(u.get_unit_info(self, -1, &none), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(u.get_unit_info(self, 23, &none), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(u.get_unit_info(self, 0, nullptr), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(u.select_unit(self, 17), VST3_RESULT_OK);
    // The refused selection must leave 17 selected, which the next line reads back.
    EXPECT_EQ(u.select_unit(self, 23), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(u.get_selected_unit(self), 17);
    // Starts at a value other than the root's 0, so the check sees whether the call wrote it.
    vst3_unit_id unit = 5;
    EXPECT_EQ(u.get_unit_by_bus(self, 0, 0, 0, 0, &unit), VST3_RESULT_OK);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(u.get_unit_by_bus(self, 0, 0, 0, 0, nullptr), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(u.get_program_list_count(self), 1);
}

}  // namespace
}  // namespace sorvint
