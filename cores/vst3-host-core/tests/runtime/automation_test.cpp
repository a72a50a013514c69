// Automation lanes and editor edits as the plug-in receives them.
#include "vst3host/runtime/automation_lanes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "recorded_calls.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs one host block under a log of its own and returns the process calls the plug-in saw, one
// per chunk. The processor is passed by reference and keeps its state, so two calls in a row act
// as consecutive blocks.
std::vector<RecordedCall> recorded_block(HostedProcessor& processor, std::size_t frames,
                                         const AutomationLanes& lanes) {
    CallLog log;
    HostAudio audio(frames);
    ProcessRequest request;
    request.lanes = lanes;
    auto processed = process_block(processor, frames, audio.view(), request);
    EXPECT_TRUE(processed.has_value()) << processed.error().message();
    return recorded_calls(log);
}

TEST(Automation, ALaneGivesEachChunkItsStartValueAndInnerPoints) {
    HostedProcessor processor = hosted("Recorder", 48000.0, 80);
    // A ramp from 0 to 1 over 100 samples, so the value at sample n is n / 100 and stays at 1 from
    // sample 100 on.
    const std::vector<AutomationLane> lanes{{7, {{0, 0.0}, {100, 1.0}}}};
    const std::vector<RecordedCall> calls = recorded_block(processor, 256, lanes);
    ASSERT_THAT(chunk_frames(calls), ElementsAre(80, 80, 80, 16));
    // Points are written as parameter, offset in the chunk, value. The ramp goes on past this
    // chunk, so its last frame, 79, gets an interpolated point of 0.79; the next chunk starts at
    // sample 80 with 0.8 and has the lane's own point at 100 - 80 = 20.
    EXPECT_THAT(calls[0].points, ElementsAre("7 0 0", "7 79 0.79"));
    EXPECT_THAT(calls[1].points, ElementsAre("7 0 0.8", "7 20 1"));
    // The lane has ended and its value is held, so the start value alone is sent, with no point at
    // the last frame.
    EXPECT_THAT(calls[2].points, ElementsAre("7 0 1"));
    EXPECT_THAT(calls[3].points, ElementsAre("7 0 1"));
}

TEST(Automation, DenseLanesCutChunksAtThirtyTwoPoints) {
    HostedProcessor processor = hosted("Recorder", 48000.0, 4096);
    std::vector<AutomationPoint> points;
    for (std::uint64_t i = 0; i < 100; ++i) points.push_back({i, static_cast<double>(i) / 100.0});
    // Both ranges refer to the one shared point buffer and may overlap; the last field is the
    // parameter ID.
    const PackedLaneRange ranges[] = {{0, 100, 3}, {0, 1, 9}};
    auto packed = pack_automation_lanes(ranges, points);
    ASSERT_TRUE(packed.has_value());
    const std::vector<RecordedCall> calls = recorded_block(processor, 512, *packed);
    // Each chunk holds 31 points past its start, so the lane ends in the fourth.
    ASSERT_THAT(chunk_frames(calls), ElementsAre(32, 32, 32, 416));
    // 32 points of parameter 3, at offsets 0 to 31, plus the single point of parameter 9. The cut
    // follows the densest lane, and the other lane gets its start value in the same chunk.
    ASSERT_EQ(calls[0].points.size(), 33u);
    EXPECT_EQ(calls[0].points.front(), "3 0 0");
    EXPECT_EQ(calls[0].points[31], "3 31 0.31");
    EXPECT_EQ(calls[0].points[32], "9 0 0") << "the second lane keeps its queue";
    // Three chunks of 32 frames end at sample 96, so 96 becomes offset 0 and the last point, 99,
    // becomes offset 3. With no dense points left, this chunk takes the remaining 512 - 96 = 416
    // frames.
    EXPECT_EQ(calls[3].points.front(), "3 0 0.96");
    EXPECT_EQ(calls[3].points[3], "3 3 0.99");
}

