/*
 * Checks what activate_processor asks of a plug-in that is already running, by looking only at the
 * calls logged after the activation starts. An instance prepared for nearly the same rate and a
 * large enough block is left alone; otherwise it is stopped, set up and started again. A refused
 * rate gives an error and leaves the instance running. deactivate_processor stops the instance but
 * keeps its prepared rate.
 */
#include "vst3host/runtime/activation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "hosted_fixture.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;
using ::testing::ElementsAre;

// Plug-in calls of one activation after creation at 48000 Hz with blocks of 4096.
std::vector<std::string> calls_of_activation(double rate, std::size_t block, bool layout_changed = false) {
    CallLog log;
    const LoadedClass loaded = load_fixture_class("CallCounter");
    auto processor = create_hosted_processor(loaded.module, loaded.record, "Melvane", 48000.0, 4096);
    EXPECT_TRUE(processor.has_value());
    if (layout_changed) {
        Vst3IComponentHandler* handler = processor->handler().component_handler();
        // Reported before the log lines are counted, so whatever this call logs itself is cut off
        // and only the reaction of the activation is returned.
        handler->vtbl->restart_component(handler, VST3_RESTART_IO_CHANGED);
    }
    // The log was opened before the instance was created and so holds the creation calls too; this
    // count marks where the activation begins.
    const std::size_t before = log_lines(log).size();
    EXPECT_TRUE(activate_processor(*processor, rate, block).has_value());
    EXPECT_TRUE(processor->plugin->active && processor->plugin->processing);
    std::vector<std::string> lines = log_lines(log);
    return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
}

TEST(ActivateProcessor, ARunningInstanceIsPreparedAgainOnlyWhenItMustBe) {
    // The order matters: processing stops before the component goes inactive, and processing
    // starts only once it is active again. Bus arrangements and setupProcessing come in between,
    // since VST3 allows them only on an inactive component.
    const std::vector<std::string> again{"component setProcessing 0",
                                         "component setActive 0",
                                         "component setBusArrangements in 3 out 3",
                                         "component setupProcessing 48000.5 4096 0",
                                         "component activateBus audio in 0 1",
                                         "component activateBus audio out 0 1",
                                         "component activateBus event in 0 1",
                                         "component setActive 1",
                                         "component setProcessing 1"};
    struct Case {
        const char* name;
        double rate;
        std::size_t block;
        bool layout_changed;
        bool prepares_again;
    };
    // 0.4 Hz off still counts as the same rate, 0.5 Hz does not. A block of 1024 fits into the
    // prepared 4096, while 8192 does not. The cases that prepare again use 48000.5, the rate
    // written in the list above.
    const Case cases[] = {
        {"the same rate and block", 48000.0, 4096, false, false},
        {"a rate 0.4 Hz off and a smaller block", 48000.4, 1024, false, false},
        {"a rate 0.5 Hz off", 48000.5, 4096, false, true},
        {"a larger block", 48000.5, 8192, false, true},
        {"a changed audio layout", 48000.5, 4096, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> calls = calls_of_activation(c.rate, c.block, c.layout_changed);
        if (!c.prepares_again) {
            EXPECT_TRUE(calls.empty());
        } else if (c.block == 4096) {
            EXPECT_EQ(calls, again);
        } else {
            EXPECT_THAT(lines_with_text(calls, "setupProcessing"),
                        ElementsAre("component setupProcessing 48000.5 8192 0"));
        }
    }
}

TEST(ActivateProcessor, InvalidRatesFailBeforeAnyPluginCall) {
    const LoadedClass loaded = load_fixture_class("FixtureGain");
    auto processor = create_hosted_processor(loaded.module, loaded.record, "Melvane", 48000.0, 4096);
    ASSERT_TRUE(processor.has_value());
    struct Case {
        double rate;
        std::string message;
    };
    // NaN compares false with any bound, so a check written as "below the minimum or above the
    // maximum" would let it through. The 8000.0 accepted further down shows the valid side of the
    // lower limit.
    const Case cases[] = {
        {7999.0, "invalid audio configuration: invalid rate 7999"},
        {384000.5, "invalid audio configuration: invalid rate 384000.5"},
        {std::numeric_limits<double>::quiet_NaN(), "invalid audio configuration: invalid rate nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto activated = activate_processor(*processor, c.rate, 4096);
        ASSERT_FALSE(activated.has_value());
        EXPECT_EQ(activated.error().message(), c.message);
    }
    // The rate is checked first: the running instance was not touched.
    EXPECT_TRUE(processor->plugin->processing);

    deactivate_processor(*processor);
    EXPECT_FALSE(processor->plugin->active || processor->plugin->processing);
    EXPECT_EQ(processor->prepared_rate, 48000.0) << "deactivation keeps the prepared rate";
    // The rate moves from 48000 to 8000, so the instance is prepared anew and its buffers take the
    // new block of 64 frames, although 64 alone would have fitted into 4096.
    ASSERT_TRUE(activate_processor(*processor, 8000.0, 64).has_value());
    EXPECT_EQ(processor->prepared_rate, 8000.0);
    EXPECT_EQ(processor->buffers.frames(), 64u);
}

TEST(ActivateProcessor, NotImplementedFromSetActiveAndSetProcessingIsAccepted) {
    const LoadedClass loaded = load_fixture_class("ActivationNotImplemented");
    auto processor = create_hosted_processor(loaded.module, loaded.record, "Melvane", 48000.0, 4096);
    ASSERT_TRUE(processor.has_value()) << processor.error().message();
    // The host sets both flags as if the two calls had succeeded. The activation below changes the
    // rate from 48000 to 44100, so the same answers must be accepted on the second preparation as
    // well.
    EXPECT_TRUE(processor->plugin->active && processor->plugin->processing);
    deactivate_processor(*processor);
    EXPECT_TRUE(activate_processor(*processor, 44100.0, 512).has_value());
}

}  // namespace
}  // namespace vst3host
