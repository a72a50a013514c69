/*
 * Checks how MIDI controller events turn into parameter changes in a plug-in's process calls.
 * map_midi_controllers first asks the plug-in for its assignments and keeps them on the processor;
 * process_block then validates the events, looks up their parameters and delivers points,
 * splitting the block where needed. A new activation or a restart notice makes the kept
 * assignments stale, and they must be mapped again before more controllers are accepted. The last
 * test covers routed events and notes, which need a selected event input instead of a mapping.
 */
#include "vst3host/runtime/midi_mapping.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "recorded_calls.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr MidiControllerKey kVolume = midi1_controller_key(7);  // parameter 20 on bus 0, channel 0

// The second value limits how many assignments may be kept. The MidiMapped fixture yields 17, so
// 64 leaves room.
const MidiMappingRequest kBusZero{{0}, 64};

struct ControllerBlock {
    std::expected<void, Vst3HostError> result;
    std::vector<RecordedCall> calls;
};

// Processes one block of 512 frames and returns the result together with the calls the fixture
// recorded. An event lists its sample offset, value, controller key, bus and channel in that
// order. The events are a parameter of this function, so they stay alive while the request refers
// to them.
ControllerBlock run_controllers(HostedProcessor& processor, std::vector<MidiControllerEvent> events,
                                const AutomationLanes& lanes = {}, std::size_t limit = 16) {
    CallLog log;
    HostAudio audio(512);
    MappedChangeStorage storage;
    // The limit is what the block is checked against; reserving the same number gives the storage
    // room for that many changes up front.
    storage.limit = limit;
    storage.changes.reserve(limit);
    ProcessRequest request;
    request.lanes = lanes;
    request.controllers = events;
    request.mapped_changes = &storage;
    ControllerBlock block{process_block(processor, 512, audio.view(), request), {}};
    block.calls = recorded_calls(log);
    return block;
}

TEST(MidiControllers, MappedChangesStartAChunkAndHoldTheirValueAsSteps) {
    HostedProcessor processor = hosted("MidiMapped");
    ASSERT_TRUE(map_midi_controllers(processor, kBusZero).has_value());
    const ControllerBlock block = run_controllers(processor, {{10, 0.25, kVolume, 0, 0}, {300, 0.75, kVolume, 0, 0}});
    ASSERT_TRUE(block.result.has_value()) << block.result.error().message();
    // The first change splits the block at sample 10, giving 10 + 502 = 512 frames. The second, at
    // 300, adds no further split.
    ASSERT_THAT(chunk_frames(block.calls), ElementsAre(10, 502));
    EXPECT_THAT(block.calls[0].points, IsEmpty()) << "no value is invented before the first change";
    // Offsets count from the start of the chunk, so sample 300 becomes 300 - 10 = 290. VST3 values
    // run in a straight line between points, so the old value is repeated at 289; without that
    // point the parameter would ramp from 0.25 to 0.75 over the chunk.
    EXPECT_THAT(block.calls[1].points, ElementsAre("20 0 0.25", "20 289 0.25", "20 290 0.75"));
}

TEST(MidiControllers, TheLaterEventAtOneSampleWinsAndAutomationWinsOverBoth) {
    HostedProcessor processor = hosted("MidiMapped");
    ASSERT_TRUE(map_midi_controllers(processor, kBusZero).has_value());
    const MidiControllerKey modulation = midi1_controller_key(1);  // parameter 21 on every channel
    const ControllerBlock block = run_controllers(
        processor, {{0, 0.2, kVolume, 0, 0}, {0, 0.6, kVolume, 0, 0}, {0, 0.3, modulation, 0, 9}});
    ASSERT_TRUE(block.result.has_value());
    // All the events fall on sample 0, so there is nothing to split off.
    ASSERT_EQ(block.calls.size(), 1u);
    EXPECT_THAT(block.calls[0].points, ElementsAre("20 0 0.6", "21 0 0.3"));

    // The lane drives parameter 20 at sample 0, the same place as the volume event. Its 0.5
    // replaces the 0.9, and just one point is sent.
    const std::vector<AutomationLane> lanes{{20, {{0, 0.5}}}};
    const ControllerBlock automated = run_controllers(processor, {{0, 0.9, kVolume, 0, 0}}, lanes);
    ASSERT_TRUE(automated.result.has_value());
    EXPECT_THAT(automated.calls[0].points, ElementsAre("20 0 0.5"));
}

