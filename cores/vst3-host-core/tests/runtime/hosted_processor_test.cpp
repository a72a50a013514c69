/*
 * Follows a hosted plug-in from a loaded class through creation, state restore and activation to
 * shutdown. Most tests open a CallLog, create a processor from a fixture class and compare the
 * lines the fixture logged, because the order of the VST3 calls is itself the behaviour being
 * checked. Others look at the prepared settings, the error texts or the state that a second
 * instance takes over. Dropping the processor is what shuts the plug-in down, so tests of the
 * shutdown close a scope before they read the log.
 */
#include "vst3host/runtime/hosted_processor.hpp"

#include <gtest/gtest.h>

#include "hosted_fixture.hpp"
#include "vst3host/base64.hpp"
#include "vst3host/bundle/module_file.hpp"
#include "vst3host/discovery/search_roots.hpp"
#include "vst3host/runtime/activation.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;
using ::testing::ElementsAre;

TEST(HostedProcessor, CreationAndDropCallThePluginInOrder) {
    // The log has to outlive the inner scope, since the shutdown lines are written while that
    // scope closes. There moved is destroyed first, then the emptied processor, then the loaded
    // class.
    CallLog log;
    {
        const LoadedClass loaded = load_fixture_class("CallCounter");
        auto processor = create_hosted_processor(loaded.module, loaded.record, "Melvane", 48000.0, 4096);
        ASSERT_TRUE(processor.has_value()) << processor.error().message();
        EXPECT_TRUE(processor->plugin->active);
        EXPECT_TRUE(processor->plugin->processing);
        EXPECT_EQ(processor->prepared_rate, 48000.0);
        EXPECT_EQ(processor->prepared_max_block, 4096u);
        // Moving hands the instance over; the moved-from record shuts nothing down.
        HostedProcessor moved = std::move(*processor);
    }
    // ElementsAre matches the entire log, so an extra, absent or reordered call fails. The drop
    // undoes activation in reverse: processing stops before the component goes inactive, the two
    // objects are disconnected before either is terminated, and the controller loses its handler
    // before it terminates. The live counts show both objects freed before the module's exit runs.
    EXPECT_THAT(log_lines(log),
                ElementsAre("entry 1", "create component", "component initialize", "component getControllerClassId",
                            "create controller", "controller initialize", "controller setComponentHandler handler",
                            "component connect", "controller connect", "component getState",
                            "controller setComponentState 8 bytes", "component setBusArrangements in 3 out 3",
                            "component setupProcessing 48000 4096 0", "component activateBus audio in 0 1",
                            "component activateBus audio out 0 1", "component activateBus event in 0 1",
                            "component setActive 1", "component setProcessing 1",
                            // the drop
                            "component setProcessing 0", "component setActive 0", "component disconnect",
                            "controller disconnect", "controller setComponentHandler null", "controller terminate",
                            "component terminate", "controller freed, live 1", "component freed, live 0", "exit"));
}

TEST(HostedProcessor, ASingleObjectGetsItsHandlerOnceAndLosesItOnDrop) {
    CallLog log;
    {
        const LoadedClass loaded = load_fixture_class("SingleObject");
        auto processor = create_hosted_processor(loaded.module, loaded.record, "Melvane", 48000.0, 4096);
        ASSERT_TRUE(processor.has_value()) << processor.error().message();
        EXPECT_FALSE(processor->plugin->edit_controller.separate);
    }
    // One object serves as component and controller, so the handler lines carry the component
    // prefix. Treating it as two objects would set or clear the handler twice.
    EXPECT_THAT(lines_with(log, "setComponentHandler"),
                ElementsAre("component setComponentHandler handler", "component setComponentHandler null"));
    // The component offers the edit controller itself, so no controller class id is asked for and
    // just one object is freed.
    EXPECT_TRUE(lines_with(log, "getControllerClassId").empty());
    EXPECT_THAT(lines_with(log, "live"), ElementsAre("component freed, live 0"));
}

