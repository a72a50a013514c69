/*
 * Drives an editor bench with actions, input events and host-side changes, then checks the
 * notifications sent to the host's handler, the live rack and the view state. bench.frame queues
 * actions and runs one pass. received() returns the notifications gathered so far, while
 * take_received() also clears them, so tests call it just before the step they want to measure.
 * The EditorGestures tests run once with direct delivery and once through the queue, and both must
 * give the same sequence.
 */
#include "sorvint/state/editor/editor_state.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "rack/domain/parameter/control_mapping.hpp"
#include "rack/domain/parameter/host_parameters.hpp"
#include "rack/domain/preset/factory_presets.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "plugin/state/param_ids.hpp"
#include "state/data_home.hpp"
#include "state/editor/bank_bench.hpp"
#include "sorvint/components/text/product_texts.hpp"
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
// The address must belong to a host parameter: the optional is dereferenced without a check.
std::uint32_t id_of(const ParamAddress& address) { return *rack::param_index_of(address); }
// Looks the control up by its id, so the tests do not depend on the order of the gate's controls.
std::size_t gate_control(std::string_view id) {
    return *rack::spec_control_position(rack::module_spec_of(ModuleKind::Gate), id);
}
float plain_to_host(const ParamAddress& address, float plain) {
    return rack::param_plain_to_normalized(address, plain);
}

HostNotification begin(std::uint32_t id) { return {Kind::BeginEdit, id, 0.0}; }
// The float is widened to double without rounding, so an expected value equals the sent one
// exactly when both come from the same float.
HostNotification perform(std::uint32_t id, float value) { return {Kind::PerformEdit, id, static_cast<double>(value)}; }
HostNotification end(std::uint32_t id) { return {Kind::EndEdit, id, 0.0}; }
// A restart belongs to no parameter; the id field carries the restart flag instead.
const HostNotification kRestart{Kind::RestartLatency, VST3_RESTART_LATENCY_CHANGED, 0.0};

// The complete gesture for a value set in one go. A drag sends its begin and end as separate
// actions, with one perform for each value in between.
std::vector<HostNotification> triple(std::uint32_t id, float value) { return {begin(id), perform(id, value), end(id)}; }
std::vector<HostNotification> joined(std::initializer_list<std::vector<HostNotification>> parts) {
    std::vector<HostNotification> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The parameter is the bench's `direct` flag: true hands notifications over at once, false leaves
// them queued until a host call.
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

    // The expected reset is built from the catalogue: one full gesture per control, in control
    // order, each with the normalised default. The count of five is asserted so that the case's
    // name stays true.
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
    // Module controls and the master level arrive as plain values and are normalised for the host,
    // while the guard release of 0.25 is passed on as it is. Inside an open drag a value sends its
    // perform alone; outside one it gets a begin and an end of its own. Setting another parameter
    // during a drag first ends the drag, but an EndParamEdit for another parameter is ignored. A
    // guard mode is not a host parameter, so a change sends one latency restart and no edit.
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
        // A new bench for each case keeps an open drag, such as the one left by the unmatched end,
        // out of the next case.
        EditorBench bench(GetParam());
        for (const auto& frame : c.frames) bench.frame(frame);
        // In queued mode this call is also what delivers: it makes a controller call first, and
        // the queue empties into the handler.
        const std::vector<HostNotification> got = bench.received();
        EXPECT_EQ(got, c.expected);
        // What the host was told is what its controller now reads.
        std::map<std::uint32_t, double> last;
        // Later values overwrite earlier ones, so for -40 followed by -30 the controller is
        // compared with -30.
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
    // Closing has to end the gesture, or the host would be left with a begin that has no end.
    bench.state.on_close();
    EXPECT_EQ(bench.received(), (std::vector<HostNotification>{begin(id_of(threshold)), end(id_of(threshold))}));
    // received() does not clear, so a count still at two shows that the second close sent nothing.
    bench.state.on_close();
    EXPECT_EQ(bench.received().size(), 2u);
}

