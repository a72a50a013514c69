/*
 * Exercises the path a plug-in's state takes: captured from live objects, stored as Base64 text
 * beside a class id, decoded into a byte snapshot, and restored into another instance. Fixture
 * plug-ins supply real components and controllers, and their call log shows which state calls
 * reached them. Strict and lenient modes differ in how they treat absent state and refusals, so
 * several cases appear once in each. The decoding and length tests need no plug-in.
 */
#include "vst3host/plugin_state.hpp"

#include <gtest/gtest.h>

#include "hosted_fixture.hpp"
#include "vst3host/base64.hpp"
#include "vst3host/com/host_stream.hpp"
#include "vst3host/runtime/hosted_processor.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;
using ::testing::ElementsAre;

// Failure comes back as the expected's error, so each caller asserts has_value() before it touches
// the plug-in.
std::expected<HostedProcessor, Vst3HostError> create_fixture(const LoadedClass& loaded) {
    return create_hosted_processor(loaded.module, loaded.record, "Melvane", 48000.0, 4096);
}

// Runs both directions over two instances: restore into the first, capture and decode, then
// restore into the second and read back. The component bytes include zeros and 0xFF, which text
// handling could damage.
TEST(PluginState, CaptureAndRestoreRoundTripTheStateBytes) {
    const LoadedClass loaded = load_fixture_class("FixtureGain");
    auto first = create_fixture(loaded);
    auto second = create_fixture(loaded);
    ASSERT_TRUE(first.has_value() && second.has_value());
    // A state the fixture does not start with, on both sides.
    const PluginStateSnapshot changed{StateBytes{'F', 'G', 1, 0, 0x00, 0x00, 0x00, 0x3F, 0xFF},
                                      StateBytes{'C', 'T', 'R', 'L', 0, 1}, true};
    ASSERT_TRUE(restore_processor_state(changed, first->plugin->component(), first->plugin->controller(), true));

    auto stored = capture_stored_state(loaded.record.uid, first->plugin->component(),
                                       first->plugin->separate_controller(), false);
    ASSERT_TRUE(stored.has_value()) << stored.error().message();
    EXPECT_EQ(stored->class_id, loaded.record.uid);
    // Only the bytes' encoding is stored; the class id beside it lets decoding reject another
    // plug-in's state.
    EXPECT_EQ(stored->component_state, base64_encode(*changed.component_state));
    auto snapshot = decode_stored_state(loaded.record.uid, *stored, true);
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message();
    EXPECT_EQ(*snapshot, changed);

    // The second instance still holds its default state here, so the comparison below can pass
    // only if the restore delivered both parts.
    ASSERT_TRUE(restore_processor_state(*snapshot, second->plugin->component(), second->plugin->controller(), true));
    auto read_back = snapshot_processor_state(second->plugin->component(), second->plugin->separate_controller());
    ASSERT_TRUE(read_back.has_value());
    EXPECT_EQ(*read_back, changed);
}

// Not-implemented from getState means "no state", which must stay distinct from a state of zero
// bytes and must not cause a setState call later.
TEST(PluginState, AComponentWithoutStateGivesAnEmptyTextAndRestoresNothing) {
    CallLog log;
    const LoadedClass loaded = load_fixture_class("StateNotImplemented");
    auto processor = create_fixture(loaded);
    ASSERT_TRUE(processor.has_value());
    Vst3IComponent* component = processor->plugin->component();

    // The same status is read twice: leniently it becomes a successful but empty optional,
    // strictly an error naming the call.
    auto lenient_read = read_component_state(component, true);
    ASSERT_TRUE(lenient_read.has_value());
    EXPECT_FALSE(lenient_read->has_value());
    auto strict_read = read_component_state(component, false);
    ASSERT_FALSE(strict_read.has_value());
    EXPECT_EQ(strict_read.error().message(),
              "VST3 ABI call `IComponent::getState` failed with status " + std::to_string(VST3_NOT_IMPLEMENTED));

    auto stored = capture_stored_state(loaded.record.uid, component, nullptr, false);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, (StoredPluginState{loaded.record.uid, "", std::nullopt}));
    auto snapshot = decode_stored_state(loaded.record.uid, *stored, false);
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(*snapshot, PluginStateSnapshot{});

    // Creation has already logged calls, so the test compares counts. An equal count means the
    // restore of an empty snapshot made no logged call.
    const std::size_t calls_before = log_lines(log).size();
    ASSERT_TRUE(restore_processor_state(*snapshot, component, processor->plugin->controller(), true));
    EXPECT_EQ(log_lines(log).size(), calls_before);
}

