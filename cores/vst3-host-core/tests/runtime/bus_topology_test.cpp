/*
 * Checks how a component's audio buses are read, how a requested layout is bound to them, and how
 * event buses are listed and selected. Each test makes a fixture component by name, hands its raw
 * interface pointers to the function under test and compares the result or the exact error text.
 * The fixture object stays in scope for as long as those pointers are used.
 */
#include "vst3host/runtime/bus_topology.hpp"

#include <gtest/gtest.h>

#include "hosted_fixture.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;
using ::testing::ElementsAre;

TEST(AudioTopology, ReadsEveryBusWithItsArrangement) {
    const FixtureComponent made = make_component("ThreeChannelAux");
    auto topology = audio_topology(made.instance.component.get(), made.instance.audio_processor.get());
    ASSERT_TRUE(topology.has_value()) << topology.error().message();
    ASSERT_EQ(topology->inputs.size(), 2u);
    ASSERT_EQ(topology->outputs.size(), 1u);
    // An arrangement is a mask with one bit per speaker, so it agrees with the channel count: 3
    // has two bits for two channels, 7 has three bits for three.
    EXPECT_EQ(topology->inputs[0], (AudioBusInfo{3, "Main", 2, 0, VST3_BUS_MAIN, true, false}));
    EXPECT_EQ(topology->inputs[1], (AudioBusInfo{7, "Aux", 3, 1, VST3_BUS_AUX, false, false}));
    EXPECT_EQ(topology->outputs[0], (AudioBusInfo{3, "Main", 2, 0, VST3_BUS_MAIN, true, false}));

    const FixtureComponent many = make_component("SeventeenInputs");
    // Seventeen buses are refused outright; the list is not cut down to the first 16.
    auto refused = audio_topology(many.instance.component.get(), many.instance.audio_processor.get());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "invalid audio configuration: plugin reported 17 Input buses (max 16)");
}

TEST(ApplyRequestedLayout, BindsAndChecksTheArrangements) {
    struct Case {
        const char* name;
        const char* stem;
        AudioLayoutRequest request;
        std::string error;  // empty: accepted
    };
    // Each request lists inputs, then outputs, as a bus index with an optional arrangement. The
    // second case names input bus 1 before bus 0, so the order is free. Arrangements in error
    // texts are hexadecimal: mono is 1 << 19, shown as 80000.
    const Case cases[] = {
        {"mono both ways", "FixtureGain", {{{0, VST3_SPEAKER_MONO}}, {{0, VST3_SPEAKER_MONO}}}, ""},
        {"the current arrangements", "ThreeChannelAux", {{{1, std::nullopt}, {0, 0}}, {{0, std::nullopt}}}, ""},
        {"kResultFalse with the arrangement taken", "TakesButAnswersFalse", {{{0, VST3_SPEAKER_MONO}}, {}}, ""},
        {"output bus 0 twice",
         "FixtureGain",
         {{}, {{0, std::nullopt}, {0, VST3_SPEAKER_STEREO}}},
         "VST3 Output bus 0 is bound more than once"},
        {"a missing input bus", "FixtureGain", {{{1, std::nullopt}}, {}}, "VST3 Input bus 1 is unavailable for audio"},
        {"an arrangement the plugin keeps its own against",
         "MonoOnly",
         {{{0, VST3_SPEAKER_STEREO}}, {}},
         "invalid audio configuration: Input bus 0 requested speaker arrangement Some(3), plugin reports Some(80000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FixtureComponent made = make_component(c.stem);
        auto bound =
            apply_requested_layout(made.instance.component.get(), made.instance.audio_processor.get(), c.request);
        if (!c.error.empty()) {
            ASSERT_FALSE(bound.has_value());
            EXPECT_EQ(bound.error().message(), c.error);
            continue;
        }
        ASSERT_TRUE(bound.has_value()) << bound.error().message();
        EXPECT_EQ(bound->inputs.size(), c.request.inputs.size());
        EXPECT_EQ(bound->outputs.size(), c.request.outputs.size());
        // The returned topology must describe the buses as they are after binding. That is why an
        // answer of kResultFalse can be accepted: what the plug-in then reports decides, not its
        // return code.
        for (const BoundBus& bus : bound->inputs) {
            EXPECT_EQ(bound->topology.inputs[bus.bus_index].arrangement, bus.arrangement);
        }
        for (const BoundBus& bus : bound->outputs) {
            EXPECT_EQ(bound->topology.outputs[bus.bus_index].arrangement, bus.arrangement);
        }
    }
}

TEST(ApplyRequestedLayout, SendsNothingWhenTheBusesAlreadyMatch) {
    CallLog log;
    const FixtureComponent made = make_component("MonoOnly");
    const AudioLayoutRequest request{{{0, VST3_SPEAKER_MONO}}, {{0, std::nullopt}}};
    ASSERT_TRUE(apply_requested_layout(made.instance.component.get(), made.instance.audio_processor.get(), request));
    // The log was opened before the component was made, so this also rules out a call during
    // creation.
    EXPECT_TRUE(lines_with(log, "setBusArrangements").empty());
}

TEST(EventBusInfos, SelectionsAndUnavailableBuses) {
    const FixtureComponent made = make_component("FixtureGain");
    Vst3IComponent* component = made.instance.component.get();
    auto every = event_bus_infos(component, BusDirection::Input, std::nullopt);
    ASSERT_TRUE(every.has_value());
    EXPECT_THAT(*every, ElementsAre(EventBusInfo{"", 16, 0, true}));
    // Having no event output buses is a success with an empty list, not an error.
    EXPECT_TRUE(event_bus_infos(component, BusDirection::Output, std::nullopt)->empty());

    // The error names the first index that does not exist. Input bus 0 is there, so 1 is reported;
    // there are no outputs, so 0 is.
    const std::uint32_t missing[] = {0, 1};
    EXPECT_EQ(event_bus_infos(component, BusDirection::Input, missing).error().message(),
              "VST3 event input bus 1 is unavailable");
    EXPECT_EQ(activate_event_buses(component, BusDirection::Output, missing).error().message(),
              "VST3 event output bus 0 is unavailable");
}

}  // namespace
}  // namespace vst3host
