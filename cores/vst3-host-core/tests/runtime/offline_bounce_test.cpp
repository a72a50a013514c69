// Offline bounces through the signal fixtures: latency compensation, tails,
// and the checks that fail a bounce.
#include "vst3host/runtime/offline_bounce.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "recorded_calls.hpp"
#include "vst3host/hosted_insert.hpp"
#include "vst3host/runtime/program_lists.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;

// The variant `stem` created offline at 48000 Hz with blocks of 4096.
HostedProcessor offline(std::string_view stem) {
    const LoadedClass loaded = load_fixture_class(stem);
    // The `true` asks for offline mode, which bounce_stereo insists on: an instance from hosted()
    // is refused, as RefusesWhatItCannotBounce shows.
    auto processor = create_hosted_processor(loaded.module, loaded.record, "Melvane", StereoInsertLayout{},
                                             ProcessSettings{48000.0, 4096, true}, std::nullopt, std::nullopt,
                                             std::nullopt);
    // A helper that returns a value cannot use gtest's ASSERT macros, so a failed creation is
    // recorded with EXPECT. The message is only evaluated on failure, when there is an error to
    // read.
    EXPECT_TRUE(processor.has_value()) << processor.error().message();
    return std::move(*processor);
}

// Sample i = (i + 1) / frames, negated on the right.
std::vector<float> ramp(std::size_t frames, float sign) {
    std::vector<float> samples(frames);
    // Counting from 1 keeps the first sample apart from silence, so a lost or shifted first frame
    // shows. With 1000 frames the samples run from 0.001 to 1.0; with 0 frames the loop never
    // divides.
    for (std::size_t i = 0; i < frames; ++i) samples[i] = sign * static_cast<float>(i + 1) / static_cast<float>(frames);
    return samples;
}