TEST(HostedProcessor, RequestedBlocksAreClamped) {
    struct Case {
        std::size_t requested;
        std::size_t prepared;
    };
    // Requests are held within 64 to 8192 frames, both ends included: 10 rises to 64 and 100000
    // falls to 8192, while 4096 passes unchanged.
    const Case cases[] = {{10, 64}, {64, 64}, {4096, 4096}, {100000, 8192}};
    const LoadedClass loaded = load_fixture_class("FixtureGain");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        auto processor = create_hosted_processor(loaded.module, loaded.record, "Melvane", 44100.0, c.requested);
        ASSERT_TRUE(processor.has_value()) << processor.error().message();
        // The clamped length has to show up in all three places. If the buffers were shorter than
        // the prepared length, a block of the full length would not fit.
        EXPECT_EQ(processor->settings.max_block_frames, c.prepared);
        EXPECT_EQ(processor->prepared_max_block, c.prepared);
        EXPECT_EQ(processor->buffers.frames(), c.prepared);
    }
}

TEST(HostedProcessor, CreationFailures) {
    const LoadedClass gain = load_fixture_class("FixtureGain");
    ClassRecord malformed = gain.record;
    // Only the uid of the copy is changed, so the failure can come from nothing else in the
    // record.
    malformed.uid = "zz";
    struct Case {
        const char* name;
        // This is a reference, so the loaded class must be declared before the table and outlive
        // it.
        const LoadedClass& loaded;
        ClassRecord record;
        AudioLayout layout;
        std::optional<std::vector<std::uint32_t>> event_inputs;
        double rate;
        std::string error;
    };
    // Each row is valid but for one setting. The selection 2, 0, 2 shows that repeats need not be
    // adjacent to be found. A sidechain index of 0 is refused because bus 0 is the main input, not
    // an auxiliary one.
    const Case cases[] = {
        {"a malformed class id", gain, malformed, StereoInsertLayout{}, std::nullopt, 48000.0,
         "invalid VST3 UID string: zz"},
        {"an event input selected twice", gain, gain.record, StereoInsertLayout{}, std::vector<std::uint32_t>{2, 0, 2},
         48000.0, "VST3 event input bus 2 is selected more than once"},
        {"a rate below 8000 Hz", gain, gain.record, StereoInsertLayout{}, std::nullopt, 7999.0,
         "invalid audio configuration: invalid rate 7999"},
        {"output bus 0 bound twice", gain, gain.record, AudioLayoutRequest{{}, {{0, std::nullopt}, {0, std::nullopt}}},
         std::nullopt, 48000.0, "VST3 Output bus 0 is bound more than once"},
        {"a sidechain on bus 0", gain, gain.record, StereoInsertLayout{0}, std::nullopt, 48000.0,
         "invalid audio configuration: no auxiliary audio input bus 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The longer overload takes the layout, the process settings, the event input selection
        // and, as its last argument, a saved state. The shorter one takes just a rate and a block
        // length.
        auto processor =
            create_hosted_processor(c.loaded.module, c.record, "Melvane", c.layout,
                                    ProcessSettings{c.rate, 4096, false}, std::nullopt, c.event_inputs, std::nullopt);
        ASSERT_FALSE(processor.has_value());
        EXPECT_EQ(processor.error().message(), c.error);
    }
}

TEST(HostedProcessor, AFailedActivationShutsTheInstanceDown) {
    CallLog log;
    const LoadedClass loaded = load_fixture_class("CallCounter");
    // Input bus 3 can be found unavailable only by asking a live component, so the failure comes
    // after both objects have been initialized.
    auto processor =
        create_hosted_processor(loaded.module, loaded.record, "Melvane", AudioLayoutRequest{{{3, std::nullopt}}, {}},
                                ProcessSettings{}, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(processor.has_value());
    EXPECT_EQ(processor.error().message(), "VST3 Input bus 3 is unavailable for audio");
    // The caller gets an error and no processor to drop, so the failed creation must itself
    // terminate and free both objects, the controller first as in a normal drop.
    EXPECT_THAT(lines_with(log, "terminate"), ElementsAre("controller terminate", "component terminate"));
    EXPECT_THAT(lines_with(log, "live"), ElementsAre("controller freed, live 1", "component freed, live 0"));
}

TEST(HostedProcessor, ARequestedLayoutActivatesItsBoundBuses) {
    CallLog log;
    const LoadedClass loaded = load_fixture_class("CallCounter");
    auto processor = create_hosted_processor(
        loaded.module, loaded.record, "Melvane", AudioLayoutRequest{{{0, VST3_SPEAKER_MONO}}, {{0, VST3_SPEAKER_MONO}}},
        ProcessSettings{96000.0, 512, true}, std::nullopt, std::vector<std::uint32_t>{0}, std::nullopt);
    ASSERT_TRUE(processor.has_value()) << processor.error().message();
    // The layout follows the request: a mono arrangement gives one channel on each main bus, where
    // the same fixture class is otherwise set up with stereo arrangements.
    EXPECT_EQ(processor->bus_layout, (BusLayout{{{1, true}}, {{1, true}}}));
    EXPECT_THAT(processor->event_input_infos, ElementsAre(EventBusInfo{"", 16, 0, true}));
    EXPECT_THAT(lines_with(log, "setBusArrangements"), ElementsAre("component setBusArrangements in 80000 out 80000"));
    // The last number is the VST3 process mode. The true in the settings selects offline, which is
    // 2; the earlier tests, which do not ask for it, log 0 for realtime.
    EXPECT_THAT(lines_with(log, "setupProcessing"), ElementsAre("component setupProcessing 96000 512 2"));
    EXPECT_THAT(lines_with(log, "activateBus"),
                ElementsAre("component activateBus audio in 0 1", "component activateBus audio out 0 1",
                            "component activateBus event in 0 1"));
    EXPECT_EQ(bus_speaker_arrangement(*processor, BusDirection::Output, 0), VST3_SPEAKER_MONO);
}

TEST(HostedProcessor, ASavedStateIsRestoredBeforeActivation) {
    CallLog log;
    const LoadedClass loaded = load_fixture_class("CallCounter");
    // The two states differ in length, 3 bytes for the component and 2 for the controller, so the
    // log lines show which one went where.
    const PluginStateSnapshot saved{StateBytes{1, 2, 3}, StateBytes{4, 5}, true};
    auto processor = create_hosted_processor(loaded.module, loaded.record, "Melvane", StereoInsertLayout{},
                                             ProcessSettings{}, std::nullopt, std::nullopt, saved);
    ASSERT_TRUE(processor.has_value()) << processor.error().message();
    const std::vector<std::string> lines = log_lines(log);
    const auto activation = std::find(lines.begin(), lines.end(), "component setBusArrangements in 3 out 3");
    // The component's bytes go to both objects, since the controller has to mirror the component
    // before its own state is applied. A restore line that was never logged is found as end, which
    // is not before the activation, so the check fails for it.
    for (const char* restore : {"component setState 3 bytes", "controller setComponentState 3 bytes",
                                "controller IEditController::setState 2 bytes"}) {
        SCOPED_TRACE(restore);
        EXPECT_LT(std::find(lines.begin(), lines.end(), restore), activation);
    }
    EXPECT_FALSE(create_editor_view(*processor).has_value()) << "the fixture has no editor";
}

TEST(HostedProcessor, TheCompanionRunsAndKeepsItsState) {
    // The folder is declared before the module and the instances, so it is removed only after they
    // have been destroyed.
    TempFolder data;
    ::setenv("SORVINT_DATA_HOME", data.path().c_str(), 1);
    const auto bundle = companion_bundle_path("Sorvint");
    ASSERT_TRUE(bundle.has_value());
    const auto module_file = resolve_module_file(*bundle);
    ASSERT_TRUE(module_file.has_value());
    const LoadedClass companion = load_class(*bundle, *module_file);
    ASSERT_TRUE(companion.module);

    auto first = create_hosted_processor(companion.module, companion.record, "Melvane", 48000.0, 4096);
    ASSERT_TRUE(first.has_value()) << first.error().message();
    EXPECT_TRUE(first->plugin->active);
    EXPECT_TRUE(first->plugin->processing);
    EXPECT_EQ(first->bus_layout, (BusLayout{{{2, true}}, {{2, true}}}));
    EXPECT_EQ(first->buffers.frames(), 4096u);

    // The state makes a full round trip: captured from the running instance as text, decoded to a
    // snapshot and given to a second instance, while the first stays alive for comparison.
    auto stored = capture_stored_state(companion.record.uid, first->plugin->component(),
                                       first->plugin->separate_controller(), false);
    ASSERT_TRUE(stored.has_value()) << stored.error().message();
    EXPECT_FALSE(stored->component_state.empty());
    auto snapshot = decode_stored_state(companion.record.uid, *stored, false);
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message();

    auto second = create_hosted_processor(companion.module, companion.record, "Melvane", StereoInsertLayout{},
                                          ProcessSettings{}, std::nullopt, std::nullopt, *snapshot);
    ASSERT_TRUE(second.has_value()) << second.error().message();
    auto first_bytes = read_component_state(first->plugin->component(), false);
    auto second_bytes = read_component_state(second->plugin->component(), false);
    ASSERT_TRUE(first_bytes.has_value() && second_bytes.has_value());
    EXPECT_EQ(*second_bytes, *first_bytes);
    // Encoding the restored bytes again must give the stored text exactly, so saving a restored
    // instance leaves the saved state unchanged.
    EXPECT_EQ(base64_encode(**second_bytes), stored->component_state);
    ::unsetenv("SORVINT_DATA_HOME");
}

TEST(CheckStereoUsable, StereoBlocksNeedTheStereoLayoutPreparedAsItIs) {
    struct Case {
        const char* name;
        const char* stem;
        AudioLayout layout;
        bool layout_changed;
        // On success this is the channel count of the sidechain, 0 when the layout has none;
        // otherwise it is the expected error text.
        std::expected<std::int32_t, std::string> result;
    };
    // Mono main buses still pass, because stereo blocks are folded down to them and copied back
    // out. A requested layout is refused even if it binds the same buses as the stereo insert.
    const Case cases[] = {
        {"the stereo insert layout", "FixtureGain", StereoInsertLayout{}, false, 0},
        {"with a stereo sidechain", "SixteenInputs", StereoInsertLayout{1}, false, 2},
        {"mono main buses", "MonoOnly", StereoInsertLayout{}, false, 0},
        {"a requested layout", "FixtureGain", AudioLayoutRequest{{{0, std::nullopt}}, {{0, std::nullopt}}}, false,
         std::unexpected("use the planar audio bus entry point for this VST3 instance")},
        {"after an I/O change", "FixtureGain", StereoInsertLayout{}, true,
         std::unexpected("the VST3 audio layout needs preparation after an I/O change")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedClass loaded = load_fixture_class(c.stem);
        // Each case gets its own processor, so the I/O change reported in the last one cannot
        // affect another.
        auto processor = create_hosted_processor(loaded.module, loaded.record, "Melvane", c.layout, ProcessSettings{},
                                                 std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(processor.has_value()) << processor.error().message();
        if (c.layout_changed) {
            Vst3IComponentHandler* handler = processor->handler().component_handler();
            // This is the call a plug-in makes to report changed buses. The processor stays
            // active, but its layout counts as out of date until it is prepared again.
            handler->vtbl->restart_component(handler, VST3_RESTART_IO_CHANGED);
        }
        const auto usable = check_stereo_usable(*processor);
        if (c.result) {
            // Comparing an expected with a plain value is false when it holds an error, so this
            // line covers both the success and the count.
            EXPECT_EQ(usable, *c.result);
        } else {
            ASSERT_FALSE(usable.has_value());
            EXPECT_EQ(usable.error().message(), c.result.error());
        }
    }
}

}  // namespace
}  // namespace vst3host
