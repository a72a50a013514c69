/*
 * Exercises a hosted insert from creation to audio processing, with fixture plugins standing
 * behind it. Each test wraps a fixture's processor in an insert, runs insert operations on it, and
 * checks returned values, error texts, samples or lines of the call log. The processor's lock
 * links the tests: it is seen free, held by another thread, and poisoned by a holder that threw.
 * Where another thread holds it, one promise reports that the lock is taken and a second one keeps
 * it taken until the checks are done.
 */
#include "vst3host/hosted_insert.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "hosted_fixture.hpp"
#include "vst3host/runtime/activation.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;
using ::testing::IsEmpty;

// The processor starts at 48000 Hz, unlike the 44100 Hz the tests activate with, so a prepared
// rate of 44100 can only come from the activation.
HostedInsert programs_insert() {
    const LoadedClass loaded = load_fixture_class("Programs");
    auto processor = create_hosted_processor(loaded.module, loaded.record, "Melvane", 48000.0, 4096);
    EXPECT_TRUE(processor.has_value()) << processor.error().message();
    return new_hosted_insert(std::move(*processor));
}

// The exception unwinds through the living guard, which leaves the lock released but poisoned. It
// is caught here so that the test can go on to use the insert.
void poison(const HostedInsert& insert) {
    try {
        auto guard = insert.processor->lock();
        throw std::runtime_error("holder fails");
    } catch (const std::runtime_error&) {
    }
}

TEST(HostedInsert, ANewInsertRunsWithBypassOffAndFullMix) {
    CallLog log;
    const HostedInsert insert = programs_insert();
    // The guard is a temporary that is gone at the end of the statement; a named guard would still
    // hold the lock when the operations below ask for it.
    EXPECT_EQ(insert.class_record, insert.processor->lock()->class_record);
    EXPECT_FALSE(insert.bypassed->load());
    EXPECT_EQ(insert.wet_mix, 1.0f);

    auto selected = select_insert_preset(insert, 2);
    ASSERT_TRUE(selected.has_value()) << selected.error().message();
    EXPECT_EQ(selected->name, "Preset 2");
    EXPECT_EQ(list_insert_presets(insert).size(), 5u);
    // The state is captured after the selection, so it shows that the choice reached the component
    // and not just the returned name.
    auto stored = capture_insert_state(insert);
    ASSERT_TRUE(stored.has_value()) << stored.error().message();
    EXPECT_EQ(stored->component_state, "UFICAA==") << "program 2's data";
    EXPECT_TRUE(activate_insert(insert, 44100.0, 512).has_value());
    EXPECT_EQ(insert.processor->lock()->prepared_rate, 44100.0);
}

TEST(HostedInsert, APoisonedProcessorLockGivesEachOperationsAnswer) {
    CallLog log;
    const HostedInsert insert = programs_insert();
    poison(insert);
    const std::string poisoned = "state encoding error: plugin mutex poisoned";
    EXPECT_EQ(activate_insert(insert, 44100.0, 512).error().message(), poisoned);
    EXPECT_EQ(select_insert_preset(insert, 0).error().message(), poisoned);
    EXPECT_EQ(capture_insert_state(insert).error().message(), poisoned);
    // The result is an optional around an expected: a poisoned lock gives a filled optional with
    // an error inside, while a lock held elsewhere gives an empty optional.
    EXPECT_EQ(try_capture_insert_state(insert)->error().message(), poisoned);
    EXPECT_THAT(list_insert_presets(insert), IsEmpty());
    EXPECT_EQ(lock_insert_processor(insert).error().message(), "the shared VST3 processor is unavailable");
    // Creating the processor already logs a setProcessing call, so the test compares counts
    // instead of asking for an empty list.
    const std::size_t before = lines_with(log, "setProcessing").size();
    reset_insert_if_idle(insert);
    EXPECT_EQ(lines_with(log, "setProcessing").size(), before) << "no reset of a poisoned processor";
}

TEST(HostedInsert, TheIdleOperationsPassOverAProcessorHeldElsewhere) {
    CallLog log;
    const HostedInsert insert = programs_insert();
    std::promise<void> held;
    std::promise<void> release;
    std::thread render([&] {
        auto guard = insert.processor->lock();
        held.set_value();
        release.get_future().wait();
    });
    // Without this wait the reset below could win the lock before the thread takes it, and would
    // then really run.
    held.get_future().wait();
    const std::size_t before = lines_with(log, "setProcessing").size();
    reset_insert_if_idle(insert);
    EXPECT_FALSE(try_capture_insert_state(insert).has_value());
    EXPECT_EQ(lines_with(log, "setProcessing").size(), before);
    // The thread waits for this promise while holding the lock, so joining before setting it would
    // hang.
    release.set_value();
    render.join();

    reset_insert_if_idle(insert);
    // The first line comes from the creation; the single reset that got the lock adds the other
    // two, processing off and on again. The skipped reset left no line.
    EXPECT_EQ(lines_with(log, "setProcessing"),
              (std::vector<std::string>{"component setProcessing 1", "component setProcessing 0",
                                        "component setProcessing 1"}));
    EXPECT_TRUE(try_capture_insert_state(insert).has_value());
}

