/*
 * Drives the audio component the way a host would, through its C-style interface tables, and
 * checks the sound, the parameter values and the meters that result. Plugin supplies the component
 * under test and Block supplies the buffers, bus descriptions and parameter queues of one process
 * call. A typical test starts the component, fills a block, alters a pointer, flag or layout, and
 * compares the output samples, silence flags or engine rack afterwards. Several tests also reach
 * behind the tables to the engine lock, the shared controls and the atomic flags, to create states
 * that plain calls do not give.
 */
#include "sorvint/plugin/processor/component.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <thread>

#include "plugin/processor/host_fixture.hpp"
#include "plugin/state/fake_handler.hpp"
#include "plugin/state/param_ids.hpp"
#include "rack/domain/parameter/host_parameters.hpp"
#include "sorvint/plugin/abi/plugin_startup.hpp"
#include "sorvint/plugin/state/editor_host.hpp"
#include "sorvint/shell/editor/editor_view.hpp"
#include "sorvint/state/editor/editor_state.hpp"
#include "test_support/counting_allocator.hpp"
#include "test_support/lock_counter.hpp"

namespace sorvint {
namespace {

using testing::Block;
using testing::master_level_id;
using testing::Plugin;
using testing::switch_id;

// Writes the same two-sine signal to both channels. The second sine runs at three times the first
// (0.093 = 3 * 0.031), so the sum peaks near 0.28, not at 0.4. A phase0 given in samples lets one
// block continue another: after a 512-frame block, 512 carries on where it stopped. The frame
// count must stay within the 8192 samples a Block holds.
void fill_sung(Block& b, std::int32_t frames, float phase0 = 0.0f) {
    for (std::int32_t i = 0; i < frames; ++i) {
        const float t = phase0 + static_cast<float>(i);
        b.in_l[static_cast<std::size_t>(i)] = 0.3f * std::sin(t * 0.031f) + 0.1f * std::sin(t * 0.093f);
        b.in_r[static_cast<std::size_t>(i)] = b.in_l[static_cast<std::size_t>(i)];
    }
}

// Zero frames and no output bus make a block that carries parameter changes alone. It has to
// succeed and still move the engine rack to 0.25.
TEST(Process, EmptyBlockWithoutBusesAppliesItsChanges) {
    Plugin p;
    p.start();
    Block b(0);
    b.data.num_outputs = 0;
    b.data.outputs = nullptr;
    b.changes.point(master_level_id(), 0, 0.25);
    EXPECT_EQ(p.process(b), VST3_RESULT_OK);
    EXPECT_FLOAT_EQ(rack::param_get_normalized(master_level_id(), p.engine_rack()), 0.25f);
}

// There is no start() here, so the component was neither set up nor activated. The two points
// share one queue, and the later one, 0.8 at offset 100, must win in both the engine rack and the
// controller's answer.
TEST(Process, InactiveBlockIsSilentButTakesItsChanges) {
    Plugin p;
    Block b(256);
    fill_sung(b, 256);
    b.changes.point(master_level_id(), 0, 0.2);
    b.changes.point(master_level_id(), 100, 0.8);
    EXPECT_EQ(p.process(b), VST3_RESULT_OK);
    // One bit per channel: 1 for left plus 2 for right gives 3. The samples must be zeroed as
    // well, since the buffers began at 0.5.
    EXPECT_EQ(b.out_bus.silence_flags, 3u);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(b.out_l[static_cast<std::size_t>(i)], 0.0f);
    EXPECT_FLOAT_EQ(rack::param_get_normalized(master_level_id(), p.engine_rack()), 0.8f);
    EXPECT_FLOAT_EQ(static_cast<float>(p.controller().get_param_normalized(p.controller_self(), master_level_id())), 0.8f);
    EXPECT_EQ(b.out_l[256], 0.5f);  // nothing past the block is touched
}

// Covers the frame limit given at set-up and the rule that the two output buffers may touch but
// not share a sample.
TEST(Process, LimitsAndBufferChecks) {
    Plugin p;
    p.start(512);
    // Block really owns 8192 samples per channel, so the refusal here comes from the limit of 512
    // and not from a lack of memory.
    Block big(8192);
    EXPECT_EQ(p.process(big), VST3_INVALID_ARGUMENT);
    Block overlap(64);
    // With 64 frames the left output covers samples 0 to 63, so a right output that begins at 63
    // shares exactly one sample with it. The refused block must leave its 0.5 fill in place.
    overlap.out_ptrs[1] = overlap.out_l.data() + 63;
    EXPECT_EQ(p.process(overlap), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(overlap.out_l[0], 0.5f);
    Block adjacent(64);
    // Offset 64 is the first sample the left output does not use, so the same layout moved by one
    // sample is accepted.
    adjacent.out_ptrs[1] = adjacent.out_l.data() + 64;
    EXPECT_EQ(p.process(adjacent), VST3_RESULT_OK);
}

// Each input layout is run against the same rack fed with the channels it
// should amount to.
TEST(Process, InputLayoutsFeedBothOutputs) {
    // Each run builds a new Plugin, so no tail or smoothing from an earlier case can reach the
    // next. The arrange step comes after the fill and can therefore overwrite samples, pointers or
    // flags. The first 256 output samples are copied out because the Block ends with the lambda.
    const auto run = [](auto&& arrange) {
        Plugin p;
        p.start();
        Block b(256);
        fill_sung(b, 256);
        for (auto& x : b.in_r) x *= -0.5f;  // a distinct right channel
        arrange(b);
        EXPECT_EQ(p.process(b), VST3_RESULT_OK);
        return std::pair(std::vector<float>(b.out_l.begin(), b.out_l.begin() + 256),
                         std::vector<float>(b.out_r.begin(), b.out_r.begin() + 256));
    };
    // The references for a lone left and a lone right channel are the same signal on both inputs.
    // A case that loses one channel must match one of them sample for sample, which also shows
    // that the surviving channel is not halved.
    const auto dual_left = run([](Block& b) { b.in_r = b.in_l; });
    const auto dual_right = run([](Block& b) { b.in_l = b.in_r; });
    const auto zeros = run([](Block& b) {
        std::fill(b.in_l.begin(), b.in_l.end(), 0.0f);
        std::fill(b.in_r.begin(), b.in_r.end(), 0.0f);
    });
    struct Case {
        const char* name;
        std::function<void(Block&)> arrange;
        // Points at one of the three reference results above, which must therefore outlive the
        // table.
        const std::pair<std::vector<float>, std::vector<float>>* expected;
    };
    const Case cases[] = {
        {"mono input", [](Block& b) { b.in_bus.num_channels = 1; }, &dual_left},
        {"null second input buffer", [](Block& b) { b.in_ptrs[1] = nullptr; }, &dual_left},
        {"misaligned second input buffer",
         [](Block& b) { b.in_ptrs[1] = reinterpret_cast<float*>(reinterpret_cast<char*>(b.in_r.data()) + 2); },
         &dual_left},
        // One pin of a mono track fed, the other left silent by the host.
        {"silent second input", [](Block& b) { std::fill(b.in_r.begin(), b.in_r.end(), 0.0f); }, &dual_left},
        {"silent first input", [](Block& b) { std::fill(b.in_l.begin(), b.in_l.end(), -0.0f); }, &dual_right},
        // Flags the host set over buffers it did not clear.
        {"second input flagged silent", [](Block& b) { b.in_bus.silence_flags = 2; }, &dual_left},
        {"first input flagged silent", [](Block& b) { b.in_bus.silence_flags = 1; }, &dual_right},
        {"both inputs flagged silent", [](Block& b) { b.in_bus.silence_flags = 3; }, &zeros},
        {"a mono input flagged silent", [](Block& b) {
             // With one channel, bit 0 is the whole bus, so a flag value of 1 silences everything.
             // In the stereo case above, the same value leaves the right channel to feed both
             // sides.
             b.in_bus.num_channels = 1;
             b.in_bus.silence_flags = 1;
         }, &zeros},
        {"no input bus", [](Block& b) { b.data.num_inputs = 0; }, &zeros},
        {"null first input buffer", [](Block& b) { b.in_ptrs[0] = nullptr; }, &zeros},
        {"in place", [](Block& b) {
             // Both output buffers start out holding the left input, and the input pointers are
             // then aimed at them. Writing one output before both inputs are read would destroy
             // input samples, and the result would differ from the separate-buffer run.
             b.out_l = b.in_l;
             b.out_r = b.in_l;
             b.in_ptrs = b.out_ptrs = {b.out_l.data(), b.out_r.data()};
         }, &dual_left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = run(c.arrange);
        EXPECT_EQ(got.first, c.expected->first);
        EXPECT_EQ(got.second, c.expected->second);
    }
}

// Checks which layouts are accepted and that a refusal leaves the default stereo buses as they
// were. For example, stereo to mono answers FALSE and both bus queries still report 2 channels,
// not a half-applied 2 and 1.
TEST(BusArrangements, MonoInputsAreAcceptedWhileInactive) {
    constexpr vst3_speaker_arrangement M = VST3_SPEAKER_MONO, S = VST3_SPEAKER_STEREO;
    struct Case {
        const char* name;
        vst3_speaker_arrangement in, out;
        vst3_tresult expected;
        std::int32_t in_channels, out_channels;  // what the bus queries answer afterwards
    };
    const Case cases[] = {
        {"stereo to stereo", S, S, VST3_RESULT_OK, 2, 2},
        {"mono to stereo", M, S, VST3_RESULT_OK, 1, 2},
        {"mono to mono", M, M, VST3_RESULT_OK, 1, 1},
        {"stereo to mono", S, M, VST3_RESULT_FALSE, 2, 2},
        {"left and right surround", 0x30, S, VST3_RESULT_FALSE, 2, 2},
        {"no channels", 0, 0, VST3_RESULT_FALSE, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plugin p;
        // The call takes pointers to non-const values, so the constant case table is copied into
        // locals first.
        vst3_speaker_arrangement in = c.in, out = c.out;
        EXPECT_EQ(p.processor().set_bus_arrangements(p.processor_self(), &in, 1, &out, 1), c.expected);
        // Each direction is asked in two ways, through the component's bus info and the
        // processor's arrangement. Channel count, bus name and speaker value must agree on the
        // same layout.
        for (const auto& [direction, channels] : {std::pair{VST3_DIRECTION_INPUT, c.in_channels},
                                                  std::pair{VST3_DIRECTION_OUTPUT, c.out_channels}}) {
            Vst3BusInfo info{};
            ASSERT_EQ(p.component().get_bus_info(p.component_self(), VST3_MEDIA_AUDIO, direction, 0, &info),
                      VST3_RESULT_OK);
            EXPECT_EQ(info.channel_count, channels);
            EXPECT_EQ(std::u16string(info.name), channels == 1 ? u"Mono" : u"Stereo");
            vst3_speaker_arrangement got = 0;
            ASSERT_EQ(p.processor().get_bus_arrangement(p.processor_self(), direction, 0, &got), VST3_RESULT_OK);
            EXPECT_EQ(got, channels == 1 ? M : S);
        }
    }
    // Mono to stereo was accepted in the table above, so the refusal here is due to the active
    // state.
    Plugin active;
    active.start();
    vst3_speaker_arrangement in = M, out = S;
    EXPECT_EQ(active.processor().set_bus_arrangements(active.processor_self(), &in, 1, &out, 1), VST3_RESULT_FALSE);
    EXPECT_EQ(active.processor().set_bus_arrangements(active.processor_self(), &in, 2, &out, 1), VST3_RESULT_FALSE);
}

// Follows a layout change through its stages: refused while the old layout is in force, stored
// while inactive, and applied to blocks by the next setup_processing call.
TEST(BusArrangements, AMonoOutputTakesTheMeanOfTheRackFromTheNextSetUp) {
    Block stereo(256);
    fill_sung(stereo, 256);
    for (auto& x : stereo.in_r) x *= -0.5f;
    Plugin reference;
    reference.start();
    ASSERT_EQ(reference.process(stereo), VST3_RESULT_OK);

    Plugin p;
    vst3_speaker_arrangement in = VST3_SPEAKER_STEREO, out = VST3_SPEAKER_STEREO;
    Block mono(256);
    mono.in_l = stereo.in_l;
    mono.in_r = stereo.in_r;
    mono.out_bus.num_channels = 1;
    p.start();
    EXPECT_EQ(p.process(mono), VST3_INVALID_ARGUMENT);  // still the stereo layout
    // Arrangements are refused while the component is active, so it must be deactivated before the
    // new one is offered.
    p.component().set_active(p.component_self(), 0);
    in = out = VST3_SPEAKER_MONO;
    ASSERT_EQ(p.processor().set_bus_arrangements(p.processor_self(), &in, 1, &out, 1), VST3_RESULT_OK);
    mono.in_bus.num_channels = 1;
    // Until the next set-up the blocks keep the stereo layout.
    p.component().set_active(p.component_self(), 1);
    // Activation by itself does not adopt the stored arrangement, so a block with mono buses is
    // still a mismatch.
    EXPECT_EQ(p.process(mono), VST3_INVALID_ARGUMENT);
    p.component().set_active(p.component_self(), 0);
    // start() calls setup_processing before it activates, and that call is what brings the mono
    // layout into the blocks.
    p.start();
    ASSERT_EQ(p.process(mono), VST3_RESULT_OK);
    EXPECT_EQ(mono.out_bus.silence_flags, 0u);
    // The mono input feeds both sides, as the stereo rack's dual-fed block.
    Block dual(256);
    dual.in_l = stereo.in_l;
    dual.in_r = stereo.in_l;
    Plugin dual_fed;
    dual_fed.start();
    ASSERT_EQ(dual_fed.process(dual), VST3_RESULT_OK);
    for (std::size_t i = 0; i < 256; ++i) {
        // The mono output is the average of the two rack outputs and not their sum: 0.2 on the
        // left and 0.1 on the right give 0.15.
        ASSERT_FLOAT_EQ(mono.out_l[i], 0.5f * (dual.out_l[i] + dual.out_r[i])) << i;
    }
    EXPECT_EQ(mono.out_r[0], 0.5f);  // the host's second buffer is not touched
}

// The IN and OUT meters read empty once audio stops flowing, however the host
// says so: a block it flags as silent (its buffers may still hold the last
// samples), a block of zeros, or processing switched off.
TEST(Process, MetersReadEmptyAfterASilentBlock) {
    struct Case {
        const char* name;
        // Runs once after a loud block and must bring the audio to a stop in the way the case
        // describes.
        std::function<void(Plugin&)> stop;
        bool output_empty;  // also the output meter (a silent input may leave a tail)
    };
    const Case cases[] = {
        {"a block flagged silent over stale samples",
         [](Plugin& p) {
             Block b(256);
             fill_sung(b, 256);
             b.in_bus.silence_flags = 3;
             EXPECT_EQ(p.process(b), VST3_RESULT_OK);
         },
         false},
        {"a block of zeros",
         [](Plugin& p) {
             Block b(256);
             EXPECT_EQ(p.process(b), VST3_RESULT_OK);
         },
         false},
        {"processing switched off", [](Plugin& p) { p.processor().set_processing(p.processor_self(), 0); }, true},
        {"a block while processing is off",
         [](Plugin& p) {
             // Clears the flag directly, without set_processing, whose own meter reset is covered
             // by the case above. The reset seen here must therefore come from the process call.
             p.object->processing.store(false);
             Block b(256);
             fill_sung(b, 256);
             EXPECT_EQ(p.process(b), VST3_RESULT_OK);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plugin p;
        p.start();
        Block loud(256);
        fill_sung(loud, 256);
        ASSERT_EQ(p.process(loud), VST3_RESULT_OK);
        // Makes sure the meter really rose first, or the later check for an empty reading would
        // prove nothing. The signal peaks near 0.28, about -11 dB, well above this bound.
        ASSERT_GT(controls_meters(*p.object->controls).input_db, -30.0f);
        // The count is taken before the stop. It has to rise even though no new sound arrives,
        // because an editor that watches it would otherwise keep showing the old level.
        const std::uint64_t before = p.object->controls->meter_blocks.load();
        c.stop(p);
        const MeterReadings after = controls_meters(*p.object->controls);
        EXPECT_EQ(after.input_db, -60.0f);
        if (c.output_empty) {
            EXPECT_EQ(after.output_db, -60.0f);
        }
        EXPECT_FALSE(after.clip);
        EXPECT_GT(p.object->controls->meter_blocks.load(), before) << "the editor sees a new reading";
    }
}

// A process call that finds the engine held must return at once with silence, and the parameter
// change in that block must not be lost.
TEST(Process, BusyEngineGivesSilenceAndKeepsThePointForLater) {
    Plugin p;
    p.start();
    Block b(128);
    fill_sung(b, 128);
    b.changes.point(master_level_id(), 5, 0.1);
    {
        auto held = p.object->engine.hold();
        // The join comes before the hold is released, so a process call that waited for the engine
        // would hang the test here. A separate thread is used because this one already holds the
        // lock.
        std::thread audio([&] { EXPECT_EQ(p.process(b), VST3_RESULT_OK); });
        audio.join();
        EXPECT_FLOAT_EQ(rack::param_get_normalized(master_level_id(), (*held)->rack),
                        rack::param_get_normalized(master_level_id(), rack::rack_default()));
    }
    EXPECT_EQ(b.out_bus.silence_flags, 3u);
    EXPECT_EQ(b.out_l[0], 0.0f);
    // This block has no parameter queue of its own. The 0.1 that reaches the engine can therefore
    // only be the point kept from the refused block.
    Block next(128);
    EXPECT_EQ(p.process(next), VST3_RESULT_OK);
    EXPECT_FLOAT_EQ(rack::param_get_normalized(master_level_id(), p.engine_rack()), 0.1f);
}

// An exception that unwinds through a hold marks the engine broken. From then on stopping still
// works, while set-up and activation fail.
TEST(Process, BrokenEngineLockSilencesForGood) {
    Plugin p;
    p.start();
    try {
        auto held = p.object->engine.hold();
        throw std::runtime_error("a fault under the engine lock");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(p.object->engine.broken());
    Block b(64);
    fill_sung(b, 64);
    b.changes.point(master_level_id(), 0, 0.3);
    EXPECT_EQ(p.process(b), VST3_RESULT_OK);
    EXPECT_EQ(b.out_bus.silence_flags, 3u);
    // The engine cannot take the value, but the shared controls still record it, so a reader of
    // the controls sees what the host sent.
    EXPECT_FLOAT_EQ(controls_slot_value(*p.object->controls, master_level_id()), 0.3f);
    EXPECT_EQ(p.processor().set_processing(p.processor_self(), 0), VST3_RESULT_OK);
    p.component().set_active(p.component_self(), 0);
    EXPECT_EQ(p.setup(48000.0, 256), VST3_RESULT_FALSE);
    // A failed activation must also leave the active flag clear, which the next check reads
    // directly.
    EXPECT_EQ(p.component().set_active(p.component_self(), 1), VST3_RESULT_FALSE);
    EXPECT_FALSE(p.object->active.load());
}

// Sends parameter changes by every route used in this file at once and requires the process calls
// to make no allocation, no free and no lock acquisition.
TEST(Process, AudioPathAllocatesAndLocksNothing) {
    Plugin p;
    p.start(512);
    // A first block runs before the counters exist, so work that happens once at the start of
    // audio is not counted.
    Block warm(512);
    fill_sung(warm, 512);
    ASSERT_EQ(p.process(warm), VST3_RESULT_OK);

    // A pending whole rack, a marked single value and the block's own queues.
    rack::RackState r = rack::rack_default();
    r.modules[rack::kind_index(rack::ModuleKind::Doubler)].enabled = 1;
    controls_publish_rack(*p.object->controls, r);
    // Comes after the whole rack is published, so the single value is a separate pending change on
    // top of it.
    controls_set_normalized(*p.object->controls, master_level_id(), 0.4f);
    Block b(512);
    fill_sung(b, 512, 512.0f);
    b.changes.point(switch_id(rack::ModuleKind::Reverb), 0, 0.0);
    b.changes.point(7, 10, 0.6);
    Block empty(0);
    empty.changes.point(master_level_id(), 0, 0.5);
    {
        // The counters live in their own scope, and the blocks and queues are built before it, so
        // the test's own vectors do not add to the counts.
        test_support::AllocationCounter allocations;
        test_support::LockCounter locks;
        EXPECT_EQ(p.process(b), VST3_RESULT_OK);
        EXPECT_EQ(p.process(empty), VST3_RESULT_OK);
        EXPECT_EQ(allocations.allocations(), 0u);
        EXPECT_EQ(allocations.frees(), 0u);
        EXPECT_EQ(locks.acquisitions(), 0u);
    }
    EXPECT_EQ(p.object->controls->rack_pending.load(), 0);
    const rack::RackState engine = p.engine_rack();
    EXPECT_EQ(engine.modules[rack::kind_index(rack::ModuleKind::Doubler)].enabled, 1);
    EXPECT_EQ(engine.modules[rack::kind_index(rack::ModuleKind::Reverb)].enabled, 0);
    // The master level was set twice: 0.4 through the controls and then 0.5 by the empty block.
    // The later one must stand, which also shows that a block without frames applied its queue.
    EXPECT_FLOAT_EQ(rack::param_get_normalized(master_level_id(), engine), 0.5f);
}

// Edits from the editor reach the host's handler during a later controller call and not inside
// perform_edit. The test follows that path before terminate, after it and after a second
// initialize.
TEST(Lifecycle, TerminateStopsNotificationsAndInitializeRestoresThem) {
    Plugin p;
    testing::FakeHandler handler;
    ASSERT_EQ(p.controller().set_component_handler(p.controller_self(), handler.ptr()), VST3_RESULT_OK);
    EditorHost editor{p.object->controls, p.object->link};
    const EditorHostTable& table = editor_host_table();

    table.perform_edit(editor, 3, 0.5f);
    EXPECT_TRUE(handler.received().empty());
    p.controller().get_param_normalized(p.controller_self(), 3);  // drains
    EXPECT_EQ(handler.received().size(), 1u);

    EXPECT_EQ(p.component().terminate(p.component_self()), VST3_RESULT_OK);
    // The handler's reference count must be down to 1 once terminate has returned. The 0.6 edit
    // that follows must then not be delivered, so the received count stays at 1.
    EXPECT_EQ(handler.refs.load(), 1u);
    table.perform_edit(editor, 3, 0.6f);
    p.controller().get_param_normalized(p.controller_self(), 3);
    EXPECT_EQ(handler.received().size(), 1u);
    // The shell's view maker is registered, but a terminated controller makes no view.
    register_editor_view_maker(create_editor_view);
    register_editor_state(editor_state_new);
    ASSERT_EQ(registered_editor_view_maker(), &create_editor_view);
    EXPECT_EQ(p.controller().create_view(p.controller_self(), "editor"), nullptr);

    EXPECT_EQ(p.component().initialize(p.component_self(), nullptr), VST3_RESULT_OK);
    auto* view = static_cast<Vst3IPlugView*>(p.controller().create_view(p.controller_self(), "editor"));
    ASSERT_NE(view, nullptr);
    // create_view hands its caller a reference, so the test releases it through the view's own
    // table.
    view->vtbl->release(view);
    // Terminate dropped the handler, and initialize does not bring it back, so the host has to set
    // it again.
    ASSERT_EQ(p.controller().set_component_handler(p.controller_self(), handler.ptr()), VST3_RESULT_OK);
    table.perform_edit(editor, 3, 0.7f);
    p.controller().set_param_normalized(p.controller_self(), 4, 0.1);  // drains too, sends nothing itself
    // Two notifications in total, 0.5 from before terminate and 0.7 from now. The 0.6 sent in
    // between is gone and must not turn up late.
    ASSERT_EQ(handler.received().size(), 2u);
    EXPECT_EQ(handler.received().back().value, 0.7f);
}

}  // namespace
}  // namespace sorvint
