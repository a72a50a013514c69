#include "sorvint/state/editor/editor_state.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "rack/domain/parameter/control_mapping.hpp"
#include "rack/domain/parameter/host_parameters.hpp"
#include "rack/domain/preset/factory_presets.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "state/data_home.hpp"
#include "state/editor/editor_bench.hpp"

namespace sorvint::testing {
namespace {

using rack::ModuleKind;
using rack::ParamAddress;
using rack::ParamOperation;
using Kind = NotificationKind;

ParamAddress control_of(ModuleKind kind, std::size_t control) {
    return {ParamOperation::ModuleControl, static_cast<std::uint8_t>(kind), control};
}
std::uint32_t id_of(const ParamAddress& address) { return *rack::param_index_of(address); }
std::size_t gate_control(std::string_view id) {
    return *rack::spec_control_position(rack::module_spec_of(ModuleKind::Gate), id);
}
float plain_to_host(const ParamAddress& address, float plain) {
    return rack::param_plain_to_normalized(address, plain);
}

HostNotification begin(std::uint32_t id) { return {Kind::BeginEdit, id, 0.0}; }
HostNotification perform(std::uint32_t id, float value) { return {Kind::PerformEdit, id, static_cast<double>(value)}; }
HostNotification end(std::uint32_t id) { return {Kind::EndEdit, id, 0.0}; }
const HostNotification kRestart{Kind::RestartLatency, VST3_RESTART_LATENCY_CHANGED, 0.0};

std::vector<HostNotification> triple(std::uint32_t id, float value) { return {begin(id), perform(id, value), end(id)}; }
std::vector<HostNotification> joined(std::initializer_list<std::vector<HostNotification>> parts) {
    std::vector<HostNotification> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class EditorGestures : public DataHomeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EditorGestures, ActionListsBecomeTheHostsEditGestures) {
    const ParamAddress threshold = control_of(ModuleKind::Gate, gate_control("threshold"));
    const ParamAddress mode = control_of(ModuleKind::Gate, gate_control("mode"));
    const ParamAddress comp = control_of(ModuleKind::Comp, 0);
    const ParamAddress level{ParamOperation::MasterLevel, 0, 0};
    const ParamAddress guard_release{ParamOperation::PeakGuardControl, 1, 0};
    const ParamAddress gate_switch{ParamOperation::ModuleSwitch, 0, 0};
    const auto set_threshold = [](float db) {
        return action::SetModuleControl{gate_control("threshold"), db, ModuleKind::Gate};
    };

    const rack::ModuleState gate_defaults = rack::module_default_values(ModuleKind::Gate);
    const auto gate_specs = rack::module_spec_of(ModuleKind::Gate).controls;
    ASSERT_EQ(gate_specs.size(), 5u);
    std::vector<HostNotification> gate_reset;
    for (std::size_t i = 0; i < gate_specs.size(); ++i) {
        const auto part = triple(id_of(control_of(ModuleKind::Gate, i)),
                                 rack::param_spec_normalize(gate_specs[i], gate_defaults.values[i]));
        gate_reset.insert(gate_reset.end(), part.begin(), part.end());
    }

    struct Case {
        const char* name;
        std::vector<std::vector<EditorAction>> frames;
        std::vector<HostNotification> expected;
    };
    const Case cases[] = {
        {"two equal values in one frame execute once",
         {{set_threshold(-40.0f), set_threshold(-40.0f)}},
         triple(id_of(threshold), plain_to_host(threshold, -40.0f))},
        {"two different values both, in order",
         {{set_threshold(-40.0f), set_threshold(-30.0f)}},
         joined({triple(id_of(threshold), plain_to_host(threshold, -40.0f)),
                 triple(id_of(threshold), plain_to_host(threshold, -30.0f))})},
        {"a drag over three frames",
         {{action::BeginParamEdit{threshold}},
          {set_threshold(-70.0f)},
          {set_threshold(-60.0f)},
          {set_threshold(-50.0f)},
          {action::EndParamEdit{threshold}}},
         {begin(id_of(threshold)), perform(id_of(threshold), plain_to_host(threshold, -70.0f)),
          perform(id_of(threshold), plain_to_host(threshold, -60.0f)),
          perform(id_of(threshold), plain_to_host(threshold, -50.0f)), end(id_of(threshold))}},
        {"a choice clicked during another drag ends that drag first",
         {{action::BeginParamEdit{threshold}},
          {action::SetModuleControl{gate_control("mode"), 1.0f, ModuleKind::Gate}}},
         joined({{begin(id_of(threshold)), end(id_of(threshold))}, triple(id_of(mode), plain_to_host(mode, 1.0f))})},
        {"an end for another parameter leaves the drag open",
         {{action::BeginParamEdit{threshold}, action::EndParamEdit{comp}}},
         {begin(id_of(threshold))}},
        {"resetting a module of five controls", {{action::ResetModule{ModuleKind::Gate}}}, gate_reset},
        {"a switch, the master level and a peak-guard value",
         {{action::SetModuleEnabled{true, ModuleKind::Gate}, action::SetMasterLevel{-6.0f},
           action::SetGuardControl{0.25f, fx::PeakGuardControl::Release}}},
         joined({triple(id_of(gate_switch), 1.0f), triple(id_of(level), plain_to_host(level, -6.0f)),
                 triple(id_of(guard_release), 0.25f)})},
        {"the current guard mode does nothing", {{action::SetGuardMode{fx::GuardMode::Live}}}, {}},
        {"a new guard mode publishes and restarts once", {{action::SetGuardMode{fx::GuardMode::TruePeak}}}, {kRestart}},
        {"the discarded actions send nothing",
         {{action::ToggleBypass{}, action::RequestClose{}, action::Undo{}, action::Redo{}}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorBench bench(GetParam());
        for (const auto& frame : c.frames) bench.frame(frame);
        const std::vector<HostNotification> got = bench.received();
        EXPECT_EQ(got, c.expected);
        // What the host was told is what its controller now reads.
        std::map<std::uint32_t, double> last;
        for (const HostNotification& n : got) {
            if (n.kind == Kind::PerformEdit) last[n.parameter_id] = n.value;
        }
        for (const auto& [id, value] : last) EXPECT_NEAR(bench.controller_value(id), value, 1e-6) << id;
    }
}

TEST_P(EditorGestures, ClosingDuringADragEndsIt) {
    EditorBench bench(GetParam());
    const ParamAddress threshold = control_of(ModuleKind::Gate, gate_control("threshold"));
    bench.frame({action::BeginParamEdit{threshold}});
    bench.state.on_close();
    EXPECT_EQ(bench.received(), (std::vector<HostNotification>{begin(id_of(threshold)), end(id_of(threshold))}));
    bench.state.on_close();
    EXPECT_EQ(bench.received().size(), 2u);
}

TEST_P(EditorGestures, ABComparisonAndChainEdits) {
    EditorBench bench(GetParam());
    bench.frame({action::ToggleAbSlot{}});
    const auto sent = bench.take_received();
    std::set<std::uint32_t> performed;
    for (const HostNotification& n : sent) {
        if (n.kind == Kind::PerformEdit) performed.insert(n.parameter_id);
    }
    EXPECT_EQ(performed.size(), rack::kParamCount);
    EXPECT_EQ(sent.size(), 3 * rack::kParamCount);
    EXPECT_EQ(bench.state.status_line, "Comparing Slot B");
    EXPECT_TRUE(bench.state.active_slot);

    bench.frame({action::CopyActiveSlot{}});
    EXPECT_EQ(bench.state.status_line, "Copied Slot B → Slot A");

    const std::uint32_t generation = bench.plugin.object->controls->generation_counter.load();
    bench.frame({action::AddModule{ModuleKind::Comp}});
    EXPECT_EQ(bench.plugin.object->controls->generation_counter.load(), generation);
    EXPECT_EQ(bench.state.view.selected_module, ModuleKind::Comp);
    EXPECT_EQ(bench.state.view.drawer_state[4], DrawerState::Open);
    EXPECT_EQ(bench.state.view.scroll_to_module, ModuleKind::Comp);
    EXPECT_TRUE(bench.take_received().empty());

    bench.frame({action::AddModule{ModuleKind::Expander}});
    EXPECT_TRUE(rack::rack_chain_contains(bench.live(), ModuleKind::Expander));
    bench.frame({action::MoveModule{0, ModuleKind::Expander}});
    EXPECT_EQ(rack::rack_chain_slots(bench.live()).front(), ModuleKind::Expander);
    bench.frame({action::SwapModules{ModuleKind::Expander, ModuleKind::Limiter}});
    EXPECT_EQ(rack::rack_chain_slots(bench.live()).front(), ModuleKind::Limiter);
    EXPECT_EQ(bench.state.view.selected_module, ModuleKind::Expander);
    EXPECT_TRUE(bench.take_received().empty());

    rack::RackState one = bench.live();
    one.chain[0] = ModuleKind::Eq;
    one.chain_len = 1;
    bench.publish(one);
    bench.frame({action::SelectModule{ModuleKind::Eq}});
    bench.frame({action::RemoveModule{ModuleKind::Eq}});
    EXPECT_EQ(rack::rack_chain_length(bench.live()), 0u);
    EXPECT_EQ(bench.state.view.selected_module, std::nullopt);
    EXPECT_EQ(bench.state.view.drawer_state[6], DrawerState::FollowEnabled);

    bench.frame({action::LoadVoice{{"Studio Lead", "factory"}}});
    ASSERT_TRUE(bench.state.bank.current_voice);
    bench.frame({action::ResetChain{}});
    EXPECT_FALSE(bench.state.bank.current_voice);
    EXPECT_TRUE(rack::rack_chain_equal(bench.live(), rack::rack_default()));
    bench.frame();
    EXPECT_EQ(bench.state.current_record.origin, VoiceOrigin::None);
}

TEST_P(EditorGestures, ARedrawIsDueOnlyWhenTheHostSideChanged) {
    EditorBench bench(GetParam());
    EXPECT_TRUE(bench.state.needs_redraw());  // nothing drawn yet
    bench.frame();
    EXPECT_FALSE(bench.state.needs_redraw());

    MeterReadings meters;
    meters.input_db = -12.0f;
    controls_capture_meters(*bench.plugin.object->controls, meters);
    EXPECT_TRUE(bench.state.needs_redraw());
    bench.frame();
    EXPECT_FALSE(bench.state.needs_redraw());

    editor_host_table().perform_edit(bench.host, id_of(control_of(ModuleKind::Comp, 0)), 0.75f);
    EXPECT_TRUE(bench.state.needs_redraw());
    bench.frame();
    EXPECT_FALSE(bench.state.needs_redraw());

    // The latency alone: activation pins the true-peak guard's share.
    bench.frame({action::SetGuardMode{fx::GuardMode::TruePeak}});
    bench.frame();
    EXPECT_FALSE(bench.state.needs_redraw());
    ASSERT_EQ(bench.plugin.component().set_active(bench.plugin.component_self(), 1), VST3_RESULT_OK);
    EXPECT_TRUE(bench.state.needs_redraw());
    bench.frame();
    EXPECT_GT(bench.state.view.latency_samples.value_or(0), 0u);
    EXPECT_FALSE(bench.state.needs_redraw());

    bench.dialogs->hold(true);
    bench.frame({action::ImportVoice{}});
    EXPECT_TRUE(bench.state.needs_redraw());
    bench.dialogs->hold(false);
    EXPECT_TRUE(bench.frames_until([&] { return !bench.state.needs_redraw(); }));
}

using EditorViewActions = DataHomeTest;

TEST_F(EditorViewActions, PanelsDialogsAndTheSelectionFollowTheirActions) {
    EditorBench bench(true);
    EditorViewState& view = bench.state.view;
    bench.frame({action::ShowPanel{EditorPanel::Settings}, action::SetAboutOpen{true}, action::OpenSaveDialog{},
                 action::EditVoiceName{"Lead"}, action::SelectModule{ModuleKind::Reverb}});
    EXPECT_EQ(view.open_panel, EditorPanel::Settings);
    EXPECT_TRUE(view.about_open);
    EXPECT_TRUE(view.save_dialog_open);
    EXPECT_TRUE(view.save_dialog_requested);
    EXPECT_EQ(view.voice_name_input, "Lead");
    EXPECT_EQ(view.selected_module, ModuleKind::Reverb);

    // The open dialog's name field takes the focus request when drawn;
    // closing the dialog leaves that flag to the dialog.
    bench.frame({action::SetSaveDialogOpen{false}, action::ShowPanel{EditorPanel::None}, action::SetAboutOpen{false}});
    EXPECT_FALSE(view.save_dialog_open);
    EXPECT_FALSE(view.save_dialog_requested);
    EXPECT_EQ(view.open_panel, EditorPanel::None);
    EXPECT_FALSE(view.about_open);
    view.save_dialog_requested = true;
    bench.frame({action::SetSaveDialogOpen{false}});
    EXPECT_TRUE(view.save_dialog_requested);

    // Kinds outside the catalogue are ignored.
    const auto bad = static_cast<ModuleKind>(30);
    const rack::RackState before = bench.live();
    bench.frame({action::AddModule{bad}, action::RemoveModule{bad}, action::ResetModule{bad}, action::SelectModule{bad},
                 action::SwapModules{bad, ModuleKind::Gate}, action::SetModuleControl{0, 1.0f, bad}});
    EXPECT_TRUE(rack::rack_state_equal(bench.live(), before));
    EXPECT_EQ(view.selected_module, ModuleKind::Reverb);
    EXPECT_TRUE(bench.received().empty());
}

// The live screens, the switches' LEDs, the console's sweep and the chain's
// pulse move while audio moves the meters and for the hold after: an editor
// whose host plays nothing asks for no frame.
TEST(EditorMotion, FramesAreAskedForOnlyWhileTheMetersMove) {
    EditorBench bench(true);
    const auto asks_for_frames = [&] { return bench.headless.kit().repaint_deadline().has_value(); };
    for (int i = 0; i < 60; ++i) bench.frame();  // the opening transitions end
    EXPECT_FALSE(asks_for_frames());
    EXPECT_FALSE(bench.state.needs_redraw());

    MeterReadings meters;
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        meters.input_db = -20.0f + static_cast<float>(i % 7);
        controls_capture_meters(*bench.plugin.object->controls, meters);
        EXPECT_TRUE(bench.state.needs_redraw());
        bench.frame();
        EXPECT_TRUE(asks_for_frames());
    }
    // The host stopped: the meters stand still and the motion ends after the hold.
    int frames = 0;
    while (asks_for_frames() && frames < 120) {
        EXPECT_FALSE(bench.state.needs_redraw());
        bench.frame();
        ++frames;
    }
    EXPECT_FALSE(asks_for_frames());
    EXPECT_NEAR(frames / 60.0, kSignalHoldSeconds, 2.0 / 60.0);  // 60 frames a second
}

INSTANTIATE_TEST_SUITE_P(DeliveryModes, EditorGestures, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Direct" : "Queued"; });

}  // namespace
}  // namespace sorvint::testing