TEST_P(EditorGestures, ABComparisonAndChainEdits) {
    EditorBench bench(GetParam());
    bench.frame({action::ToggleAbSlot{}});
    const auto sent = bench.take_received();
    std::set<std::uint32_t> performed;
    // The set drops repeated ids, so its size shows that each parameter was performed. The total
    // of three notifications per parameter then leaves room for exactly one gesture each.
    for (const HostNotification& n : sent) {
        if (n.kind == Kind::PerformEdit) performed.insert(n.parameter_id);
    }
    EXPECT_EQ(performed.size(), rack::kParamCount);
    EXPECT_EQ(sent.size(), 3 * rack::kParamCount);
    EXPECT_EQ(bench.state.status_line.english(), "Comparing Slot B");
    EXPECT_TRUE(bench.state.active_slot);

    bench.frame({action::CopyActiveSlot{}});
    EXPECT_EQ(bench.state.status_line.english(), "Copied Slot B → Slot A");

    // The generation counter is read before and after to show that adding Comp here publishes no
    // new rack. The action still selects the module, opens its drawer and asks for a scroll to it.
    const std::uint32_t generation = bench.plugin.object->controls->generation_counter.load();
    bench.frame({action::AddModule{ModuleKind::Comp}});
    EXPECT_EQ(bench.plugin.object->controls->generation_counter.load(), generation);
    EXPECT_EQ(bench.state.view.selected_module, ModuleKind::Comp);
    EXPECT_EQ(bench.state.view.drawer_state[4], DrawerState::Open);
    EXPECT_EQ(bench.state.view.scroll_to_module, ModuleKind::Comp);
    EXPECT_TRUE(bench.take_received().empty());

    // Added from the rack, the module's switch reaches the host as its edit.
    const std::uint32_t expander = switch_id(ModuleKind::Expander);
    bench.frame({action::AddModule{ModuleKind::Expander}});
    EXPECT_TRUE(rack::rack_chain_contains(bench.live(), ModuleKind::Expander));
    EXPECT_EQ(bench.take_received(), (std::vector<HostNotification>{{Kind::BeginEdit, expander, 0.0},
                                                                     {Kind::PerformEdit, expander, 1.0},
                                                                     {Kind::EndEdit, expander, 0.0}}));
    EXPECT_EQ(bench.controller_value(expander), 1.0);
    // Reordering changes no parameter.
    bench.frame({action::MoveModule{0, ModuleKind::Expander}});
    EXPECT_EQ(rack::rack_chain_slots(bench.live()).front(), ModuleKind::Expander);
    // The Expander stood at the front, so the swap brings the Limiter there. The selection is kept
    // by kind and not by position, and stays on the Expander.
    bench.frame({action::SwapModules{ModuleKind::Expander, ModuleKind::Limiter}});
    EXPECT_EQ(rack::rack_chain_slots(bench.live()).front(), ModuleKind::Limiter);
    EXPECT_EQ(bench.state.view.selected_module, ModuleKind::Expander);
    EXPECT_TRUE(bench.take_received().empty());

    // A rack with a single module is published directly, so that the removal below also covers the
    // change to an empty chain. Chain entries from chain_len onwards do not count, which is why
    // they need no clearing.
    rack::RackState one = bench.live();
    one.chain[0] = ModuleKind::Eq;
    one.chain_len = 1;
    bench.publish(one);
    // The module is selected first, so that the test can see its removal clear the selection.
    // Whatever was sent up to here is then discarded.
    bench.frame({action::SelectModule{ModuleKind::Eq}});
    bench.take_received();
    bench.frame({action::RemoveModule{ModuleKind::Eq}});
    EXPECT_EQ(rack::rack_chain_length(bench.live()), 0u);
    const std::uint32_t eq = switch_id(ModuleKind::Eq);
    EXPECT_EQ(bench.take_received(), (std::vector<HostNotification>{
                                         {Kind::BeginEdit, eq, 0.0}, {Kind::PerformEdit, eq, 0.0}, {Kind::EndEdit, eq, 0.0}}));
    EXPECT_EQ(bench.state.view.selected_module, std::nullopt);
    // The drawer gives up any explicit open or closed state and follows the module's switch again.
    EXPECT_EQ(bench.state.view.drawer_state[6], DrawerState::FollowEnabled);

    bench.frame({action::LoadVoice{{"Studio Lead", "factory"}}});
    ASSERT_TRUE(bench.state.bank.current_voice);
    bench.frame({action::ResetChain{}});
    EXPECT_TRUE(bench.state.bank.current_voice) << "the reset waits for its confirmation";
    EXPECT_TRUE(std::holds_alternative<ResetRack>(bench.state.view.pending_confirm));
    bench.frame({action::ConfirmPending{}});
    EXPECT_FALSE(bench.state.bank.current_voice);
    EXPECT_EQ(bench.state.status_line, "Vocal chain reset to Studio Lead");
    EXPECT_TRUE(rack::rack_chain_equal(bench.live(), rack::rack_default()));
    // The bank drops its voice in the frame of the confirmation; the record is read after one more
    // pass.
    bench.frame();
    EXPECT_EQ(bench.state.current_record.origin, VoiceOrigin::None);
}