// Each row bounces a ramp and compares every output frame with a model computed here, so a shift
// by one frame fails as surely as a wrong length.
TEST(BounceStereo, CompensatesLatencyAndAppendsTheTail) {
    struct Case {
        const char* name;
        const char* stem;
        std::size_t frames;
        std::uint64_t max_tail;
        TailKind kind;
        // What the plug-in announced, before max_tail cuts it; tail_frames is what the bounce
        // really appended.
        std::uint32_t reported;
        std::uint64_t tail_frames;
        std::uint32_t latency;
    };
    // With 40 frames into a latency of 100 the input ends before its first frame comes out, yet
    // the result must still hold all 40. Over the maximum, the report stays 480 while only 100
    // frames are appended; an infinite tail is appended up to the maximum.
    const Case cases[] = {
        {"latency 64", "Delay64", 48000, 0, TailKind::None, 0, 0, 64},
        {"latency 100, shorter input", "Delay100", 40, 96000, TailKind::None, 0, 0, 100},
        {"finite tail", "Echo480", 1000, 96000, TailKind::Finite, 480, 480, 0},
        {"finite tail over the maximum", "Echo480", 1000, 100, TailKind::Finite, 480, 100, 0},
        {"infinite tail", "InfiniteTail", 1000, 96000, TailKind::Infinite, 0xFFFFFFFFu, 96000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostedProcessor processor = offline(c.stem);
        const std::vector<float> left = ramp(c.frames, 1.0f);
        const std::vector<float> right = ramp(c.frames, -1.0f);
        BounceRequest request;
        request.max_tail_frames = c.max_tail;
        auto bounced = bounce_stereo(processor, left, right, request);
        ASSERT_TRUE(bounced.has_value()) << bounced.error().message();
        EXPECT_EQ(bounced->tail_kind, c.kind);
        EXPECT_EQ(bounced->reported_tail, c.reported);
        EXPECT_EQ(bounced->tail_frames, c.tail_frames);
        EXPECT_EQ(bounced->latency, c.latency);
        // Latency never lengthens the result: the finite echo gives 1000 + 480 = 1480 frames, the
        // 64-frame delay just its 48000.
        ASSERT_EQ(bounced->left.size(), c.frames + c.tail_frames);
        ASSERT_EQ(bounced->right.size(), c.frames + c.tail_frames);
        // The delays answer each input frame with that frame; the echo adds
        // half of the frame 480 before; the tail after it is the echo alone.
        for (std::size_t i = 0; i < bounced->left.size(); ++i) {
            const float direct = i < c.frames ? left[i] : 0.0f;
            // Frame 1100 of the echo lies past the input and expects half of frame 620, 0.5 *
            // 0.621. Testing i >= 480 first matters because the unsigned i - 480 would wrap below
            // that. The infinite tail reports another value, so its expected tail is silence.
            const float echoed = c.reported == 480 && i >= 480 && i - 480 < c.frames ? 0.5f * left[i - 480] : 0.0f;
            // Exact comparison works because halving a float loses nothing here; ASSERT stops at
            // the first wrong frame instead of printing thousands.
            ASSERT_EQ(bounced->left[i], direct + echoed) << "frame " << i;
            ASSERT_EQ(bounced->right[i], -(direct + echoed)) << "frame " << i;
        }
    }
}

// The tail is still queried and reported as 480, but with no input there is nothing to ring out
// and no frame is appended.
TEST(BounceStereo, AnEmptyInputOnlyReportsTheTail) {
    HostedProcessor processor = offline("Echo480");
    auto bounced = bounce_stereo(processor, {}, {}, BounceRequest{});
    ASSERT_TRUE(bounced.has_value()) << bounced.error().message();
    EXPECT_TRUE(bounced->left.empty() && bounced->right.empty());
    EXPECT_EQ(bounced->tail_kind, TailKind::Finite);
    EXPECT_EQ(bounced->reported_tail, 480u);
    EXPECT_EQ(bounced->tail_frames, 0u);
}

TEST(BounceStereo, RefusesWhatItCannotBounce) {
    struct Case {
        const char* name;
        // Chooses hosted(), whose instance is realtime, over offline().
        bool live;
        const char* stem;
        std::size_t left;
        std::size_t right;
        const char* message;
    };
    // Messages are compared whole, so the frame counts must appear with the left side first: 3,
    // then 2.
    const Case cases[] = {
        {"realtime instance", true, "Delay64", 100, 100,
         "prepare the VST3 processor in offline mode before bouncing audio"},
        {"unequal sides", false, "Delay64", 3, 2, "stereo insert input has 3 left frames and 2 right frames"},
        {"latency change in the tail", false, "LatencyInTail", 1000, 1000,
         "the VST3 processor changed its latency or audio layout during the bounce"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostedProcessor processor = c.live ? hosted(c.stem) : offline(c.stem);
        auto bounced = bounce_stereo(processor, ramp(c.left, 1.0f), ramp(c.right, 1.0f), BounceRequest{});
        ASSERT_FALSE(bounced.has_value());
        EXPECT_EQ(bounced.error().message(), c.message);
    }
}

TEST(BounceStereo, ResetsThePluginBeforeTheInput) {
    HostedProcessor processor = offline("Echo480");
    // Full-scale input to its very end, so an echo left over in the plug-in would show as 0.5 in
    // the next bounce.
    const std::vector<float> loud(1000, 1.0f);
    ASSERT_TRUE(bounce_stereo(processor, loud, loud, BounceRequest{}).has_value());
    // Without the reset the echo of the first bounce's last frames would open the second.
    auto second = bounce_stereo(processor, std::vector<float>(1000, 0.0f), std::vector<float>(1000, 0.0f), {});
    ASSERT_TRUE(second.has_value()) << second.error().message();
    // Exactly 1000 zeros also pins the length: leftover echo would lower the count, and silent
    // frames appended after the input would raise it.
    EXPECT_EQ(std::count(second->left.begin(), second->left.end(), 0.0f), 1000);
}

TEST(RenderSilence, ContinuesTheClockAfterTheInputAndDropsTheLatency) {
    const LoadedClass loaded = load_fixture_class("Delay64");
    // Blocks of 64 make the chunking visible: 150 frames of silence become 64 + 64 + 22.
    auto made = create_hosted_processor(loaded.module, loaded.record, "Melvane", StereoInsertLayout{},
                                        ProcessSettings{48000.0, 64, true}, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(made.has_value()) << made.error().message();
    std::vector<float> left;
    std::vector<float> right;
    CallLog log;
    // The silence follows 10 frames of input, which have already used up 10 of the 64 frames of
    // latency. The other 54 are dropped from the output, leaving 150 - 54 = 96.
    ASSERT_TRUE(render_silence(*made, left, right, ProcessClock(), 10, 150, 64).has_value());
    EXPECT_EQ(left.size(), 96u) << "the 54 frames still inside the latency are dropped";
    EXPECT_EQ(right.size(), 96u);
    const std::vector<RecordedCall> calls = recorded_calls(log);
    EXPECT_THAT(chunk_frames(calls), ::testing::ElementsAre(64, 64, 22));
    ASSERT_EQ(calls.size(), 3u);
    // The second chunk starts at 10 + 64 = 74. The trailing space in the pattern keeps 740 from
    // matching.
    EXPECT_THAT(calls[1].context, ::testing::HasSubstr("samples 74 "));
}

TEST(SnapshotProcessor, AReplacementStartsFromTheLiveState) {
    HostedProcessor live = hosted("Programs");
    // Selecting a preset first gives the snapshot a state that came from a change at run time.
    ASSERT_TRUE(select_factory_preset(live, 3).has_value());
    auto snapshot = snapshot_processor(live);
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message();
    EXPECT_EQ(snapshot->recipe.host_name, "Melvane");
    EXPECT_EQ(snapshot->recipe.class_record, live.class_record);
    EXPECT_TRUE(snapshot->state.strict);

    // Rate and block size differ from the live instance's 48000 and 4096, so they must come from
    // these arguments and not from the recipe.
    auto replacement = create_insert_replacement(*snapshot, 44100.0, 512);
    ASSERT_TRUE(replacement.has_value()) << replacement.error().message();
    auto again = snapshot_processor(*replacement);
    ASSERT_TRUE(again.has_value());
    // Reading the state back out of the replacement proves that it was loaded, not merely carried
    // along.
    EXPECT_EQ(again->state, snapshot->state);
    // The live instance is realtime; its replacement is made for offline work.
    EXPECT_TRUE(replacement->settings.offline);
    EXPECT_EQ(replacement->prepared_rate, 44100.0);
}

}  // namespace
}  // namespace vst3host
