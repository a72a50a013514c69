/*
 * Checks how host and plugin settle the speaker arrangements of the audio buses. Negotiation takes
 * a component, its audio processor and an optional sidechain bus index, and answers with the
 * channels and active flag of the input and output buses, or with an error. Fixture components
 * play the plugin, and the call log shows which arrangements they were offered. The helpers that
 * turn channel counts into masks and gather per-bus answers are tested on plain values.
 */
#include "vst3host/model/bus_arrangement.hpp"

#include <gtest/gtest.h>

#include "hosted_fixture.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;
using ::testing::ElementsAre;

TEST(NegotiateBusArrangements, LayoutsAndRefusals) {
    const std::vector<BusChannels> stereo_main{{2, true}};
    // Sixteen stereo inputs of which only the main bus, index 0, is active; asking for sidechain 1
    // must switch on that one bus and leave the other fourteen off.
    std::vector<BusChannels> sixteen(16, BusChannels{2, false});
    sixteen[0].active = true;
    std::vector<BusChannels> sixteen_with_sidechain = sixteen;
    sixteen_with_sidechain[1].active = true;
    struct Case {
        const char* stem;
        std::optional<std::uint32_t> sidechain;
        std::optional<BusLayout> layout;
        std::string error;
    };
    // Sixteen inputs pass and seventeen are refused. Sidechain 0 fails because index 0 is the main
    // bus, and 16 fails because the last of sixteen buses has index 15.
    const Case cases[] = {
        {"FixtureGain", std::nullopt, BusLayout{stereo_main, stereo_main}, ""},
        {"SixteenInputs", std::nullopt, BusLayout{sixteen, stereo_main}, ""},
        {"SixteenInputs", 1, BusLayout{sixteen_with_sidechain, stereo_main}, ""},
        {"SeventeenInputs", std::nullopt, std::nullopt,
         "invalid audio configuration: plugin declares unsupported audio bus count (17 in, 1 out)"},
        {"FixtureGain", 0, std::nullopt, "invalid audio configuration: no auxiliary audio input bus 0"},
        {"SixteenInputs", 16, std::nullopt, "invalid audio configuration: no auxiliary audio input bus 16"},
        {"ThreeChannelAux", 1, std::nullopt, "invalid audio configuration: sidechain bus 1 has 3 channels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stem) + " sidechain " + (c.sidechain ? std::to_string(*c.sidechain) : "none"));
        CallLog log;
        const FixtureComponent made = make_component(c.stem);
        auto layout =
            negotiate_bus_arrangements(made.instance.component.get(), made.instance.audio_processor.get(), c.sidechain);
        if (c.layout) {
            ASSERT_TRUE(layout.has_value()) << layout.error().message();
            EXPECT_EQ(*layout, *c.layout);
        } else {
            ASSERT_FALSE(layout.has_value());
            EXPECT_EQ(layout.error().message(), c.error);
        }
    }
}

TEST(NegotiateBusArrangements, TooManyBusesFailBeforeAnyArrangementIsSet) {
    CallLog log;
    const FixtureComponent made = make_component("SeventeenInputs");
    EXPECT_FALSE(
        negotiate_bus_arrangements(made.instance.component.get(), made.instance.audio_processor.get(), std::nullopt));
    EXPECT_TRUE(lines_with(log, "setBusArrangements").empty());
}

TEST(NegotiateBusArrangements, APluginRefusingStereoGetsItsOwnListsBack) {
    CallLog log;
    const FixtureComponent made = make_component("MonoOnly");
    auto layout =
        negotiate_bus_arrangements(made.instance.component.get(), made.instance.audio_processor.get(), std::nullopt);
    ASSERT_TRUE(layout.has_value()) << layout.error().message();
    EXPECT_EQ(*layout, (BusLayout{{{1, true}}, {{1, true}}}));
    // The log writes the masks in hexadecimal: stereo (3) is offered first, and after the refusal
    // the plugin's own mono arrangement (80000) is set in both directions. The returned layout
    // therefore has one channel on each side.
    EXPECT_THAT(lines_with(log, "setBusArrangements"), ElementsAre("component setBusArrangements in 3 out 3",
                                                                   "component setBusArrangements in 80000 out 80000"));
}

TEST(SpeakerArrangements, MasksForChannelCounts) {
    struct Case {
        std::int32_t channels;
        std::optional<vst3_speaker_arrangement> mask;
    };
    // One channel has a mask of its own; from two channels on, the lowest bits are set, one per
    // channel, so 3 gives 7 and 8 gives 0xFF. 64 channels get the same 63-bit mask as 63, and
    // counts below one have none.
    const Case cases[] = {{-1, std::nullopt},       {0, std::nullopt},       {1, 0x80000}, {2, 3}, {3, 7}, {8, 0xFF},
                          {63, 0x7FFFFFFFFFFFFFFF}, {64, 0x7FFFFFFFFFFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        EXPECT_EQ(arrangement_for_channels(c.channels), c.mask);
    }
}

TEST(CollectBusArrangements, TheFirstMissingArrangementFails) {
    const std::optional<vst3_speaker_arrangement> complete[] = {3, 0x80000};
    EXPECT_EQ(collect_bus_arrangements(BusDirection::Input, complete),
              (std::vector<vst3_speaker_arrangement>{3, 0x80000}));
    // Buses 1 and 2 are both missing, so the error naming bus 1 shows that the first gap is the
    // one reported.
    const std::optional<vst3_speaker_arrangement> gaps[] = {3, std::nullopt, std::nullopt};
    auto collected = collect_bus_arrangements(BusDirection::Output, gaps);
    ASSERT_FALSE(collected.has_value());
    EXPECT_EQ(collected.error().message(),
              "invalid audio configuration: plugin omitted the speaker arrangement for Output bus 1");
}

}  // namespace
}  // namespace vst3host
