#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rack/domain/parameter/param_address.hpp"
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
    const float comp_default = rack::rack_default().modules[4].values[0];
    const std::uint32_t comp_id = *rack::param_index_of({rack::ParamOperation::ModuleControl, 4, 0});
    struct Case {
        const char* name;
        std::vector<std::vector<EditorAction>> frames;
        std::function<void(EditorBench&)> then;  // after the frames, before the record is read
        VoiceOrigin origin;
        std::string voice;
        bool edited;
    };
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
        fs::remove_all(bank_);
        EditorBench bench(true);
        for (const auto& frame : c.frames) bench.frame(frame);
        if (c.then) c.then(bench);
        bench.frame();
        EXPECT_EQ(bench.state.current_record, (CurrentVoice{c.origin, c.voice, c.edited}));
    }
}

}  // namespace
}  // namespace sorvint::testing