// Each case sets either a snapshot or an error text; an empty optional snapshot means that
// decoding must fail with that message.
TEST(PluginState, DecodingChecksClassAndEncoding) {
    const std::string ours = "00112233445566778899aabbccddeeff";
    const std::string theirs = "ffeeddccbbaa99887766554433221100";
    struct Case {
        const char* name;
        StoredPluginState stored;
        bool strict;
        std::optional<PluginStateSnapshot> snapshot;
        std::string error;
    };
    // Class ids match regardless of letter case. An empty component text gives zero bytes when
    // strict but no state when lenient. The class is checked even if there are no bytes to decode:
    // only the wholly empty record passes without one, and only leniently. In "Y*Fy" the bad
    // character is at offset 1, counted from zero.
    const Case cases[] = {
        {"our class, upper case",
         {"00112233445566778899AABBCCDDEEFF", "Zm9v", "YmFy"},
         false,
         PluginStateSnapshot{StateBytes{'f', 'o', 'o'}, StateBytes{'b', 'a', 'r'}, false},
         ""},
        {"empty texts, strict", {ours, "", ""}, true, PluginStateSnapshot{StateBytes{}, std::nullopt, true}, ""},
        {"empty texts, lenient", {ours, "", std::nullopt}, false, PluginStateSnapshot{}, ""},
        {"wholly empty, lenient", {"", "", std::nullopt}, false, PluginStateSnapshot{}, ""},
        {"wholly empty, strict", {"", "", std::nullopt}, true, std::nullopt, "invalid VST3 UID string: "},
        {"another class with empty texts",
         {theirs, "", std::nullopt},
         false,
         std::nullopt,
         "VST3 state belongs to class " + theirs + ", expected " + ours},
        {"a malformed class",
         {"not-a-class", "Zm9v", std::nullopt},
         false,
         std::nullopt,
         "invalid VST3 UID string: not-a-class"},
        {"white space in the component text",
         {ours, "Zm9v\n", std::nullopt},
         false,
         std::nullopt,
         "state encoding error: Base64 text of 5 characters is not a multiple of four"},
        {"a bad controller text",
         {ours, "Zm9v", "Y*Fy"},
         false,
         std::nullopt,
         "state encoding error: invalid Base64 character at offset 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto snapshot = decode_stored_state(ours, c.stored, c.strict);
        if (c.snapshot) {
            ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message();
            EXPECT_EQ(*snapshot, *c.snapshot);
        } else {
            ASSERT_FALSE(snapshot.has_value());
            EXPECT_EQ(snapshot.error().message(), c.error);
        }
    }
}

TEST(PluginState, TextLengthsAreCheckedBeforeDecoding) {
    // Ties the two limits together: the longest accepted text is exactly what the largest accepted
    // state encodes to.
    EXPECT_EQ(base64_text_length(kMaxStateBytes), kMaxStateTextLength);
    struct Case {
        std::uint64_t component;
        std::optional<std::uint64_t> controller;
        bool accepted;
    };
    // The limit applies to each text by itself, not to their sum, so two texts at the maximum pass
    // while one extra character in either fails.
    const Case cases[] = {
        {kMaxStateTextLength, std::nullopt, true},
        {kMaxStateTextLength + 1, std::nullopt, false},
        {0, kMaxStateTextLength, true},
        {0, kMaxStateTextLength + 1, false},
        {kMaxStateTextLength, kMaxStateTextLength, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        auto checked = check_state_text_lengths(c.component, c.controller);
        EXPECT_EQ(checked.has_value(), c.accepted);
        if (!checked) {
            EXPECT_EQ(checked.error().message(), "VST3 state exceeds the state stream capacity");
        }
    }
}

// Compares both the outcome and the exact state calls made, since a refusal must also come at the
// right point in the sequence.
TEST(PluginState, RestoreRefusals) {
    const StateBytes component_bytes{'F', 'G', 1, 0, 0, 0, 0x80, 0x3F};
    const StateBytes controller_bytes{'C', 'T', 'R', 'L'};
    struct Case {
        const char* stem;
        bool strict;
        std::string error;
        std::vector<std::string> state_calls;
    };
    // A strict restore of controller bytes into a single object fails before any call, so the
    // plug-in is left untouched; a lenient one drops those bytes but still passes on the component
    // state. In the refusing variant the fixture answers setComponentState and setState with the
    // same status, yet the strict error names setState, so a refused setComponentState does not
    // end the restore.
    const Case cases[] = {
        {"SingleObject", true, "state encoding error: saved controller state requires a separate edit controller", {}},
        {"SingleObject", false, "", {"component setState 8 bytes", "component setComponentState 8 bytes"}},
        {"ControllerRefusesState",
         true,
         "VST3 ABI call `IEditController::setState` failed with status 1",
         {"component setState 8 bytes", "controller setComponentState 8 bytes",
          "controller IEditController::setState 4 bytes"}},
        {"ControllerRefusesState",
         false,
         "",
         {"component setState 8 bytes", "controller setComponentState 8 bytes",
          "controller IEditController::setState 4 bytes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stem) + (c.strict ? " strict" : " lenient"));
        // Declared first and therefore destroyed last, after the processor and the loaded module,
        // whose teardown also logs calls.
        CallLog log;
        const LoadedClass loaded = load_fixture_class(c.stem);
        auto processor = create_fixture(loaded);
        ASSERT_TRUE(processor.has_value());
        const std::size_t calls_before = log_lines(log).size();
        const PluginStateSnapshot snapshot{component_bytes, controller_bytes, c.strict};
        auto restored =
            restore_processor_state(snapshot, processor->plugin->component(), processor->plugin->controller(),
                                    processor->plugin->edit_controller.separate);
        EXPECT_EQ(restored.has_value(), c.error.empty());
        if (!restored) {
            EXPECT_EQ(restored.error().message(), c.error);
        }
        std::vector<std::string> calls = log_lines(log);
        // Drops the lines logged during creation, leaving what the restore caused.
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(calls_before));
        EXPECT_EQ(calls, c.state_calls);
    }
}

}  // namespace
}  // namespace vst3host
