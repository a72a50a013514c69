// The ten-minute limit of a take, driven by large scripted packets. Kept out
// of the ThreadSanitizer binary: it moves a quarter of a gigabyte.

#include <gtest/gtest.h>

#include "recording/recorder_fixture.hpp"

namespace engine {
namespace {

using namespace recording_test;

TEST_F(Recorder, TheTakeStopsItselfAtTenMinutes) {
    take_ = dir_ / "long.wav";
    microphone().channels = 1;
    ASSERT_TRUE(start());
    constexpr std::uint64_t kPacket = 1000000;
    for (int i = 0; i < 29; ++i) {
        microphone().push(capture::testing::raw_packet(std::vector<float>(kPacket, 0.01f), 1));
    }
    std::optional<RecordingOutcome> outcome;
    ASSERT_TRUE(eventually([&] { return (outcome = end_microphone_recording(recorder_)).has_value(); }));
    EXPECT_EQ(read_recording_status(recorder_).recorded_seconds, 600.0);
    ASSERT_TRUE(*outcome) << (*outcome).error().message();
    ASSERT_TRUE(**outcome);
    // The float WAV's data chunk holds 28,800,000 frames of 4 bytes; its header is under 100 bytes.
    const auto size = fs::file_size(take_);
    EXPECT_GE(size, 28800000u * 4);
    EXPECT_LT(size, 28800000u * 4 + 100);
}

}  // namespace
}  // namespace engine