TEST(Automation, LanesAreCheckedBeforeAnyChunk) {
    const std::vector<AutomationPoint> shared{{0, 0.5}, {10, 0.7}};
    std::vector<AutomationLane> many;
    // IDs 0 to 128 make 129 lanes, one more than the limit, with each lane valid by itself so that
    // only the count can fail.
    for (std::uint32_t id = 0; id < 129; ++id) many.push_back({id, {{0, 0.5}}});
    struct Case {
        const char* name;
        std::vector<AutomationLane> lanes;
        std::string message;
    };
    // The rules on lanes: IDs strictly rise, each lane has a point at sample 0, samples strictly
    // rise and stay below the frame count, so 256 is already outside a block of 256, and values
    // are finite and at most 1.
    const Case cases[] = {
        {"a repeated id", {{5, {{0, 0.5}}}, {5, {{0, 0.5}}}},
         "automation parameter 5 must follow the preceding parameter ID"},
        {"a value above 1", {{4, {{0, 0.5}, {10, 1.0000001}}}},
         "automation parameter 4 needs a finite normalized value at sample 10"},
        {"a value that is not a number", {{4, {{0, std::numeric_limits<double>::quiet_NaN()}}}},
         "automation parameter 4 needs a finite normalized value at sample 0"},
        {"129 lanes", many, "129 parameter lanes exceed the prepared limit of 128"},
        {"no point at sample 0", {{2, {{3, 0.5}}}}, "automation parameter 2 needs an initial point at sample zero"},
        {"no points", {{2, {}}}, "automation parameter 2 needs an initial point at sample zero"},
        {"a point past the block", {{6, {{0, 0.5}, {256, 0.5}}}},
         "automation parameter 6 has a point at sample 256 outside its 256-frame block"},
        {"a repeated sample", {{6, {{0, 0.5}, {9, 0.5}, {9, 0.6}}}}, "automation parameter 6 repeats or reverses sample 9"},
    };
    HostedProcessor processor = hosted("Recorder");
    HostAudio audio(256);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case, so an empty result speaks for that case and not for an earlier
        // one.
        CallLog log;
        ProcessRequest request;
        request.lanes = c.lanes;
        auto processed = process_block(processor, 256, audio.view(), request);
        ASSERT_FALSE(processed.has_value());
        EXPECT_EQ(processed.error().kind(), Vst3HostErrorKind::Automation);
        EXPECT_EQ(processed.error().message(), c.message);
        EXPECT_THAT(recorded_calls(log), IsEmpty());
    }
    // An empty span of lanes is valid; the case table only supplies the element type.
    EXPECT_TRUE(check_automation_lanes(std::span<const AutomationLane>(cases[1].lanes).first(0), 256, 128));
    const std::vector<AutomationLane> at_one{{4, {{0, 0.5}, {10, 1.0}}}};
    EXPECT_TRUE(check_automation_lanes(at_one, 256, 128).has_value()) << "1.0 itself is a valid value";

    // The shared buffer holds two points. The range of parameter 1 fits, and the error names
    // parameter 8, so ranges are checked one by one and the failing one is reported.
    const PackedLaneRange outside[] = {{0, 2, 1}, {1, 3, 8}};
    const PackedLaneRange reversed[] = {{2, 1, 11}};
    EXPECT_EQ(pack_automation_lanes(outside, shared).error().message(),
              "automation parameter 8 has a point range outside the supplied buffer");
    EXPECT_EQ(pack_automation_lanes(reversed, shared).error().message(),
              "automation parameter 11 has a point range outside the supplied buffer");
}

TEST(Automation, PendingEditsReachTheFirstChunkUnlessAutomated) {
    HostedProcessor processor = hosted("Recorder", 48000.0, 64);
    Vst3IComponentHandler* handler = processor.handler().component_handler();
    handler->vtbl->perform_edit(handler, 3, 0.25);
    handler->vtbl->perform_edit(handler, 3, 0.75);  // same parameter, same offset: the later value
    handler->vtbl->perform_edit(handler, 7, 0.5);   // automated below: dropped
    handler->vtbl->perform_edit(handler, 12, 2.0);  // clamped by the handler
    const std::vector<AutomationLane> lanes{{7, {{0, 0.1}}}};
    const std::vector<RecordedCall> calls = recorded_block(processor, 100, lanes);
    ASSERT_EQ(calls.size(), 2u);
    // The lane's point comes first, then the edits in the order their parameters were first
    // touched. The second chunk gets only the held lane value, since edits go to the first chunk
    // of a block.
    EXPECT_THAT(calls[0].points, ElementsAre("7 0 0.1", "3 0 0.75", "12 0 1"));
    EXPECT_THAT(calls[1].points, ElementsAre("7 0 0.1"));
    // With no lane for parameter 7 this time, its edit would show up if it had merely been put
    // off; the empty list proves it was discarded.
    EXPECT_THAT(recorded_block(processor, 100, {})[0].points, IsEmpty()) << "edits are delivered once";
}

TEST(Automation, EditsReportedDuringABlockArriveWithTheNext) {
    HostedProcessor processor = hosted("EditingRecorder", 48000.0, 64);
    // 128 frames make two chunks of 64. An edit made in the first chunk does not reach the second
    // either, because pending edits are taken once per block and not once per chunk.
    const std::vector<RecordedCall> first = recorded_block(processor, 128, {});
    ASSERT_EQ(first.size(), 2u);
    EXPECT_THAT(first[0].points, IsEmpty());
    EXPECT_THAT(first[1].points, IsEmpty()) << "edits wait for the next block";
    const std::vector<RecordedCall> second = recorded_block(processor, 128, {});
    ASSERT_EQ(second.size(), 2u);
    EXPECT_THAT(second[0].points, ElementsAre("5 0 0.25")) << "two edits at one offset: one point";
    EXPECT_THAT(second[1].points, IsEmpty());
}

}  // namespace
}  // namespace vst3host
