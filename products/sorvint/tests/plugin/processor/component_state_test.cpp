// The state methods of the component and the controller over host streams.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "plugin/processor/host_fixture.hpp"
#include "plugin/state/fake_handler.hpp"
#include "plugin/state/memory_stream.hpp"
#include "plugin/state/param_ids.hpp"
#include "rack/domain/parameter/host_parameters.hpp"
#include "rack/domain/preset/factory_presets.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "sorvint/plugin/state/editor_host.hpp"
#include "sorvint/plugin/state/plugin_state.hpp"

namespace sorvint {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::master_level_id;
using testing::MemoryStream;
using testing::Plugin;

// The blob comes back without the 4-byte length that streams carry in front, so callers put it
// through MemoryStream::framed before restoring it. The check is an EXPECT because a fatal gtest
// assertion cannot be used in a function that returns a value.
Bytes component_state(Plugin& p) {
    MemoryStream out;
    EXPECT_EQ(p.component().get_state(p.component_self(), out.ptr()), VST3_RESULT_OK);
    return out.blob();
}

// Differs from the default rack only in the guard mode, so a restore that wrongly took it would
// show in the guard and in the latency.
Bytes true_peak_blob() {
    rack::RackState r = rack::rack_default();
    r.guard.mode = fx::GuardMode::TruePeak;
    return plugin_state_encode(r);
}

// Moves two parameters away from their defaults, so a restore that did nothing could not produce
// the same bytes. The component and the controller share one rack, so both save the same blob and
// each of the three ways in must restore it completely.
TEST(ComponentState, SavedBytesRestoreThroughComponentAndController) {
    Plugin source;
    source.controller().set_param_normalized(source.controller_self(), master_level_id(), 0.25);
    source.controller().set_param_normalized(source.controller_self(), testing::switch_id(rack::ModuleKind::Gate), 1.0);
    const Bytes saved = component_state(source);
    // Pins the length of a state without a voice, so a change of the layout shows here before the
    // restores are compared.
    ASSERT_EQ(saved.size(), 603u);
    MemoryStream from_controller;
    ASSERT_EQ(source.controller().get_state(source.controller_self(), from_controller.ptr()), VST3_RESULT_OK);
    EXPECT_EQ(from_controller.blob(), saved);

    struct Case {
        const char* name;
        std::function<vst3_tresult(Plugin&, Vst3IBStream*)> restore;
    } const cases[] = {
        {"IComponent::setState",
         [](Plugin& p, Vst3IBStream* s) { return p.component().set_state(p.component_self(), s); }},
        {"IEditController::setState",
         [](Plugin& p, Vst3IBStream* s) { return p.controller().set_state(p.controller_self(), s); }},
        {"IEditController::setComponentState",
         [](Plugin& p, Vst3IBStream* s) { return p.controller().set_component_state(p.controller_self(), s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plugin target;
        // Each case needs its own stream, because reading moves the position to the end.
        MemoryStream in = MemoryStream::framed(saved);
        ASSERT_EQ(c.restore(target, in.ptr()), VST3_RESULT_OK);
        EXPECT_EQ(component_state(target), saved);
        // The rack keeps floats while the host interface passes doubles, so the value is narrowed
        // before the comparison.
        EXPECT_FLOAT_EQ(
            static_cast<float>(target.controller().get_param_normalized(target.controller_self(), master_level_id())),
            0.25f);
        // The engine lock was free: the rack is in the engine at once.
        EXPECT_FLOAT_EQ(rack::param_get_normalized(master_level_id(), target.engine_rack()), 0.25f);
    }
}

// Each bad stream goes to the component and to the controller, and both must refuse it without
// touching the saved state, the latency or the engine. Some streams fail while being read and
// others only when the blob is decoded, but the host gets the same result code.
TEST(ComponentState, RefusedRestoreChangesNothing) {
    Bytes wrong_tag = plugin_state_encode(rack::rack_default());
    wrong_tag[0] = 'X';
    Bytes newer = true_peak_blob();
    // Byte 4 holds the format number, and 9 is above what the decoder takes.
    newer[4] = 9;
    Bytes repeated = plugin_state_encode(rack::rack_default());
    repeated[8] = repeated[7];  // the chain names its first module twice
    Bytes bad_guard = true_peak_blob();
    // The chain starts at byte 7 and the guard byte lies 16 further on, at 23. The value 2 names
    // no guard mode.
    bad_guard[7 + 16] = 2;
    Bytes cut = true_peak_blob();
    // The blob is shortened before it is framed, so the length in front matches and the stream
    // reads well; the decoder is what finds the values missing. The case with 100 bytes below
    // fails earlier, in the reader.
    cut.resize(cut.size() - 3);
    struct Case {
        const char* name;
        // A function rather than a stream, since each case is read twice and needs a fresh stream
        // each time.
        std::function<MemoryStream()> stream;
    } const cases[] = {
        {"wrong tag", [&] { return MemoryStream::framed(wrong_tag); }},
        {"newer format", [&] { return MemoryStream::framed(newer); }},
        {"repeated chain byte", [&] { return MemoryStream::framed(repeated); }},
        {"bad guard byte", [&] { return MemoryStream::framed(bad_guard); }},
        {"values cut short", [&] { return MemoryStream::framed(cut); }},
        {"blob shorter than its length",
         [] {
             MemoryStream s = MemoryStream::framed(true_peak_blob());
             // The length in front still announces the whole blob, so the stream runs out before
             // the reader has it.
             s.bytes.resize(100);
             return s;
         }},
        {"length above the limit",
         [] {
             // The first four bytes are a little-endian length: 0x00011170 is 70000, above the
             // limit of 65536.
             return MemoryStream(Bytes{0x70, 0x11, 0x01, 0x00, 'Z', 'Q', '0', '1'});
         }},
        {"refusing stream",
         [] {
             MemoryStream s = MemoryStream::framed(true_peak_blob());
             s.refuse = true;
             return s;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plugin p;
        // Moves the level off its default, so a refused restore that reset the rack would change
        // the saved bytes.
        p.controller().set_param_normalized(p.controller_self(), master_level_id(), 0.75);
        const Bytes before = component_state(p);
        const rack::RackState engine_before = p.engine_rack();
        MemoryStream a = c.stream();
        EXPECT_EQ(p.component().set_state(p.component_self(), a.ptr()), VST3_INVALID_ARGUMENT);
        MemoryStream b = c.stream();
        EXPECT_EQ(p.controller().set_state(p.controller_self(), b.ptr()), VST3_INVALID_ARGUMENT);
        EXPECT_EQ(component_state(p), before);
        // Several of the refused blobs ask for true peak; had the guard mode been taken before the
        // error was found, this would no longer be 0.
        EXPECT_EQ(p.processor().get_latency_samples(p.processor_self()), 0u);
        EXPECT_EQ(p.engine_rack().guard, engine_before.guard);
        // Marked for the editor's notice until a restore succeeds.
        EXPECT_TRUE(p.object->controls->state_refused.load());
        // Restoring the state saved before the failures shows that a good restore clears the mark.
        MemoryStream good = MemoryStream::framed(before);
        EXPECT_EQ(p.component().set_state(p.component_self(), good.ptr()), VST3_RESULT_OK);
        EXPECT_FALSE(p.object->controls->state_refused.load());
    }
    Plugin p;
    // A null stream is a wrong argument, not a refused state, so the result is the same as above
    // but the mark stays off.
    EXPECT_EQ(p.component().set_state(p.component_self(), nullptr), VST3_INVALID_ARGUMENT);
    EXPECT_FALSE(p.object->controls->state_refused.load());  // no state came
    EXPECT_EQ(p.component().get_state(p.component_self(), nullptr), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(p.controller().get_state(p.controller_self(), nullptr), VST3_INVALID_ARGUMENT);
    MemoryStream refusing;
    refusing.refuse = true;
    // A stream that will not take the bytes gives a plain false, apart from the invalid argument
    // for a null one.
    EXPECT_EQ(p.component().get_state(p.component_self(), refusing.ptr()), VST3_RESULT_FALSE);
}

TEST(ComponentState, TheVoiceAndItsEditedMarkComeBackWithTheRack) {
    const rack::RackState voice_rack = *rack::factory_preset_rack("Hyperpop Snap");
    Plugin source;
    MemoryStream loaded = MemoryStream::framed(plugin_state_encode(voice_rack));
    ASSERT_EQ(source.component().set_state(source.component_self(), loaded.ptr()), VST3_RESULT_OK);
    // This must follow the restore, since a state without a voice clears the voice. The rack
    // handed over is the current one, and the edited mark depends on how the rack later differs
    // from it.
    controls_set_voice(*source.object->controls,
                       RackVoice{"Hyperpop Snap", VoiceBank::Factory, controls_current_rack(*source.object->controls)});
    const Bytes as_loaded = component_state(source);
    // The last field is the edited mark: off while the rack is as loaded, on once the level has
    // moved.
    EXPECT_EQ(plugin_state_voice(as_loaded), (StateVoice{"Hyperpop Snap", false, false}));
    source.controller().set_param_normalized(source.controller_self(), master_level_id(), 0.1);
    const Bytes edited = component_state(source);
    EXPECT_EQ(plugin_state_voice(edited), (StateVoice{"Hyperpop Snap", false, true}));

    // The first blob must come back unedited and the second edited. The target never loads the
    // preset itself, so the name and the mark can only come from the saved bytes.
    for (const Bytes& saved : {as_loaded, edited}) {
        Plugin target;
        MemoryStream in = MemoryStream::framed(saved);
        ASSERT_EQ(target.controller().set_component_state(target.controller_self(), in.ptr()), VST3_RESULT_OK);
        const auto state = controls_voice_state(*target.object->controls);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->voice.name, "Hyperpop Snap");
        EXPECT_EQ(state->voice.bank, VoiceBank::Factory);
        // True only in the second round: the two blobs differ in the level and the mark, so
        // comparing the bytes tells which one is being restored.
        EXPECT_EQ(state->edited, saved == edited);
        EXPECT_EQ(component_state(target), saved);  // saving again keeps name and mark
    }
    // A state without a voice record clears the voice.
    MemoryStream plain = MemoryStream::framed(plugin_state_encode(voice_rack));
    // The source still has its edited voice here, so this restore really has something to clear.
    ASSERT_EQ(source.component().set_state(source.component_self(), plain.ptr()), VST3_RESULT_OK);
    EXPECT_FALSE(controls_voice_state(*source.object->controls));
}

// Follows the guard mode through restores while inactive, active and inactive again. The latency
// changes at once in each state, but a restart is queued only for a changed mode while active, and
// reaches the handler when a controller call drains the queue.
TEST(ComponentState, GuardModeChangeWhileActiveRestartsAtTheNextDrainAndCountsAtOnce) {
    Plugin p;
    testing::FakeHandler handler;
    ASSERT_EQ(p.controller().set_component_handler(p.controller_self(), handler.ptr()), VST3_RESULT_OK);

    MemoryStream inactive = MemoryStream::framed(true_peak_blob());
    ASSERT_EQ(p.component().set_state(p.component_self(), inactive.ptr()), VST3_RESULT_OK);
    // The value is not needed. The call is made because a host call on the controller delivers
    // what is queued, and here it proves that the inactive restore queued nothing.
    p.controller().get_param_normalized(p.controller_self(), 0);  // drains
    EXPECT_TRUE(handler.received().empty());
    EXPECT_EQ(p.processor().get_latency_samples(p.processor_self()), 384u);

    MemoryStream back_to_live = MemoryStream::framed(plugin_state_encode(rack::rack_default()));
    // Returns to the live guard before activation, so the next true-peak restore is a real change.
    ASSERT_EQ(p.component().set_state(p.component_self(), back_to_live.ptr()), VST3_RESULT_OK);
    EXPECT_EQ(p.processor().get_latency_samples(p.processor_self()), 0u);
    p.start();
    MemoryStream active = MemoryStream::framed(true_peak_blob());
    ASSERT_EQ(p.component().set_state(p.component_self(), active.ptr()), VST3_RESULT_OK);
    // The component only queues the request. Nothing may reach the handler before the controller
    // call below.
    EXPECT_TRUE(handler.received().empty());
    p.controller().get_param_normalized(p.controller_self(), 0);
    const std::vector<HostNotification> expected{{NotificationKind::RestartLatency, VST3_RESTART_LATENCY_CHANGED, 0.0}};
    EXPECT_EQ(handler.received(), expected);
    // Asked after the restart, the host reads the new mode's latency at once.
    EXPECT_EQ(p.processor().get_latency_samples(p.processor_self()), 384u);

    // The same guard mode again: no restart. Through the controller the queue drains at once.
    MemoryStream same = MemoryStream::framed(true_peak_blob());
    ASSERT_EQ(p.controller().set_state(p.controller_self(), same.ptr()), VST3_RESULT_OK);
    EXPECT_EQ(handler.received().size(), 1u);
    MemoryStream live = MemoryStream::framed(plugin_state_encode(rack::rack_default()));
    // Switching back to live is a change, so the count rises to two, with no separate drain
    // because the controller's own call delivers.
    ASSERT_EQ(p.controller().set_state(p.controller_self(), live.ptr()), VST3_RESULT_OK);
    EXPECT_EQ(handler.received().size(), 2u);

    // Inactive again, the mode change is picked up without a request: the latency is 384 after
    // activation and the count stays at two.
    p.component().set_active(p.component_self(), 0);
    MemoryStream peak_again = MemoryStream::framed(true_peak_blob());
    ASSERT_EQ(p.component().set_state(p.component_self(), peak_again.ptr()), VST3_RESULT_OK);
    ASSERT_EQ(p.component().set_active(p.component_self(), 1), VST3_RESULT_OK);
    EXPECT_EQ(p.processor().get_latency_samples(p.processor_self()), 384u);
    p.controller().get_param_normalized(p.controller_self(), 0);
    EXPECT_EQ(handler.received().size(), 2u);
}

TEST(ComponentState, BusyEngineTakesTheRestoredRackAtTheNextBlock) {
    Plugin p;
    p.start();
    rack::RackState wanted = rack::rack_default();
    rack::param_set_normalized(master_level_id(), wanted, 0.1f);
    MemoryStream in = MemoryStream::framed(plugin_state_encode(wanted));
    {
        // Keeps the engine busy until the end of this block. The restore runs on a second thread,
        // as a host call would while another thread has the engine, and it must not wait: the join
        // below happens under the hold, so a waiting restore would hang the test.
        auto held = p.object->engine.hold();
        vst3_tresult result = VST3_RESULT_FALSE;
        std::thread host([&] { result = p.component().set_state(p.component_self(), in.ptr()); });
        host.join();
        EXPECT_EQ(result, VST3_RESULT_OK);
        // The engine still has its old level although the call has returned OK; the restored rack
        // waits in the controls.
        EXPECT_NE(rack::param_get_normalized(master_level_id(), (*held)->rack), 0.1f);
    }
    testing::Block b(64);
    // The hold has ended, so this block can take the engine and brings in the waiting rack before
    // the level is checked.
    ASSERT_EQ(p.process(b), VST3_RESULT_OK);
    EXPECT_FLOAT_EQ(rack::param_get_normalized(master_level_id(), p.engine_rack()), 0.1f);
}

// The default rack with the Pitch Tune module switched on or off.
rack::RackState pitch_rack(bool on) {
    rack::RackState r = rack::rack_default();
    r.modules[rack::kind_index(rack::ModuleKind::Pitch)].enabled = on ? 1 : 0;
    return r;
}

// One way of switching the Pitch Tune module: from the host (a parameter or
// a block's automation), the editor, a preset the editor publishes, or a
// state restore.
struct PitchSwitchPath {
    const char* name;
    // A failed ASSERT inside one of these functions leaves only that function. The test goes on,
    // and its checks of the count and the latency fail as well.
    std::function<void(Plugin&, bool on)> apply;
    bool restarts_while_inactive = false;  // the editor's notifications do not look at activation
};

// Both tests below run through this table, so a new way of switching the module needs only a row
// here. The rows must work on an active plug-in and on one that has only been set up.
const PitchSwitchPath kPitchSwitchPaths[] = {
    {"host parameter",
     [](Plugin& p, bool on) {
         ASSERT_EQ(p.controller().set_param_normalized(p.controller_self(), testing::switch_id(rack::ModuleKind::Pitch),
                                                       on ? 1.0 : 0.0),
                   VST3_RESULT_OK);
     }},
    {"editor edit",
     [](Plugin& p, bool on) {
         // Built over the plug-in's own controls and link, so the edit acts on the same rack and
         // the same queue as the host's calls.
         EditorHost host{p.object->controls, p.object->link};
         host.deliver_directly.store(true);
         editor_host_table().perform_edit(host, testing::switch_id(rack::ModuleKind::Pitch), on ? 1.0f : 0.0f);
     },
     true},
    {"editor preset",
     [](Plugin& p, bool on) {
         EditorHost host{p.object->controls, p.object->link};
         host.deliver_directly.store(true);
         editor_host_table().publish_rack(host, pitch_rack(on));
     },
     true},
    {"host automation",
     [](Plugin& p, bool on) {
         testing::Block block(64);
         // The point sits at frame 0, so the switch applies from the start of the block. The
         // inactive test runs this row too, so processing must succeed after set-up alone.
         block.changes.point(testing::switch_id(rack::ModuleKind::Pitch), 0, on ? 1.0 : 0.0);
         ASSERT_EQ(p.process(block), VST3_RESULT_OK);
     }},
    {"component state",
     [](Plugin& p, bool on) {
         MemoryStream s = MemoryStream::framed(plugin_state_encode(pitch_rack(on)));
         ASSERT_EQ(p.component().set_state(p.component_self(), s.ptr()), VST3_RESULT_OK);
     }},
    {"controller state",
     [](Plugin& p, bool on) {
         MemoryStream s = MemoryStream::framed(plugin_state_encode(pitch_rack(on)));
         ASSERT_EQ(p.controller().set_state(p.controller_self(), s.ptr()), VST3_RESULT_OK);
     }},
};

// The latency restarts the handler has received, after a drain.
std::size_t latency_restarts(Plugin& p, testing::FakeHandler& handler) {
    // Without this call a queued request would not be counted yet.
    p.controller().get_param_normalized(p.controller_self(), 0);
    std::size_t n = 0;
    // Each comparison adds 1 or 0. The handler keeps what it has received, so the result is the
    // total since it was attached, and a test compares totals rather than differences.
    for (const HostNotification& h : handler.received()) n += h.kind == NotificationKind::RestartLatency;
    return n;
}

// Goes on, on again, off and on through activation for each path. A restart may follow only a real
// change, so the total ends at two: one for switching on and one for switching off.
TEST(ComponentState, PitchTuneSwitchedWhileActiveRestartsOnceAndCountsByEveryPath) {
    for (const PitchSwitchPath& path : kPitchSwitchPaths) {
        SCOPED_TRACE(path.name);
        Plugin p;
        testing::FakeHandler handler;
        ASSERT_EQ(p.controller().set_component_handler(p.controller_self(), handler.ptr()), VST3_RESULT_OK);
        const auto restarts = [&] { return latency_restarts(p, handler); };
        const auto latency = [&] { return p.processor().get_latency_samples(p.processor_self()); };
        p.start();
        ASSERT_EQ(latency(), 0u);

        // The chain runs the module at once, so the latency the host asks for
        // after the restart counts it; the guard's share stays pinned.
        path.apply(p, true);
        EXPECT_EQ(restarts(), 1u);
        // 626 samples is Pitch Tune's share at the rate the fixture starts with; the default guard
        // adds nothing.
        EXPECT_EQ(latency(), 626u);
        path.apply(p, true);  // no change, no restart
        EXPECT_EQ(restarts(), 1u);
        // Activating again must neither drop the module's share nor count it twice, so the latency
        // is read on both sides of it.
        ASSERT_EQ(p.component().set_active(p.component_self(), 0), VST3_RESULT_OK);
        EXPECT_EQ(latency(), 626u);
        ASSERT_EQ(p.component().set_active(p.component_self(), 1), VST3_RESULT_OK);
        EXPECT_EQ(latency(), 626u);

        path.apply(p, false);
        EXPECT_EQ(restarts(), 2u);
        EXPECT_EQ(latency(), 0u);
        ASSERT_EQ(p.component().set_active(p.component_self(), 0), VST3_RESULT_OK);
        ASSERT_EQ(p.component().set_active(p.component_self(), 1), VST3_RESULT_OK);
        EXPECT_EQ(latency(), 0u);
    }
}

// Set up but never activated before the switch, so the host paths have nothing to restart. The two
// editor paths still send one request, since they do not look at activation.
TEST(ComponentState, PitchTuneSwitchedWhileInactiveRestartsOnlyFromTheEditorAndCountsAtActivation) {
    for (const PitchSwitchPath& path : kPitchSwitchPaths) {
        SCOPED_TRACE(path.name);
        Plugin p;
        testing::FakeHandler handler;
        ASSERT_EQ(p.controller().set_component_handler(p.controller_self(), handler.ptr()), VST3_RESULT_OK);
        // At 96000 Hz the module's share is 1250 samples, where the active test has 626.
        ASSERT_EQ(p.setup(96000.0, 512), VST3_RESULT_OK);
        path.apply(p, true);
        const std::size_t expected = path.restarts_while_inactive ? 1 : 0;
        EXPECT_EQ(latency_restarts(p, handler), expected);
        // The latency already counts the module before activation, for the paths that sent no
        // request as well.
        EXPECT_EQ(p.processor().get_latency_samples(p.processor_self()), 1250u);
        ASSERT_EQ(p.component().set_active(p.component_self(), 1), VST3_RESULT_OK);
        EXPECT_EQ(p.processor().get_latency_samples(p.processor_self()), 1250u);
        // Activation itself must not add a request, so the total is the same as before it.
        EXPECT_EQ(latency_restarts(p, handler), expected);
    }
}

}  // namespace
}  // namespace sorvint