TEST_P(EditorGestures, ARedrawIsDueOnlyWhenTheHostSideChanged) {
    EditorBench bench(GetParam());
    const auto start = std::chrono::steady_clock::now();
    bench.state.clock = [start] { return start; };  // the meters never come to rest here
    EXPECT_TRUE(bench.state.needs_redraw());  // nothing drawn yet
    bench.frame();
    EXPECT_FALSE(bench.state.needs_redraw());

    MeterReadings meters;
    meters.input_db = -12.0f;
    // Stands in for an audio block: it stores new readings for the editor to find, without any
    // editor action.
    controls_capture_meters(*bench.plugin.object->controls, meters);
    EXPECT_TRUE(bench.state.needs_redraw());
    bench.frame();
    EXPECT_FALSE(bench.state.needs_redraw());

    // The edit goes through the host table and not through an action, so the redraw must come from
    // comparing the host side with what was last drawn.
    editor_host_table().perform_edit(bench.host, id_of(control_of(ModuleKind::Comp, 0)), 0.75f);
    EXPECT_TRUE(bench.state.needs_redraw());
    bench.frame();
    EXPECT_FALSE(bench.state.needs_redraw());

    // The latency alone: the host reads the true-peak guard's share after the switch.
    bench.frame({action::SetGuardMode{fx::GuardMode::TruePeak}});
    bench.frame();
    EXPECT_FALSE(bench.state.needs_redraw());
    EXPECT_EQ(bench.state.view.latency_samples, 0u);  // the popover waits for the host
    // The guard switch alone leaves the shown latency at 0. The host's own query brings the new
    // figure in, and that by itself must make a redraw due.
    bench.plugin.processor().get_latency_samples(bench.plugin.processor_self());
    EXPECT_TRUE(bench.state.needs_redraw());
    bench.frame();
    EXPECT_GT(bench.state.view.latency_samples.value_or(0), 0u);
    EXPECT_FALSE(bench.state.needs_redraw());

    // While the dialog is held, the import stays pending and keeps asking for redraws, because its
    // answer comes from another thread. No answer is scripted, so on release the dialog returns
    // none, which is a cancel, and the editor becomes quiet again.
    bench.dialogs->hold(true);
    bench.frame({action::ImportVoice{}});
    EXPECT_TRUE(bench.state.needs_redraw());
    bench.dialogs->hold(false);
    EXPECT_TRUE(bench.frames_until([&] { return !bench.state.needs_redraw(); }));
}

