/*
 * Runs whole host blocks through process_block and checks what the plug-in receives in each chunk.
 * A block is cut into chunks no longer than the prepared block, and audio, transport and notes are
 * all shifted to the chunk they fall into. The transport comes from a ProcessClock, either fixed
 * and advanced by the host or a callback asked again for each chunk. Requests hold only views and
 * pointers, so clocks and notes must outlive the call. Bad audio sizes and bad clock answers come
 * back as errors with an exact message.
 */
#include "vst3host/runtime/block_processing.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "recorded_calls.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ProcessBlock, HostBlocksRunInChunksOfThePreparedBlock) {
    CallLog log;
    HostedProcessor processor = hosted("Recorder", 48000.0, 8192);
    HostAudio audio(20000);
    ASSERT_TRUE(process_block(processor, 20000, audio.view(), {}).has_value());
    // 20000 = 8192 + 8192 + 3616: full chunks first, then the rest.
    EXPECT_THAT(chunk_frames(recorded_calls(log)), ElementsAre(8192, 8192, 3616));
    // The fixture passes its input through, chunk after chunk.
    EXPECT_EQ(audio.left.back(), 0.5f);
    // The two channels have opposite signs, so a swap of left and right would show.
    EXPECT_EQ(audio.right.front(), -0.5f);

    CallLog empty;
    // No frames means success without a process call. The buffers still hold 20000 frames here, so
    // a view may be longer than the frame count.
    ASSERT_TRUE(process_block(processor, 0, audio.view(), {}).has_value());
    EXPECT_THAT(recorded_calls(empty), IsEmpty());
}

TEST(ProcessBlock, TheOutputCaptureCompletesTheWholeHostBlock) {
    const LoadedClass loaded = load_fixture_class("Recorder");
    OutputCaptureConfig capture;
    capture.parameter_queue_count = 4;
    capture.point_capacity = 16;
    auto processor = create_hosted_processor(loaded.module, loaded.record, "Melvane", StereoInsertLayout{},
                                             ProcessSettings{48000.0, 8192, false}, capture, std::nullopt,
                                             std::nullopt);
    ASSERT_TRUE(processor.has_value()) << processor.error().message();
    HostAudio audio(20000);
    ASSERT_TRUE(process_stereo_block(*processor, audio.left, audio.right, {}, {}, ProcessClock{}).has_value());
    // The count covers all three chunks of the block; a capture that started over with each chunk
    // would end at 3616.
    EXPECT_EQ(processor->output_capture->completed_frames, 20000u);
}

TEST(ProcessBlock, AHostBlockShorterThanItsFrameCountIsRefused) {
    HostedProcessor processor = hosted("FixtureGain");
    HostAudio audio(100);
    // One frame more than the buffers hold. The error names the first channel that is too short,
    // so the bad call can be found from the message.
    auto processed = process_block(processor, 101, audio.view(), {});
    ASSERT_FALSE(processed.has_value());
    EXPECT_EQ(processed.error().message(), "VST3 Input bus 0, channel 0 has 100 frames, expected 101");
}

