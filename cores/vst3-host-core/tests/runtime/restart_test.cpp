// Restarts a plug-in requests from inside its process call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "recorded_calls.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;
using ::testing::ElementsAre;

// The fixture's parameters that trigger a restart from inside process.
constexpr std::uint32_t kIoChange = 900;
// The lane's value sets the new latency in thousandths: 0.128 becomes 128 frames.
constexpr std::uint32_t kLatencyChange = 901;
// Makes the next setActive(1) fail, with status 4.
constexpr std::uint32_t kRefuseActivation = 902;

// The 256 frames are four process calls at a block size of 64, unless a call stops the block
// early. The audio is discarded; callers look at the result and the log.
std::expected<void, Vst3HostError> block_with_lanes(HostedProcessor& processor, std::span<const AutomationLane> lanes) {
    HostAudio audio(256);
    ProcessRequest request;
    request.lanes = lanes;
    return process_block(processor, 256, audio.view(), request);
}

TEST(ProcessBlock, AnIoChangeDuringProcessFailsEveryBlockUntilReactivation) {
    HostedProcessor processor = hosted("RestartingRecorder", 48000.0, 64);
    const std::vector<AutomationLane> restart{{kIoChange, {{0, 1.0}}}};
    CallLog log;
    auto failed = block_with_lanes(processor, restart);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), "the VST3 audio layout needs preparation after an I/O change");
    EXPECT_THAT(chunk_frames(recorded_calls(log)), ElementsAre(64)) << "the block ends with the call that asked";

    // No lane asks for a restart this time: the earlier request stays pending and blocks
    // processing until activate_processor runs.
    auto later = block_with_lanes(processor, {});
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error().message(), "the VST3 audio layout needs preparation after an I/O change");
    EXPECT_EQ(check_ready(processor).error().message(), "the VST3 audio layout needs preparation after an I/O change");

    ASSERT_TRUE(activate_processor(processor, 48000.0, 64).has_value());
    EXPECT_TRUE(block_with_lanes(processor, {}).has_value());
}

TEST(RefreshLatency, ALatencyChangeReactivatesAndAnswersTheNewLatency) {
    HostedProcessor processor = hosted("RestartingRecorder", 48000.0, 64);
    {
        // This log has its own scope, so its lines stay apart from those of the refresh after the
        // change.
        CallLog log;
        EXPECT_EQ(refresh_latency(processor), 0u);
        EXPECT_TRUE(lines_with(log, "setActive").empty()) << "nothing changed: no re-activation";
    }
    // The point at offset 0 triggers the change in the first process call, but the block still
    // finishes; only refresh_latency acts on it.
    const std::vector<AutomationLane> change{{kLatencyChange, {{0, 0.128}}}};
    ASSERT_TRUE(block_with_lanes(processor, change).has_value()) << "a latency change does not stop realtime blocks";
    CallLog log;
    EXPECT_EQ(refresh_latency(processor), 128u);
    // The processor goes inactive before it is activated again, and the pending flag is cleared
    // once that has worked.
    EXPECT_THAT(lines_with(log, "setActive"), ElementsAre("component setActive 0", "component setActive 1"));
    EXPECT_EQ(processor.handler().restart_flags() & VST3_RESTART_LATENCY_CHANGED, 0u);
    EXPECT_TRUE(processor.plugin->processing);
}

TEST(RefreshLatency, AnUnchangedLatencyIsOnlyRead) {
    HostedProcessor processor = hosted("Latency64");
    EXPECT_EQ(refresh_latency(processor), 64u);
    // A processor that is not processing is activated again first.
    deactivate_processor(processor);
    // The same latency comes back, and the processor is left processing although it was stopped
    // before the call.
    EXPECT_EQ(refresh_latency(processor), 64u);
    EXPECT_TRUE(processor.plugin->processing);
}

TEST(RefreshLatency, AFailedReactivationKeepsTheChangePending) {
    HostedProcessor processor = hosted("RestartingRecorder", 48000.0, 64);
    // Both lanes go into one block, so the latency change is already pending when the refused
    // activation happens.
    const std::vector<AutomationLane> change{{kLatencyChange, {{0, 0.5}}}, {kRefuseActivation, {{0, 1.0}}}};
    ASSERT_TRUE(block_with_lanes(processor, change).has_value());
    auto refreshed = refresh_latency(processor);
    ASSERT_FALSE(refreshed.has_value());
    EXPECT_EQ(refreshed.error().message(), "VST3 ABI call `setActive(1)` failed with status 4");
    // The flag must outlive the failure, or a later refresh would take the old latency for
    // current. The processor itself is left inactive and check_ready refuses it.
    EXPECT_NE(processor.handler().restart_flags() & VST3_RESTART_LATENCY_CHANGED, 0u);
    EXPECT_FALSE(processor.plugin->active || processor.plugin->processing);
    EXPECT_EQ(check_ready(processor).error().message(), "the shared VST3 processor is unavailable");
}

TEST(ResetProcessorState, RestartsProcessingAndKeepsTheFlags) {
    HostedProcessor processor = hosted("Recorder");
    CallLog log;
    reset_processor_state(processor);
    // The filter would also catch setActive and setState lines, so the exact list proves that the
    // reset only toggles processing.
    EXPECT_THAT(lines_with(log, "component set"),
                ElementsAre("component setProcessing 0", "component setProcessing 1"));
    EXPECT_TRUE(processor.plugin->active && processor.plugin->processing);
    deactivate_processor(processor);
    CallLog idle;
    // On a deactivated processor the reset makes no such call, so it cannot start processing by
    // accident.
    reset_processor_state(processor);
    EXPECT_TRUE(lines_with(idle, "component set").empty());
}

}  // namespace
}  // namespace vst3host