// A host that stops calling the plug-in (a stopped transport, the
// application after an offline render) leaves the meters empty, with one
// redraw to show it; a new block brings them back at once.
TEST_P(EditorGestures, MetersComeToRestWhenNoBlockRenewsThem) {
    EditorBench bench(GetParam());
    auto now = std::chrono::steady_clock::now();
    // The clock reads `now` by reference, so the test moves time by changing the variable and
    // never has to wait.
    bench.state.clock = [&now] { return now; };
    MeterReadings loud;
    loud.input_db = -12.0f;
    loud.output_db = -9.0f;
    loud.peak_db = -6.0f;
    loud.reduction_db = 3.0f;
    loud.clip = true;
    controls_capture_meters(*bench.plugin.object->controls, loud);
    bench.frame();
    ASSERT_TRUE(bench.state.last_snapshot);
    EXPECT_EQ(bench.state.last_snapshot->input_db, -12.0f);

    // The rest time lies between the two checks: 250 ms after the block the readings still stand,
    // and at 350 ms they have lapsed.
    now += std::chrono::milliseconds(250);
    EXPECT_FALSE(bench.state.needs_redraw()) << "still within the rest time";
    now += std::chrono::milliseconds(100);
    EXPECT_TRUE(bench.state.needs_redraw());
    bench.frame();
    // Levels rest at -60 dB, the reduction at 0 and the clip light goes out. Drawing this state
    // once settles it, so no further redraw is due.
    EXPECT_EQ(bench.state.last_snapshot->input_db, -60.0f);
    EXPECT_EQ(bench.state.last_snapshot->output_db, -60.0f);
    EXPECT_EQ(bench.state.last_snapshot->peak_db, -60.0f);
    EXPECT_EQ(bench.state.last_snapshot->reduction_db, 0.0f);
    EXPECT_FALSE(bench.state.last_snapshot->clip);
    EXPECT_FALSE(bench.state.needs_redraw()) << "at rest nothing more to draw";

    // The same readings as before count as new, because a fresh block has arrived since the meters
    // came to rest.
    controls_capture_meters(*bench.plugin.object->controls, loud);
    EXPECT_TRUE(bench.state.needs_redraw());
    bench.frame();
    EXPECT_EQ(bench.state.last_snapshot->input_db, -12.0f);
}

// On the application's frame surface the status line names the host; in a
// DAW's own window it keeps the general text; a later status is left alone.
TEST(EditorStatusLine, NamesTheApplicationThatHostsTheEditor) {
    struct Case {
        const char* name;
        bool application_surface;
        std::string english;
    };
    for (const Case& c : {Case{"the application's surface", true, "Hosted by Melvane"},
                          Case{"a host's window", false, "Hosted by your DAW"}}) {
        SCOPED_TRACE(c.name);
        EditorBench bench(true);
        // The surface has to be set before the first frame, since that frame is where the status
        // line takes the host's name.
        bench.host.application_surface = c.application_surface;
        bench.frame();
        EXPECT_EQ(bench.state.status_line.english(), c.english);
    }
    EditorBench bench(true);
    bench.host.application_surface = true;
    // This status is in place before the first frame, so the host line must not overwrite it even
    // on the application's surface.
    bench.state.status_line = StatusLine("Comparing Slot {slot}", {{"slot", "B"}});
    bench.frame();
    EXPECT_EQ(bench.state.status_line.english(), "Comparing Slot B");
    const kavri::TextCatalog german = text_catalog_for(kavri::UiLanguage::German);
    EXPECT_EQ(kavri::translate_and_format(german, kHostedByStatus, std::vector<kavri::MessageArg>{{"host", "Melvane"}}),
              "Gehostet von Melvane");
}

using EditorViewActions = DataHomeTest;

TEST_F(EditorViewActions, PanelsDialogsAndTheSelectionFollowTheirActions) {
    EditorBench bench(true);
    // A reference and not a copy, so the checks after each frame see the current view.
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
    // Nothing was cleared since the bench was built, so this also shows that the panel, dialog and
    // selection actions above sent nothing to the host.
    EXPECT_TRUE(bench.received().empty());
}

