#include "vst3host/hosted_insert.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "hosted_fixture.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;
using ::testing::IsEmpty;

HostedInsert programs_insert() {
    const LoadedClass loaded = load_fixture_class("Programs");
    auto processor = create_hosted_processor(loaded.module, loaded.record, "Melvane", 48000.0, 4096);
    EXPECT_TRUE(processor.has_value()) << processor.error().message();
    return new_hosted_insert(std::move(*processor));
}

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
    EXPECT_EQ(insert.class_record, insert.processor->lock()->class_record);
    EXPECT_FALSE(insert.bypassed->load());
    EXPECT_EQ(insert.wet_mix, 1.0f);

    auto selected = select_insert_preset(insert, 2);
    ASSERT_TRUE(selected.has_value()) << selected.error().message();
    EXPECT_EQ(selected->name, "Preset 2");
    EXPECT_EQ(list_insert_presets(insert).size(), 5u);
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
    EXPECT_EQ(try_capture_insert_state(insert)->error().message(), poisoned);
    EXPECT_THAT(list_insert_presets(insert), IsEmpty());
    EXPECT_EQ(lock_insert_processor(insert).error().message(), "the shared VST3 processor is unavailable");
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
    held.get_future().wait();
    const std::size_t before = lines_with(log, "setProcessing").size();
    reset_insert_if_idle(insert);
    EXPECT_FALSE(try_capture_insert_state(insert).has_value());
    EXPECT_EQ(lines_with(log, "setProcessing").size(), before);
    release.set_value();
    render.join();

    reset_insert_if_idle(insert);
    EXPECT_EQ(lines_with(log, "setProcessing"),
              (std::vector<std::string>{"component setProcessing 1", "component setProcessing 0",
                                        "component setProcessing 1"}));
    EXPECT_TRUE(try_capture_insert_state(insert).has_value());
}

}  // namespace
}  // namespace vst3host