TEST(ProcessBlock, AFixedTransportAdvancesPerChunk) {
    struct Case {
        const char* name;
        FixedTransport transport;
        std::vector<std::string> contexts;
    };
    // The fixed transport gives rate, tempo, sample position, quarter notes, signature and playing
    // flag. Per chunk the samples grow by 8192 and the music position by 8192 / 48000 * tempo /
    // 60, so at tempo 90 by 0.256: 2, 2.256, 2.512. Tempo is held within 20 to 400 before this
    // step, so 5 advances as 20 does, by 0.0569. The sample position stops at the largest 64-bit
    // value instead of wrapping. Playing or not shows in the state as 0x2602 against 0x2600.
    const Case cases[] = {
        {"playing at 90 in 3/8",
         {48000.0, 90.0, 1000, 2.0, 3, 8, true},
         {"state 0x2602 rate 48000 samples 1000 continuous 0 music 2 bar 0 cycle 0 0 tempo 90 signature 3/8",
          "state 0x2602 rate 48000 samples 9192 continuous 0 music 2.256 bar 0 cycle 0 0 tempo 90 "
          "signature 3/8",
          "state 0x2602 rate 48000 samples 17384 continuous 0 music 2.512 bar 0 cycle 0 0 tempo 90 "
          "signature 3/8"}},
        {"the tempo clamped up, the signature raised to 1/1",
         {48000.0, 5.0, 0, 0.0, 0, -2, false},
         {"state 0x2600 rate 48000 samples 0 continuous 0 music 0 bar 0 cycle 0 0 tempo 20 signature 1/1",
          "state 0x2600 rate 48000 samples 8192 continuous 0 music 0.0568888889 bar 0 cycle 0 0 tempo 20 "
          "signature 1/1",
          "state 0x2600 rate 48000 samples 16384 continuous 0 music 0.113777778 bar 0 cycle 0 0 tempo 20 "
          "signature 1/1"}},
        {"the tempo clamped down, the position saturating",
         {48000.0, 1000.0, std::numeric_limits<std::int64_t>::max() - 10, 0.0, 4, 4, false},
         {"state 0x2600 rate 48000 samples 9223372036854775797 continuous 0 music 0 bar 0 cycle 0 0 tempo 400 "
          "signature 4/4",
          "state 0x2600 rate 48000 samples 9223372036854775807 continuous 0 music 1.13777778 bar 0 cycle 0 0 "
          "tempo 400 signature 4/4",
          "state 0x2600 rate 48000 samples 9223372036854775807 continuous 0 music 2.27555556 bar 0 cycle 0 0 "
          "tempo 400 signature 4/4"}},
    };
    HostedProcessor processor = hosted("Recorder", 48000.0, 8192);
    HostAudio audio(20000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallLog log;
        const ProcessClock clock = ProcessClock::fixed(c.transport);
        // The processor is reused but each case has its own clock, so positions start from that
        // transport and not from where the block before ended.
        ProcessRequest request;
        request.clock = &clock;
        ASSERT_TRUE(process_block(processor, 20000, audio.view(), request).has_value());
        std::vector<std::string> contexts;
        for (const RecordedCall& call : recorded_calls(log)) contexts.push_back(call.context);
        EXPECT_EQ(contexts, c.contexts);
    }
}

TEST(ProcessBlock, AClockCallbackIsAskedPerChunk) {
    HostedProcessor processor = hosted("Recorder", 44100.0, 64);
    HostAudio audio(100);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> asked;
    const ProcessClock clock = ProcessClock::callback([&](std::uint64_t offset, std::uint64_t frames) {
        // The arguments are recorded because the offset is counted from the start of the host
        // block, not of the chunk: 100 frames at 64 are asked as 0 for 64 frames and 64 for 36.
        asked.emplace_back(offset, frames);
        ClockPosition p;
        p.bar_position = 4.0;
        p.cycle = ClockCycle{4.0, 12.0};
        p.continuous_time = 5000 + static_cast<std::int64_t>(offset);
        p.tempo = 140.0;
        p.position_samples = 7000 + static_cast<std::int64_t>(offset);
        p.position_quarter_notes = 5.5;
        p.time_sig_numerator = 6;
        p.time_sig_denominator = 8;
        p.playing = true;
        // The answer says how many frames it covers; here it is exactly the chunk asked for. More
        // than asked is an error, as the next test shows.
        p.frames = frames;
        return p;
    });
    ProcessRequest request;
    request.clock = &clock;
    CallLog log;
    ASSERT_TRUE(process_block(processor, 100, audio.view(), request).has_value());
    EXPECT_THAT(asked, ElementsAre(std::pair<std::uint64_t, std::uint64_t>{0, 64},
                                   std::pair<std::uint64_t, std::uint64_t>{64, 36}));
    const std::vector<RecordedCall> calls = recorded_calls(log);
    ASSERT_EQ(calls.size(), 2u);
    // The second chunk shows the callback's answer for offset 64: samples 7000 + 64 and continuous
    // time 5000 + 64. The music position stays at 5.5 because the callback gave 5.5 again; the
    // host does not advance it itself. Bar, cycle and continuous time are supplied here, so the
    // state has more bits set than with a fixed transport.
    EXPECT_EQ(calls[1].context,
              "state 0x23e06 rate 44100 samples 7064 continuous 5064 music 5.5 bar 4 cycle 4 12 tempo 140 "
              "signature 6/8");
}