// The live screens, the switches' LEDs, the console's sweep and the chain's
// pulse move while audio moves the meters and for the hold after: an editor
// whose host plays nothing asks for no frame.
TEST(EditorMotion, FramesAreAskedForOnlyWhileTheMetersMove) {
    EditorBench bench(true);
    // The kit sets a repaint deadline while something on screen is still moving. That is separate
    // from needs_redraw, which reports changes on the host side.
    const auto asks_for_frames = [&] { return bench.headless.kit().repaint_deadline().has_value(); };
    for (int i = 0; i < 60; ++i) bench.frame();  // the opening transitions end
    EXPECT_FALSE(asks_for_frames());
    EXPECT_FALSE(bench.state.needs_redraw());

    MeterReadings meters;
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        // The remainder makes consecutive readings differ in each round, from -20 up to -14 and
        // back to -20, so the meters never look still.
        meters.input_db = -20.0f + static_cast<float>(i % 7);
        controls_capture_meters(*bench.plugin.object->controls, meters);
        EXPECT_TRUE(bench.state.needs_redraw());
        bench.frame();
        EXPECT_TRUE(asks_for_frames());
    }
    // The host stopped: the meters stand still and the motion ends after the hold.
    int frames = 0;
    // The bound of 120 frames ends the loop even if the motion never stops, and the check after it
    // then fails.
    while (asks_for_frames() && frames < 120) {
        // The meters no longer change, so the remaining frames are asked for by the motion alone.
        EXPECT_FALSE(bench.state.needs_redraw());
        bench.frame();
        ++frames;
    }
    EXPECT_FALSE(asks_for_frames());
    // The hold is measured in frames, and two frames of tolerance cover the rounding at its start
    // and end.
    EXPECT_NEAR(frames / 60.0, kSignalHoldSeconds, 2.0 / 60.0);  // 60 frames a second
}

TEST_F(EditorViewActions, ResettingTheChainAsksFirstAndCancelKeepsIt) {
    EditorBench bench(true);
    bench.frame({action::LoadVoice{{"Modern Pop Gloss", "factory"}}});
    const rack::RackState loaded = bench.live();
    // The loaded voice must differ from the default rack; otherwise a reset that ran too early
    // could not be noticed.
    ASSERT_FALSE(rack::rack_state_equal(loaded, rack::rack_default()));
    for (int i = 0; i < 20; ++i) bench.frame();

    bench.frame({action::ResetChain{}});
    // The click looks for its button among the nodes of the last pass, so the confirmation must be
    // drawn and in place first.
    for (int i = 0; i < 20; ++i) bench.frame();
    // Drops the notifications from loading the voice, so that the empty list checked after the
    // cancel speaks for the cancel alone.
    bench.take_received();
    ASSERT_TRUE(bench.click(kavri::AccessRole::Button, "Keep it"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(bench.state.view.pending_confirm));
    EXPECT_TRUE(rack::rack_state_equal(bench.live(), loaded));
    EXPECT_EQ(bench.state.status_line, "Loaded Modern Pop Gloss");
    EXPECT_TRUE(bench.received().empty()) << "a cancelled reset tells the host nothing";

    bench.frame({action::ResetChain{}});
    for (int i = 0; i < 20; ++i) bench.frame();
    ASSERT_TRUE(bench.click(kavri::AccessRole::Button, "Reset"));
    EXPECT_TRUE(rack::rack_chain_equal(bench.live(), rack::rack_default()));
    EXPECT_EQ(bench.state.status_line, "Vocal chain reset to Studio Lead");
    EXPECT_EQ(bench.state.current_record.origin, VoiceOrigin::None);
    EXPECT_FALSE(bench.received().empty());
}

// The compressor's "Ratio" knob of the editor at its default size, and what
// the host and the rack read of it.
class RatioKnob : public BankBenchTest {
protected:
    void SetUp() override {
        BankBenchTest::SetUp();
        // The knob's rectangle comes from the nodes of a finished pass, so the editor has to be
        // drawn before the search.
        for (int i = 0; i < 3; ++i) bench().frame();
        for (const kavri::AccessNode& n : bench().headless.kit().access_nodes()) {
            if (n.role == kavri::AccessRole::Slider && n.label == "Ratio") knob = n.rect;
        }
        // A fatal failure in SetUp skips the test body, so the tests may dereference `knob`
        // without checking it.
        ASSERT_TRUE(knob.has_value());
    }
    // Reads the plain value from the live rack, not from the view, so it shows what the host side
    // really holds.
    float ratio_value() { return bench().live().modules[rack::kind_index(ModuleKind::Comp)].values[ratio]; }
    // A double click on the knob's value text, which opens its field.
    void open_field() {
        const float x = (knob->left + knob->right) / 2.0f;
        // The value text sits at the lower edge of the knob; 7 units above the bottom lands on it
        // and not on the dial.
        const float y = knob->bottom - 7.0f;
        bench().input({kavri::PointerMoved{x, y}, kavri::ButtonEvent{kavri::PointerButton::Primary, true, x, y},
                     kavri::ButtonEvent{kavri::PointerButton::Primary, false, x, y}});
        // The second press carries a click count of 2, which makes the pair a double click without
        // relying on time.
        bench().input({kavri::ButtonEvent{kavri::PointerButton::Primary, true, x, y, kavri::Modifiers::None, 2},
                     kavri::ButtonEvent{kavri::PointerButton::Primary, false, x, y, kavri::Modifiers::None, 2}});
        bench().frame();
        bench().frame();
        // Anything the two clicks may have sent is dropped, so expect_one_gesture counts only what
        // the typed text causes.
        bench().take_received();
    }
    void type(const std::string& text) {
        bench().input({kavri::TextEvent{text}});
        bench().input({kavri::KeyEvent{kavri::Key::Enter, true, false, kavri::Modifiers::None}});
        bench().frame();
    }
    // Begin, perform and end of the ratio, once.
    void expect_one_gesture() {
        // The performed value is left to the caller, which checks the rack instead. The length is
        // asserted first, because the lines below index the list.
        const std::vector<HostNotification> sent = bench().received();
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0], begin(id));
        EXPECT_EQ(sent[1].kind, Kind::PerformEdit);
        EXPECT_EQ(sent[1].parameter_id, id);
        EXPECT_EQ(sent[2], end(id));
    }

    // `id` is computed from `ratio`, and members are initialised in the order of their
    // declaration, so `ratio` must stay above it.
    const std::size_t ratio = *rack::spec_control_position(rack::module_spec_of(ModuleKind::Comp), "ratio");
    const std::uint32_t id = id_of(control_of(ModuleKind::Comp, ratio));
    std::optional<kavri::Rect> knob;
};

