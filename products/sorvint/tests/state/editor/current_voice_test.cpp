/*
 * Follows the record of the current voice: where it came from, its name and whether the rack has
 * been edited since. The first test runs lists of editor actions and reads state.current_record
 * after a last empty frame. The others carry a component's saved state into another instance, or
 * into an open editor, and check that the record comes along. saved_state and restore form that
 * path, through the component's own get_state and set_state.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plugin/state/memory_stream.hpp"
#include "rack/domain/parameter/param_address.hpp"
#include "sorvint/plugin/state/plugin_state.hpp"
#include "sorvint/state/editor/voice_bank.hpp"
#include "state/data_home.hpp"
#include "state/editor/editor_bench.hpp"

namespace sorvint::testing {
namespace {

using rack::ModuleKind;

using CurrentVoiceRecord = DataHomeTest;

TEST_F(CurrentVoiceRecord, OriginNameAndEditedFollowTheVoiceAndTheLiveRack) {
    const auto set_comp = [](float plain) {
        return EditorAction(action::SetModuleControl{0, plain, ModuleKind::Comp});
    };
    // Index 4 is used both for this default and for the parameter address below, and set_comp
    // reaches the same control through ModuleKind::Comp. If the module order changes, both numbers
    // have to change with it.
    const float comp_default = rack::rack_default().modules[4].values[0];
    const std::uint32_t comp_id = *rack::param_index_of({rack::ParamOperation::ModuleControl, 4, 0});
    struct Case {
        const char* name;
        // Each inner list is one frame. Equal actions queued in the same frame run once, and a
        // later frame sees the result of the earlier ones.
        std::vector<std::vector<EditorAction>> frames;
        std::function<void(EditorBench&)> then;  // after the frames, before the record is read
        VoiceOrigin origin;
        std::string voice;
        // Edited compares the live rack with the voice, so it goes back to false when the control
        // returns to its old value. Without a voice it stays false, whatever was changed.
        bool edited;
    };
    // The two A/B cases differ by one toggle. After the control moves to -30, a single toggle
    // lands on the other slot, whose rack still matches the voice, so edited is false. A second
    // toggle returns to the changed slot and edited is true again. The reset needs ConfirmPending
    // in a later frame, because ResetChain by itself only asks.
    const std::vector<Case> cases = {
        {"no voice", {}, nullptr, VoiceOrigin::None, "", false},
        {"no voice and a changed control", {{set_comp(-30.0f)}}, nullptr, VoiceOrigin::None, "", false},
        {"a factory voice",
         {{action::LoadVoice{{"Velvet R&B", "factory"}}}},
         nullptr,
         VoiceOrigin::Factory,
         "Velvet R&B",
         false},
        {"a user voice",
         {{action::SaveVoiceAs{"Mine"}}, {set_comp(-30.0f)}, {action::LoadVoice{{"Mine", "user"}}}},
         nullptr,
         VoiceOrigin::User,
         "Mine",
         false},
        {"one changed control",
         {{action::LoadVoice{{"Studio Lead", "factory"}}}, {set_comp(-30.0f)}},
         nullptr,
         VoiceOrigin::Factory,
         "Studio Lead",
         true},
        {"the control back again",
         {{action::LoadVoice{{"Studio Lead", "factory"}}}, {set_comp(-30.0f)}, {set_comp(comp_default)}},
         nullptr,
         VoiceOrigin::Factory,
         "Studio Lead",
         false},
        {"saved over the current voice",
         {{action::SaveVoiceAs{"Mine"}}, {set_comp(-30.0f)}, {action::UpdateCurrentVoice{}}},
         nullptr,
         VoiceOrigin::User,
         "Mine",
         false},
        {"a host automation of a control",
         {{action::LoadVoice{{"Studio Lead", "factory"}}}},
         [&](EditorBench& b) { b.plugin.controller().set_param_normalized(b.plugin.controller_self(), comp_id, 0.9); },
         VoiceOrigin::Factory,
         "Studio Lead",
         true},
        {"A/B onto a different rack",
         {{action::LoadVoice{{"Studio Lead", "factory"}}},
          {set_comp(-30.0f)},
          {action::ToggleAbSlot{}},
          {action::ToggleAbSlot{}}},
         nullptr,
         VoiceOrigin::Factory,
         "Studio Lead",
         true},
        {"A/B back onto the voice's rack",
         {{action::LoadVoice{{"Studio Lead", "factory"}}}, {set_comp(-30.0f)}, {action::ToggleAbSlot{}}},
         nullptr,
         VoiceOrigin::Factory,
         "Studio Lead",
         false},
        {"a reset",
         {{action::LoadVoice{{"Studio Lead", "factory"}}}, {action::ResetChain{}}, {action::ConfirmPending{}}},
         nullptr,
         VoiceOrigin::None,
         "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The home is made once per test and not once per case, so a "Mine" saved by an earlier
        // case would still be in the bank.
        fs::remove_all(bank_);
        EditorBench bench(true);
        for (const auto& frame : c.frames) bench.frame(frame);
        if (c.then) c.then(bench);
        // A change made by `then` arrives outside any frame, so the editor needs one more pass to
        // take it into the record.
        bench.frame();
        EXPECT_EQ(bench.state.current_record, (CurrentVoice{c.origin, c.voice, c.edited}));
    }
}

std::vector<std::uint8_t> saved_state(EditorBench& bench) {
    MemoryStream out;
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns one.
    EXPECT_EQ(bench.plugin.component().get_state(bench.plugin.component_self(), out.ptr()), VST3_RESULT_OK);
    return out.blob();
}

// Hands back the raw result, so that a test can expect a refusal as well as a success.
vst3_tresult restore(EditorBench& bench, const std::vector<std::uint8_t>& blob) {
    MemoryStream in = MemoryStream::framed(blob);
    return bench.plugin.component().set_state(bench.plugin.component_self(), in.ptr());
}

TEST_F(CurrentVoiceRecord, TheVoiceComesBackWithTheSavedStateInANewEditor) {
    const auto set_comp = [](float plain) {
        return EditorAction(action::SetModuleControl{0, plain, ModuleKind::Comp});
    };
    struct Case {
        const char* name;
        std::vector<std::vector<EditorAction>> frames;
        CurrentVoice expected;
    };
    const std::vector<Case> cases = {
        {"a factory voice", {{action::LoadVoice{{"Hyperpop Snap", "factory"}}}},
         {VoiceOrigin::Factory, "Hyperpop Snap", false}},
        {"an edited factory voice", {{action::LoadVoice{{"Hyperpop Snap", "factory"}}}, {set_comp(-30.0f)}},
         {VoiceOrigin::Factory, "Hyperpop Snap", true}},
        {"a user voice", {{action::SaveVoiceAs{"Mine"}}}, {VoiceOrigin::User, "Mine", false}},
        {"a reset after a voice",
         {{action::LoadVoice{{"Hyperpop Snap", "factory"}}}, {action::ResetChain{}}, {action::ConfirmPending{}}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(bank_);
        EditorBench session(true);
        for (const auto& frame : c.frames) session.frame(frame);
        session.frame();
        // Stops here when the session itself has the wrong voice; otherwise the failure would show
        // up as one of saving or restoring.
        ASSERT_EQ(session.state.current_record, c.expected);
        const auto blob = saved_state(session);

        // The session reopened: a new instance restores the state, then its editor opens.
        EditorBench reopened(true);
        ASSERT_EQ(restore(reopened, blob), VST3_RESULT_OK);
        reopened.frame();
        EXPECT_EQ(reopened.state.current_record, c.expected);
        // The voice parts of the two blobs are compared and not the whole blobs, so the check says
        // nothing about the other bytes of the state.
        EXPECT_EQ(plugin_state_voice(saved_state(reopened)), plugin_state_voice(blob));  // and saved again
    }
}

TEST_F(CurrentVoiceRecord, AStateRestoredWhileTheEditorIsOpenReplacesItsVoice) {
    EditorBench other(true);
    other.frame({action::LoadVoice{{"Velvet R&B", "factory"}}});
    other.frame();
    const auto blob = saved_state(other);

    EditorBench bench(true);
    // The open editor starts on a different voice from the one in the blob, so a record of "Velvet
    // R&B" can have come from the restored state alone.
    bench.frame({action::LoadVoice{{"Studio Lead", "factory"}}});
    bench.frame();
    ASSERT_EQ(restore(bench, blob), VST3_RESULT_OK);
    bench.frame();
    EXPECT_EQ(bench.state.current_record, (CurrentVoice{VoiceOrigin::Factory, "Velvet R&B", false}));
}

TEST_F(CurrentVoiceRecord, ARefusedStateIsNoticedOnceWithTheDefaultRack) {
    // Starts from a valid encoding of the default rack and spoils one byte, so that byte is the
    // sole reason for the refusal.
    std::vector<std::uint8_t> flipped = plugin_state_encode(rack::rack_default());
    flipped[9] = 0xEE;  // an unknown module in the chain
    EditorBench bench(true);
    ASSERT_EQ(restore(bench, flipped), VST3_INVALID_ARGUMENT);
    bench.frame();
    EXPECT_EQ(bench.state.status_line, kRefusedStateNotice);
    EXPECT_TRUE(rack::rack_state_equal(bench.live(), rack::rack_default()));
    // The notice is overwritten by hand. If it were still pending, the next frame would put it
    // back over this text.
    bench.state.status_line = "Loaded Studio Lead";
    bench.frame();
    EXPECT_EQ(bench.state.status_line, "Loaded Studio Lead");  // shown once
}

}  // namespace
}  // namespace sorvint::testing