TEST(ProcessBlock, ABadClockAnswerFailsTheBlock) {
    struct Case {
        const char* name;
        std::function<void(ClockPosition&, std::uint64_t frames)> answer;
        std::string message;
    };
    // Each case spoils one field of an answer that is otherwise valid, so the error can have no
    // other cause. The bar at 9 lies after the position of 8 set below, and a cycle from 2 to 2
    // has no length.
    const Case cases[] = {
        {"more frames than asked", [](ClockPosition& p, std::uint64_t frames) { p.frames = frames + 1; },
         "VST3 process clock supplied 37 frames at offset 64, maximum 36"},
        {"no tempo", [](ClockPosition& p, std::uint64_t) { p.tempo = 0.0; },
         "invalid VST3 process clock position at block offset 0"},
        {"a bar after the position", [](ClockPosition& p, std::uint64_t) { p.bar_position = 9.0; },
         "invalid VST3 process clock position at block offset 0"},
        {"an empty cycle", [](ClockPosition& p, std::uint64_t) { p.cycle = ClockCycle{2.0, 2.0}; },
         "invalid VST3 process clock position at block offset 0"},
        {"no time signature", [](ClockPosition& p, std::uint64_t) { p.time_sig_denominator = 0; },
         "invalid VST3 process clock position at block offset 0"},
        {"a position that is not finite",
         [](ClockPosition& p, std::uint64_t) { p.position_quarter_notes = std::numeric_limits<double>::infinity(); },
         "invalid VST3 process clock position at block offset 0"},
    };
    HostedProcessor processor = hosted("FixtureGain", 48000.0, 64);
    HostAudio audio(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessClock clock = ProcessClock::callback([&](std::uint64_t offset, std::uint64_t frames) {
            ClockPosition p;
            p.position_quarter_notes = 8.0;
            p.frames = frames;
            // The expected message picks the chunk to spoil. Cases that name offset 0 fail at the
            // first question; the frame count case is left valid there and spoiled only at offset
            // 64, where 36 frames are asked and 37 answered.
            if (offset == 64 || c.message.find("offset 0") != std::string::npos) c.answer(p, frames);
            return p;
        });
        ProcessRequest request;
        request.clock = &clock;
        auto processed = process_block(processor, 100, audio.view(), request);
        ASSERT_FALSE(processed.has_value());
        EXPECT_EQ(processed.error().message(), c.message);
    }
}

TEST(ProcessBlock, NotesReachEventBusZeroClampedIntoTheBlock) {
    HostedProcessor processor = hosted("Recorder", 48000.0, 64);
    HostAudio audio(100);
    // Offsets count from the start of the host block. Of 100 frames, -5 is moved to 0 and 400 to
    // the last frame, 99; velocities are held within 0 to 1. The last field tells a note-off from
    // a note-on.
    const NoteRecord notes[] = {
        {-5, 1.5f, 7, 2, 60, false},
        {70, 0.25f, 8, 3, 62, true},
        {400, -1.0f, 9, 0, 64, false},
    };
    ProcessRequest request;
    request.notes = notes;
    {
        CallLog log;
        ASSERT_TRUE(process_block(processor, 100, audio.view(), request).has_value());
        const std::vector<RecordedCall> calls = recorded_calls(log);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_THAT(calls[0].events,
                    ElementsAre("bus 0 offset 0 type 0 flags 1 ppq 0 channel 2 pitch 60 velocity 1"));
        // The second chunk starts at 64, so offset 70 becomes 6 and the clamped 99 becomes 35.
        // Without a clock the notes carry flags 1 and position 0.
        EXPECT_THAT(calls[1].events, ElementsAre("bus 0 offset 6 type 1 flags 1 ppq 0 channel 3 pitch 62 velocity 0.25",
                                                 "bus 0 offset 35 type 0 flags 1 ppq 0 channel 0 pitch 64 velocity 0"));
    }
    // With a clock callback each note carries its musical position.
    const ProcessClock clock = ProcessClock::callback([](std::uint64_t offset, std::uint64_t frames) {
        ClockPosition p;
        // The position depends on the offset in steps of 0.01, so the result shows which offset
        // was asked for.
        p.position_quarter_notes = 1.0 + static_cast<double>(offset) / 100.0;
        p.frames = frames;
        return p;
    });
    request.clock = &clock;
    CallLog log;
    ASSERT_TRUE(process_block(processor, 100, audio.view(), request).has_value());
    const std::vector<RecordedCall> calls = recorded_calls(log);
    ASSERT_EQ(calls.size(), 2u);
    // The positions 1.7 and 1.99 are the callback's answers for samples 70 and 99. So the clock is
    // asked at the note's own clamped offset; a value carried on from the chunk start would begin
    // at 1.64. Flags are now 0 instead of 1.
    EXPECT_THAT(calls[1].events, ElementsAre("bus 0 offset 6 type 1 flags 0 ppq 1.7 channel 3 pitch 62 velocity 0.25",
                                             "bus 0 offset 35 type 0 flags 0 ppq 1.99 channel 0 pitch 64 velocity 0"));
}

}  // namespace
}  // namespace vst3host