HostedInsert signal_insert(std::string_view stem) {
    const LoadedClass loaded = load_fixture_class(stem);
    auto processor = create_hosted_processor(loaded.module, loaded.record, "Melvane", 48000.0, 4096);
    EXPECT_TRUE(processor.has_value()) << processor.error().message();
    return new_hosted_insert(std::move(*processor));
}

// The fixture outputs silence, so what remains of a 0.5 sample is its dry share, 0.5 * (1 - mix):
// half mix leaves 0.25. A mix of 0.99995 would leave about 0.000025 if blended, so the exact 0
// expected there shows that it counts as full mix.
TEST(ProcessInsertBlock, BypassMixAndLengthsDecideWhatPasses) {
    struct Case {
        const char* name;
        bool bypassed;
        float mix;
        std::size_t left_frames;
        std::size_t right_frames;
        float processed;  // what a processed sample of 0.5 becomes (the fixture outputs silence)
        bool locks;       // needs the processor's lock
    };
    const Case cases[] = {
        {"bypassed", true, 1.0f, 512, 512, 0.5f, false},
        {"mix 0", false, 0.0f, 512, 512, 0.5f, false},
        {"half mix", false, 0.5f, 512, 512, 0.25f, true},
        {"mix just below 1 processes without a blend", false, 0.99995f, 512, 512, 0.0f, true},
        {"unequal lengths", false, 1.0f, 512, 480, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostedInsert insert = signal_insert("SilentOutput");
        insert.bypassed->store(c.bypassed);
        insert.wet_mix = c.mix;
        std::vector<float> left(c.left_frames, 0.5f);
        std::vector<float> right(c.right_frames, 0.5f);
        if (!c.locks) {
            // Another thread holds the processor: the call must not wait for it.
            std::promise<void> held;
            std::promise<void> release;
            std::thread holder([&] {
                auto guard = insert.processor->lock();
                held.set_value();
                release.get_future().wait();
            });
            held.get_future().wait();
            // The call runs on a thread of its own, so a wrongly blocking call shows up as a
            // timeout instead of hanging the test.
            auto done = std::async(std::launch::async, [&] { return process_insert_block(insert, left, right, {}); });
            const bool returned = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
            // The lock is given up before the outcome is judged, because done.get() could never
            // return if the call were still waiting for it.
            release.set_value();
            holder.join();
            EXPECT_TRUE(returned) << "waited for the processor's lock";
            EXPECT_TRUE(done.get().has_value());
        } else {
            auto processed = process_insert_block(insert, left, right, {});
            ASSERT_TRUE(processed.has_value()) << processed.error().message();
        }
        const std::size_t frames = std::min(c.left_frames, c.right_frames);
        for (std::size_t i = 0; i < frames; ++i) {
            ASSERT_EQ(left[i], c.processed) << "left " << i;
            ASSERT_EQ(right[i], c.processed) << "right " << i;
        }
        // With 512 left and 480 right frames only the first 480 are processed, so left frames 480
        // to 511 must keep their 0.5.
        for (std::size_t i = frames; i < left.size(); ++i) ASSERT_EQ(left[i], 0.5f) << "left " << i << " untouched";
    }
}

TEST(ProcessInsertBlock, APoisonedLockAndARuntimeErrorAreReturned) {
    HostedInsert insert = signal_insert("SilentOutput");
    std::vector<float> left(64, 0.5f);
    std::vector<float> right(64, 0.5f);
    // Deactivation comes first, while the lock still works: the first error then stems from
    // processing an inactive processor, the second from the poisoned lock. Both carry the same
    // text.
    deactivate_processor(*insert.processor->lock());
    EXPECT_EQ(process_insert_offline(insert, left, right).error().message(), "the shared VST3 processor is unavailable");
    poison(insert);
    EXPECT_EQ(process_insert_offline(insert, left, right).error().message(), "the shared VST3 processor is unavailable");
    EXPECT_EQ(snapshot_insert(insert).error().message(), "the shared VST3 processor is unavailable");
}

TEST(ProcessInsertAligned, LinesTheOutputUpWithTheInputAndResetsFirst) {
    struct Case {
        const char* name;
        const char* stem;
        float mix;
    };
    const Case cases[] = {{"latency 100", "Delay100", 1.0f}, {"latency 100 at half mix", "Delay100", 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostedInsert insert = signal_insert(c.stem);
        std::vector<float> input(1000);
        // The ramp gives each frame its own value, from 0.001 to 1.0, so output shifted by even
        // one frame would be noticed.
        for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(i + 1) / 1000.0f;
        std::vector<float> left = input;
        std::vector<float> right(1200, 0.25f);
        auto guard = lock_insert_processor(insert);
        ASSERT_TRUE(guard.has_value());
        // This call takes the processor itself, not the insert, so the caller has to hold the
        // guard for as long as it runs.
        ASSERT_TRUE(process_insert_aligned(**guard, c.mix, left, right).has_value());
        ASSERT_EQ(left.size(), 1000u);
        ASSERT_EQ(right.size(), 1000u) << "cut to the shorter side";
        for (std::size_t i = 0; i < left.size(); ++i) {
            // Dry and wet must both be the input at the same frame: at half mix, frame 499 gives
            // 0.25 + 0.25 = 0.5. An unaligned wet signal would bring in frame 399 instead.
            ASSERT_EQ(left[i], input[i] * c.mix + input[i] * (1.0f - c.mix)) << "frame " << i;
        }
    }
}

}  // namespace
}  // namespace vst3host