TEST(MidiControllers, MappingsFromEitherInterface) {
    struct Case {
        const char* name;
        const char* stem;
        std::vector<MidiAssignment> assignments;
    };
    const Case cases[] = {
        {"every controller unassigned", "MidiUnmapped", {}},
        {"IMidiMapping",
         "MidiMapped",
         [] {
             // Channel 0 has both controllers and channels 1 to 15 have modulation alone, which
             // makes 2 + 15 = 17. The assignments are kept sorted, so the expected list is sorted
             // too.
             std::vector<MidiAssignment> expected{{midi1_controller_key(1), 0, 0, 21}, {kVolume, 0, 0, 20}};
             for (std::uint8_t channel = 1; channel < 16; ++channel) {
                 expected.push_back({midi1_controller_key(1), 0, channel, 21});
             }
             std::sort(expected.begin(), expected.end());
             return expected;
         }()},
        {"IMidiMapping2, duplicates removed",
         "MidiMapped2",
         {{1 | 3 << 8 | 5 << 16, 0, 0, 31}, {midi1_controller_key(74), 0, 2, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostedProcessor processor = hosted(c.stem);
        ASSERT_TRUE(map_midi_controllers(processor, kBusZero).has_value());
        // With no controller assigned the mapping is still present, only empty, so having nothing
        // to map is not a failure.
        EXPECT_EQ(processor.midi_mapping->assignments, c.assignments);
    }
    HostedProcessor processor = hosted("MidiMapped2");
    ASSERT_TRUE(map_midi_controllers(processor, kBusZero).has_value());
    const ControllerBlock block = run_controllers(processor, {{5, 0.4, 1 | 3 << 8 | 5 << 16, 0, 0}});
    ASSERT_TRUE(block.result.has_value());
    // The event at sample 5 ends a first chunk of 5 frames, so its point is in the last call, at
    // offset 0 of that chunk.
    EXPECT_THAT(block.calls.back().points, ElementsAre("31 0 0.4"));
}

TEST(MidiControllers, MappingFailures) {
    struct Case {
        const char* name;
        const char* stem;
        MidiMappingRequest request;
        std::string message;
    };
    // A repeated bus, an absent bus and an oversized limit share one message. A limit of 3 is
    // valid in itself but too small for the 17 assignments, and the result is an error rather than
    // a shortened mapping.
    const Case cases[] = {
        {"a repeated bus", "MidiMapped", {{1, 1}, 64}, "the VST3 MIDI controller mapping configuration or assignment is invalid"},
        {"a bus the plug-in lacks", "MidiMapped", {{1}, 64},
         "the VST3 MIDI controller mapping configuration or assignment is invalid"},
        {"a limit past 2^31 - 1", "MidiMapped", {{0}, std::size_t{1} << 31},
         "the VST3 MIDI controller mapping configuration or assignment is invalid"},
        {"more assignments than the limit", "MidiMapped", {{0}, 3},
         "VST3 MIDI controller mappings exceed the configured limit of 3"},
        {"a failing plug-in", "MidiMappingFails", {{0}, 64},
         "VST3 ABI call `getMidiControllerAssignment` failed with status 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostedProcessor processor = hosted(c.stem);
        auto mapped = map_midi_controllers(processor, c.request);
        ASSERT_FALSE(mapped.has_value());
        EXPECT_EQ(mapped.error().message(), c.message);
        // A failed attempt must not leave a partly filled mapping for later blocks to use.
        EXPECT_FALSE(processor.midi_mapping.has_value());
    }
}

TEST(MidiControllers, DeliveryFailures) {
    HostedProcessor processor = hosted("MidiMapped");
    EXPECT_EQ(run_controllers(processor, {{0, 0.5, kVolume, 0, 0}}).result.error().message(),
              "prepare the VST3 MIDI controller mapping before delivering controllers");
    EXPECT_TRUE(run_controllers(processor, {}).result.has_value()) << "no controllers need no mapping";
    ASSERT_TRUE(map_midi_controllers(processor, kBusZero).has_value());

    struct Case {
        const char* name;
        std::vector<MidiControllerEvent> events;
        std::size_t limit;
        std::string message;
    };
    // Valid offsets in a block of 512 end at 511, values at 1 and channels at 15. Controller
    // numbers end at 129, the VST3 number for pitch bend. The message gives the index of the bad
    // event, so the first case reports 1 although event 0 is fine.
    const Case cases[] = {
        {"an offset past the block", {{0, 0.5, kVolume, 0, 0}, {512, 0.5, kVolume, 0, 0}}, 16,
         "VST3 controller event 1 has an invalid address, value or block offset"},
        {"a value above 1", {{0, 1.5, kVolume, 0, 0}}, 16,
         "VST3 controller event 0 has an invalid address, value or block offset"},
        {"channel 16", {{0, 0.5, kVolume, 0, 16}}, 16,
         "VST3 controller event 0 has an invalid address, value or block offset"},
        {"controller 130", {{0, 0.5, midi1_controller_key(130), 0, 0}}, 16,
         "VST3 controller event 0 has an invalid address, value or block offset"},
        {"a full change storage", {{0, 0.5, kVolume, 0, 0}, {4, 0.5, kVolume, 0, 0}}, 1,
         "the VST3 MIDI controller block exceeds its limit of 1 mapped changes"},
    };
    // The cases share one processor, so a refused block must also leave the mapping usable for the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ControllerBlock block = run_controllers(processor, c.events, {}, c.limit);
        ASSERT_FALSE(block.result.has_value());
        EXPECT_EQ(block.result.error().message(), c.message);
        // The events are checked before the plug-in is called, so a refused block is not processed
        // in part.
        EXPECT_THAT(block.calls, IsEmpty());
    }
}

TEST(MidiControllers, AMappingGoesStaleOnActivationAndOnAssignmentChanges) {
    const std::string stale = "the VST3 MIDI controller mapping changed and needs preparation";
    HostedProcessor processor = hosted("MidiMapped");
    ASSERT_TRUE(map_midi_controllers(processor, kBusZero).has_value());
    // Activating again makes the mapping stale even though the assignments themselves were not
    // reported as changed.
    ASSERT_TRUE(activate_processor(processor, 44100.0, 4096).has_value());
    EXPECT_EQ(run_controllers(processor, {{0, 0.5, kVolume, 0, 0}}).result.error().message(), stale);

    ASSERT_TRUE(map_midi_controllers(processor, kBusZero).has_value());
    EXPECT_TRUE(run_controllers(processor, {{0, 0.5, kVolume, 0, 0}}).result.has_value());
    Vst3IComponentHandler* handler = processor.handler().component_handler();
    // The notice comes through the component handler, as it would from the plug-in, and just marks
    // the mapping; the next block with controllers is what fails.
    handler->vtbl->restart_component(handler, VST3_RESTART_MIDI_CC_ASSIGNMENT_CHANGED);
    EXPECT_EQ(run_controllers(processor, {{0, 0.5, kVolume, 0, 0}}).result.error().message(), stale);
}

TEST(EventInputs, RoutedEventsNeedAPreparedSelectionOfTheSameRateAndLength) {
    const LoadedClass loaded = load_fixture_class("Recorder");
    auto made = create_hosted_processor(loaded.module, loaded.record, "Melvane", StereoInsertLayout{},
                                        ProcessSettings{44100.0, 4096, false}, std::nullopt,
                                        std::vector<std::uint32_t>{0}, std::nullopt);
    ASSERT_TRUE(made.has_value()) << made.error().message();
    HostedProcessor& processor = *made;
    Vst3Event note{};
    note.type = VST3_EVENT_NOTE_ON;
    note.payload.note_on.channel = 3;
    const RoutedEvent events[] = {{note, 20}};
    struct Case {
        const char* name;
        RoutedEventSource source;
        std::string message;
    };
    // A source states its rate, its block length and its events. Both must match the destination,
    // since an event's offset is used as it stands and would mean another moment at a different
    // rate or length.
    const Case cases[] = {
        {"another rate", {48000.0, 512, events},
         "VST3 event routing needs matching rates, but the source is 48000 Hz and the destination is 44100 Hz"},
        {"another length", {44100.0, 256, events}, "VST3 event routing expected 256 frames for the destination block, found 512"},
    };
    HostAudio audio(512);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessRequest request;
        request.routed = c.source;
        auto processed = process_block(processor, 512, audio.view(), request);
        ASSERT_FALSE(processed.has_value());
        EXPECT_EQ(processed.error().message(), c.message);
    }
    // The log is opened after the refused blocks, so its first call belongs to the block that
    // succeeds.
    CallLog log;
    ProcessRequest request;
    request.routed = RoutedEventSource{44100.0, 512, events};
    ASSERT_TRUE(process_block(processor, 512, audio.view(), request).has_value());
    EXPECT_THAT(recorded_calls(log)[0].events,
                ElementsAre("bus 0 offset 20 type 0 flags 0 ppq 0 channel 3 pitch 0 velocity 0"));

    // A note on a channel the bus lacks.
    const NoteRecord notes[] = {{-4, 0.5f, 1, 16, 60, false}};
    ProcessRequest bad_note;
    bad_note.notes = notes;
    // The record begins at -4, yet the message places the event at block offset 0. Channel numbers
    // count from 0, so 16 would need a bus with 17 channels.
    EXPECT_EQ(process_block(processor, 512, audio.view(), bad_note).error().message(),
              "invalid VST3 event for input bus 0 at block offset 0");
}

}  // namespace
}  // namespace vst3host