TEST_F(RatioKnob, TheWheelOverAKnobStepsItsParameterInOneGesture) {
    const rack::ParamSpec& spec = rack::module_spec_of(ModuleKind::Comp).controls[ratio];
    const float before = ratio_value();
    const kavri::Point at{(knob->left + knob->right) / 2.0f, (knob->top + knob->bottom) / 2.0f};
    // The wheel event has no position of its own and goes to whatever lies under the pointer, so
    // the pointer has to be over the knob first.
    bench().input({kavri::PointerMoved{at.x, at.y}});
    bench().frame();
    bench().take_received();
    bench().input({kavri::WheelEvent{0.0f, 1.0f}});
    // The gesture needs time to close after the last wheel step, and expect_one_gesture fails
    // without its end.
    for (int i = 0; i < 40; ++i) bench().frame();
    // One wheel step is a hundredth of the parameter's plain range: on a range 20 wide the value
    // would move by 0.2.
    EXPECT_NEAR(ratio_value() - before, 0.01f * (spec.max - spec.min), 1e-3) << "one step of the knob";
    expect_one_gesture();
    for (const kavri::AccessNode& n : bench().headless.kit().access_nodes()) {
        if (n.role == kavri::AccessRole::Slider && n.label == "Ratio") {
            EXPECT_EQ(n.rect.top, knob->top) << "the rack did not scroll";
        }
    }
}

TEST_F(RatioKnob, AValueTypedIntoAKnobSetsItsParameterInOneGesture) {
    open_field();
    // The text is typed as the knob shows a ratio, and the part after the number must not stop it
    // from being read as 4.5.
    type("4.5:1");
    EXPECT_FLOAT_EQ(ratio_value(), 4.5f);
    expect_one_gesture();

    // Nonsense changes nothing and tells the host nothing.
    open_field();
    type("strong");
    EXPECT_FLOAT_EQ(ratio_value(), 4.5f);
    EXPECT_TRUE(bench().received().empty());
}

// Runs each EditorGestures test in both delivery modes and puts the mode in the test's name, so a
// failure shows which path broke.
INSTANTIATE_TEST_SUITE_P(DeliveryModes, EditorGestures, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Direct" : "Queued"; });

}  // namespace
}  // namespace sorvint::testing
