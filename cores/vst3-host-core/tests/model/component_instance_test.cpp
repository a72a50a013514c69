/*
 * Checks the creation of a component, of its edit controller, and the switching on of its event
 * input. Fixture variants differ in which step fails or whether the controller is a separate
 * object, and the call log proves the order of calls and the release of objects after a failure. A
 * component has to exist before its controller can be made, and connected pairs are disconnected
 * before they are released.
 */
#include "vst3host/model/component_instance.hpp"

#include <gtest/gtest.h>

#include "hosted_fixture.hpp"
#include "vst3/connection.h"

namespace vst3host {
namespace {

using namespace vst3host::testing;
using ::testing::ElementsAre;

TEST(CreateComponent, InitializeAndTheAudioProcessorDecideCreation) {
    struct Case {
        const char* stem;
        std::optional<std::string> error;
        std::vector<std::string> calls;  // of the logging variants
    };
    // An initialize that answers "not implemented" still counts as success. Terminate is expected
    // only where initialize succeeded: the variant without an audio processor gets it before being
    // freed, the one whose initialize fails does not. Cases that succeed leave the calls empty, as
    // they are not compared.
    const Case cases[] = {
        {"FixtureGain", std::nullopt, {}},
        {"InitializeNotImplemented", std::nullopt, {}},
        {"InitializeFails",
         "VST3 ABI call `IPluginBase::initialize` failed with status 1",
         {"entry 1", "create component", "component initialize", "component freed, live 0"}},
        {"NoAudioProcessor",
         "VST3 ABI call `query IAudioProcessor` failed with status " + std::to_string(VST3_NO_INTERFACE),
         {"entry 1", "create component", "component initialize", "component terminate", "component freed, live 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        // The log has to exist before the module is loaded, because the expected lines begin with
        // the module's entry call.
        CallLog log;
        const LoadedClass loaded = load_fixture_class(c.stem);
        ASSERT_TRUE(loaded.module);
        auto instance = create_component(*loaded.module, loaded.uid, "Melvane");
        if (c.error) {
            ASSERT_FALSE(instance.has_value());
            EXPECT_EQ(instance.error().message(), *c.error);
            // Released at once: no fixture object is left alive.
            EXPECT_EQ(log_lines(log), c.calls);
        } else {
            ASSERT_TRUE(instance.has_value()) << instance.error().message();
            EXPECT_NE(instance->audio_processor.get(), nullptr);
            EXPECT_EQ(instance->host_application->host_name(), "Melvane");
        }
    }
}

TEST(CreateComponent, AnUnknownClassFailsTheFactoryCall) {
    const LoadedClass loaded = load_fixture_class("FixtureGain");
    vst3::Tuid other = loaded.uid;
    // Flipping the bits of one byte gives a well-formed id that differs from the fixture's class,
    // so the error comes from the factory and not from parsing.
    other[0] ^= 0xFF;
    auto instance = create_component(*loaded.module, other, "Melvane");
    ASSERT_FALSE(instance.has_value());
    EXPECT_EQ(instance.error().message(),
              "VST3 ABI call `createInstance(IComponent)` failed with status " + std::to_string(VST3_NO_INTERFACE));
}

// A component with its controller; connected objects hold each other, so the
// end disconnects them both ways as the host's shutdown does.
struct Created {
    explicit Created(std::string_view stem) : made(make_component(stem)) {
        controller = create_edit_controller(*made.loaded.module, made.instance.component.get(),
                                            *made.instance.host_application, *handler);
    }
    // A copy would disconnect the same two objects a second time in its destructor.
    Created(const Created&) = delete;
    Created& operator=(const Created&) = delete;
    ~Created() {
        if (!controller.connected) return;
        // The destructor's body runs before the members are destroyed, so both objects are still
        // alive for these queries and calls.
        const auto component_point =
            query_plugin_interface<Vst3IConnectionPoint>(made.instance.component.get(), vst3::kIidIConnectionPoint);
        const auto controller_point =
            query_plugin_interface<Vst3IConnectionPoint>(controller.controller.get(), vst3::kIidIConnectionPoint);
        component_point->vtbl->disconnect(component_point.get(), controller_point.get());
        controller_point->vtbl->disconnect(controller_point.get(), component_point.get());
    }

    // Members are destroyed in reverse order, so the controller goes first, then the handler, and
    // the component with its module last. The constructor body also relies on this component and
    // the handler being ready.
    FixtureComponent made;
    HostRef<HostComponentHandler> handler = HostComponentHandler::create();
    EditController controller;
};

TEST(CreateEditController, ASingleObjectIsItsOwnController) {
    CallLog log;
    const Created created("SingleObject");
    EXPECT_NE(created.controller.controller.get(), nullptr);
    EXPECT_FALSE(created.controller.separate);
    EXPECT_FALSE(created.controller.connected);
    EXPECT_THAT(lines_with(log, "setComponentHandler"), ElementsAre("component setComponentHandler handler"));
    // The component answers for the controller itself, so it is never asked for a controller
    // class.
    EXPECT_TRUE(lines_with(log, "getControllerClassId").empty());
}

TEST(CreateEditController, ASeparateControllerIsInitialisedConnectedAndGivenTheState) {
    CallLog log;
    const Created created("CallCounter");
    EXPECT_NE(created.controller.controller.get(), nullptr);
    EXPECT_TRUE(created.controller.separate);
    EXPECT_TRUE(created.controller.connected);
    // The whole log is compared, so the order counts: the controller is initialised and given its
    // handler before the two sides are connected, and the component's state is passed over only
    // after that.
    EXPECT_THAT(log_lines(log),
                ElementsAre("entry 1", "create component", "component initialize", "component getControllerClassId",
                            "create controller", "controller initialize", "controller setComponentHandler handler",
                            "component connect", "controller connect", "component getState",
                            "controller setComponentState 8 bytes"));
}

TEST(ActivateEventInput, ActivatesBusZeroOfAComponentWithEventInputs) {
    CallLog log;
    const Created created("CallCounter");
    EXPECT_EQ(activate_event_input(created.made.instance.component.get()), VST3_RESULT_OK);
    // The line names the bus type, the direction, bus index 0 and the state 1, meaning switched
    // on.
    EXPECT_THAT(lines_with(log, "activateBus"), ElementsAre("component activateBus event in 0 1"));
}

}  // namespace
}  // namespace vst3host
