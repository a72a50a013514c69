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
#include "sorvint/plugin/state/editor_host.hpp"
#include "test_support/counting_allocator.hpp"
#include "test_support/lock_counter.hpp"

namespace sorvint {
namespace {

using testing::Block;
using testing::master_level_id;
using testing::Plugin;
using testing::switch_id;

void fill_sung(Block& b, std::int32_t frames, float phase0 = 0.0f) {
    for (std::int32_t i = 0; i < frames; ++i) {
        const float t = phase0 + static_cast<float>(i);
        b.in_l[static_cast<std::size_t>(i)] = 0.3f * std::sin(t * 0.031f) + 0.1f * std::sin(t * 0.093f);
        b.in_r[static_cast<std::size_t>(i)] = b.in_l[static_cast<std::size_t>(i)];
    }
}

TEST(SetupProcessing, ChecksItsArgumentsInOrder) {
    struct Case {
        const char* name;
        double rate;
        std::int32_t frames;
        std::int32_t sample_size;
        vst3_tresult expected;
        std::uint64_t max_after;
    };
    const Case cases[] = {
        {"64-bit samples", 48000.0, 256, VST3_SAMPLE_64, VST3_RESULT_FALSE, 8192},
        {"no frames", 48000.0, 0, VST3_SAMPLE_32, VST3_INVALID_ARGUMENT, 8192},
        {"8193 frames", 48000.0, 8193, VST3_SAMPLE_32, VST3_INVALID_ARGUMENT, 8192},
        {"rate just below 8000 still sets the limit", 7999.9, 256, VST3_SAMPLE_32, VST3_INVALID_ARGUMENT, 256},
        {"rate not finite", std::numeric_limits<double>::quiet_NaN(), 300, VST3_SAMPLE_32, VST3_INVALID_ARGUMENT, 300},
        {"8000 Hz", 8000.0, 512, VST3_SAMPLE_32, VST3_RESULT_OK, 512},
        {"384000 Hz", 384000.0, 8192, VST3_SAMPLE_32, VST3_RESULT_OK, 8192},
        {"384000.6 Hz", 384000.6, 64, VST3_SAMPLE_32, VST3_INVALID_ARGUMENT, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plugin p;
        EXPECT_EQ(p.setup(c.rate, c.frames, c.sample_size), c.expected);
        EXPECT_EQ(p.object->max_block_frames.load(), c.max_after);
    }
    Plugin p;
    EXPECT_EQ(p.setup(44100.4, 512), VST3_RESULT_OK);
    EXPECT_EQ(p.object->engine.hold().value()->sample_rate, 44100u);
    EXPECT_EQ(p.object->controls->meter_rate.load(), 44100u);
    ASSERT_EQ(p.component().set_active(p.component_self(), 1), VST3_RESULT_OK);
    EXPECT_EQ(p.setup(96000.0, 128), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(p.object->max_block_frames.load(), 512u);
    EXPECT_EQ(p.object->engine.hold().value()->sample_rate, 44100u);
}

TEST(Activation, PinsTheLatencyUntilTheNextActivation) {
    Plugin p;
    rack::RackState true_peak = rack::rack_default();
    true_peak.guard.mode = fx::GuardMode::TruePeak;
    controls_publish_rack(*p.object->controls, true_peak);
    EXPECT_EQ(p.processor().get_latency_samples(p.processor_self()), 384u);
    ASSERT_EQ(p.component().set_active(p.component_self(), 1), VST3_RESULT_OK);
    EXPECT_EQ(p.processor().get_latency_samples(p.processor_self()), 384u);
    EXPECT_EQ(p.object->engine.hold().value()->pinned_guard_mode, fx::GuardMode::TruePeak);
    controls_publish_rack(*p.object->controls, rack::rack_default());
    EXPECT_EQ(p.processor().get_latency_samples(p.processor_self()), 384u);
    p.processor().set_processing(p.processor_self(), 1);
    ASSERT_EQ(p.component().set_active(p.component_self(), 0), VST3_RESULT_OK);
    EXPECT_FALSE(p.object->processing.load());
    EXPECT_EQ(p.processor().get_latency_samples(p.processor_self()), 0u);
    ASSERT_EQ(p.component().set_active(p.component_self(), 1), VST3_RESULT_OK);
    EXPECT_EQ(p.processor().get_latency_samples(p.processor_self()), 0u);
}

TEST(Activation, PinsTheGuardShareWhilePitchTuneCountsAtOnce) {
    Plugin p;
    rack::RackState rack = rack::rack_default();
    rack.guard.mode = fx::GuardMode::TruePeak;
    controls_publish_rack(*p.object->controls, rack);
    ASSERT_EQ(p.setup(96000.0, 512), VST3_RESULT_OK);
    ASSERT_EQ(p.component().set_active(p.component_self(), 1), VST3_RESULT_OK);
    EXPECT_EQ(p.processor().get_latency_samples(p.processor_self()), 384u);
    p.controller().set_param_normalized(p.controller_self(), testing::switch_id(rack::ModuleKind::Pitch), 1.0);
    EXPECT_EQ(p.processor().get_latency_samples(p.processor_self()), 384u + 1250u);
    rack.guard.mode = fx::GuardMode::Live;
    rack.modules[rack::kind_index(rack::ModuleKind::Pitch)].enabled = 1;
    controls_publish_rack(*p.object->controls, rack);
    EXPECT_EQ(p.processor().get_latency_samples(p.processor_self()), 384u + 1250u);  // the guard keeps its mode
    ASSERT_EQ(p.component().set_active(p.component_self(), 0), VST3_RESULT_OK);
    ASSERT_EQ(p.component().set_active(p.component_self(), 1), VST3_RESULT_OK);
    EXPECT_EQ(p.processor().get_latency_samples(p.processor_self()), 1250u);
}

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

TEST(Process, InactiveBlockIsSilentButTakesItsChanges) {
    Plugin p;
    Block b(256);
    fill_sung(b, 256);
    b.changes.point(master_level_id(), 0, 0.2);
    b.changes.point(master_level_id(), 100, 0.8);
    EXPECT_EQ(p.process(b), VST3_RESULT_OK);
    EXPECT_EQ(b.out_bus.silence_flags, 3u);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(b.out_l[static_cast<std::size_t>(i)], 0.0f);
    EXPECT_FLOAT_EQ(rack::param_get_normalized(master_level_id(), p.engine_rack()), 0.8f);
    EXPECT_FLOAT_EQ(static_cast<float>(p.controller().get_param_normalized(p.controller_self(), master_level_id())), 0.8f);
    EXPECT_EQ(b.out_l[256], 0.5f);  // nothing past the block is touched
}

TEST(Process, LimitsAndBufferChecks) {
    Plugin p;
    p.start(512);
    Block big(8192);
    EXPECT_EQ(p.process(big), VST3_INVALID_ARGUMENT);
    Block overlap(64);
    overlap.out_ptrs[1] = overlap.out_l.data() + 63;
    EXPECT_EQ(p.process(overlap), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(overlap.out_l[0], 0.5f);
    Block adjacent(64);
    adjacent.out_ptrs[1] = adjacent.out_l.data() + 64;
    EXPECT_EQ(p.process(adjacent), VST3_RESULT_OK);
}

// Each input layout is run against the same rack fed with the channels it
// should amount to.
TEST(Process, InputLayoutsFeedBothOutputs) {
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
    const auto dual_left = run([](Block& b) { b.in_r = b.in_l; });
    const auto zeros = run([](Block& b) {
        std::fill(b.in_l.begin(), b.in_l.end(), 0.0f);
        std::fill(b.in_r.begin(), b.in_r.end(), 0.0f);
    });
    struct Case {
        const char* name;
        std::function<void(Block&)> arrange;
        const std::pair<std::vector<float>, std::vector<float>>* expected;
    };
    const Case cases[] = {
        {"mono input", [](Block& b) { b.in_bus.num_channels = 1; }, &dual_left},
        {"null second input buffer", [](Block& b) { b.in_ptrs[1] = nullptr; }, &dual_left},
        {"misaligned second input buffer",
         [](Block& b) { b.in_ptrs[1] = reinterpret_cast<float*>(reinterpret_cast<char*>(b.in_r.data()) + 2); },
         &dual_left},
        {"no input bus", [](Block& b) { b.data.num_inputs = 0; }, &zeros},
        {"null first input buffer", [](Block& b) { b.in_ptrs[0] = nullptr; }, &zeros},
        {"in place", [](Block& b) {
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

TEST(Process, BusyEngineGivesSilenceAndKeepsThePointForLater) {
    Plugin p;
    p.start();
    Block b(128);
    fill_sung(b, 128);
    b.changes.point(master_level_id(), 5, 0.1);
    {
        auto held = p.object->engine.hold();
        std::thread audio([&] { EXPECT_EQ(p.process(b), VST3_RESULT_OK); });
        audio.join();
        EXPECT_FLOAT_EQ(rack::param_get_normalized(master_level_id(), (*held)->rack),
                        rack::param_get_normalized(master_level_id(), rack::rack_default()));
    }
    EXPECT_EQ(b.out_bus.silence_flags, 3u);
    EXPECT_EQ(b.out_l[0], 0.0f);
    Block next(128);
    EXPECT_EQ(p.process(next), VST3_RESULT_OK);
    EXPECT_FLOAT_EQ(rack::param_get_normalized(master_level_id(), p.engine_rack()), 0.1f);
}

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
    EXPECT_FLOAT_EQ(controls_slot_value(*p.object->controls, master_level_id()), 0.3f);
    EXPECT_EQ(p.processor().set_processing(p.processor_self(), 0), VST3_RESULT_OK);
    p.component().set_active(p.component_self(), 0);
    EXPECT_EQ(p.setup(48000.0, 256), VST3_RESULT_FALSE);
    EXPECT_EQ(p.component().set_active(p.component_self(), 1), VST3_RESULT_FALSE);
    EXPECT_FALSE(p.object->active.load());
}

TEST(SilenceFlags, ZeroOfEitherSignIsSilentNaNIsNot) {
    struct Case {
        const char* name;
        std::vector<float> left, right;
        std::uint64_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"zeros", {0.0f, 0.0f}, {0.0f, 0.0f}, 3},
        {"negative zero", {0.0f, -0.0f}, {-0.0f, 0.0f}, 3},
        {"NaN on the right", {0.0f, 0.0f}, {0.0f, nan}, 1},
        {"sound on the left", {1e-30f, 0.0f}, {0.0f, 0.0f}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(output_silence_flags(c.left.data(), c.right.data(), 2), c.expected);
    }
}

TEST(Process, AudioPathAllocatesAndLocksNothing) {
    Plugin p;
    p.start(512);
    Block warm(512);
    fill_sung(warm, 512);
    ASSERT_EQ(p.process(warm), VST3_RESULT_OK);

    // A pending whole rack, a marked single value and the block's own queues.
    rack::RackState r = rack::rack_default();
    r.modules[rack::kind_index(rack::ModuleKind::Doubler)].enabled = 1;
    controls_publish_rack(*p.object->controls, r);
    controls_set_normalized(*p.object->controls, master_level_id(), 0.4f);
    Block b(512);
    fill_sung(b, 512, 512.0f);
    b.changes.point(switch_id(rack::ModuleKind::Reverb), 0, 0.0);
    b.changes.point(7, 10, 0.6);
    Block empty(0);
    empty.changes.point(master_level_id(), 0, 0.5);
    {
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
    EXPECT_FLOAT_EQ(rack::param_get_normalized(master_level_id(), engine), 0.5f);
}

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
    EXPECT_EQ(handler.refs.load(), 1u);
    table.perform_edit(editor, 3, 0.6f);
    p.controller().get_param_normalized(p.controller_self(), 3);
    EXPECT_EQ(handler.received().size(), 1u);
    EXPECT_EQ(p.controller().create_view(p.controller_self(), "editor"), nullptr);

    EXPECT_EQ(p.component().initialize(p.component_self(), nullptr), VST3_RESULT_OK);
    ASSERT_EQ(p.controller().set_component_handler(p.controller_self(), handler.ptr()), VST3_RESULT_OK);
    table.perform_edit(editor, 3, 0.7f);
    p.controller().set_param_normalized(p.controller_self(), 4, 0.1);  // drains too, sends nothing itself
    ASSERT_EQ(handler.received().size(), 2u);
    EXPECT_EQ(handler.received().back().value, 0.7f);
}

TEST(Controller, ParameterSlotsAnswerTheHost) {
    Plugin p;
    const auto& c = p.controller();
    void* self = p.controller_self();
    EXPECT_EQ(c.get_parameter_count(self), 225);
    char16_t text[128] = u"TRUE";
    double value = 0.25;
    EXPECT_EQ(c.get_param_value_by_string(self, switch_id(rack::ModuleKind::Gate), text, &value), VST3_RESULT_OK);
    EXPECT_EQ(value, 1.0);
    std::u16string padded = u"  -6 dB ";
    std::copy(padded.begin(), padded.end(), text);
    text[padded.size()] = 0;
    EXPECT_EQ(c.get_param_value_by_string(self, master_level_id(), text, &value), VST3_RESULT_OK);
    EXPECT_EQ(value, 0.5);
    const char16_t unpaired[] = {0xD800, 0};
    std::copy(std::begin(unpaired), std::end(unpaired), text);
    EXPECT_EQ(c.get_param_value_by_string(self, master_level_id(), text, &value), VST3_INVALID_ARGUMENT);

    EXPECT_EQ(c.set_param_normalized(self, switch_id(rack::ModuleKind::Reverb), 0.3), VST3_RESULT_OK);
    EXPECT_EQ(c.get_param_normalized(self, switch_id(rack::ModuleKind::Reverb)), 0.0);
    EXPECT_EQ(p.processor().get_tail_samples(p.processor_self()), 0u);
    EXPECT_EQ(c.get_param_string_by_value(self, switch_id(rack::ModuleKind::Reverb), 0.9, text), VST3_RESULT_OK);
    EXPECT_EQ(std::u16string(text), u"On");
    EXPECT_EQ(c.normalized_param_to_plain(self, master_level_id(), 2.0), 12.0);
}

TEST(Units, NamesAndSelection) {
    Plugin p;
    const auto& u = p.units();
    void* self = p.units_self();
    EXPECT_EQ(u.get_unit_count(self), 23);
    struct Case {
        std::int32_t index;
        std::u16string name;
        std::int32_t parent, list;
    };
    const Case cases[] = {{0, u"Sorvint", -1, 0},          {1, u"Breath Gate", 0, -1},
                          {2, u"Pitch Tune", 0, -1},       {3, u"De-Esser", 0, -1},
                          {4, u"De-Harsh", 0, -1},         {5, u"Opto Comp", 0, -1},
                          {6, u"Tube Pre", 0, -1},         {7, u"Vocal EQ", 0, -1},
                          {8, u"Air Exciter", 0, -1},      {9, u"Formant", 0, -1},
                          {10, u"Harmonizer", 0, -1},      {11, u"Doubler", 0, -1},
                          {12, u"Dimension", 0, -1},       {13, u"Radio FX", 0, -1},
                          {14, u"Vocal Delay", 0, -1},     {15, u"Vocal Space", 0, -1},
                          {16, u"True Limiter", 0, -1},    {17, u"Master", 0, -1},
                          {18, u"Dynamic EQ", 0, -1},      {19, u"Stereo Expander", 0, -1},
                          {20, u"Acoustic Room", 0, -1},   {21, u"Resonance Suppressor", 0, -1},
                          {22, u"Stereo Detune", 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Vst3UnitInfo info{};
        ASSERT_EQ(u.get_unit_info(self, c.index, &info), VST3_RESULT_OK);
        EXPECT_EQ(info.id, c.index);
        EXPECT_EQ(std::u16string(info.name), c.name);
        EXPECT_EQ(info.parent_unit_id, c.parent);
        EXPECT_EQ(info.program_list_id, c.list);
    }
    Vst3UnitInfo none{};
    EXPECT_EQ(u.get_unit_info(self, -1, &none), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(u.get_unit_info(self, 23, &none), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(u.get_unit_info(self, 0, nullptr), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(u.select_unit(self, 17), VST3_RESULT_OK);
    EXPECT_EQ(u.select_unit(self, 23), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(u.get_selected_unit(self), 17);
    vst3_unit_id unit = 5;
    EXPECT_EQ(u.get_unit_by_bus(self, 0, 0, 0, 0, &unit), VST3_RESULT_OK);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(u.get_unit_by_bus(self, 0, 0, 0, 0, nullptr), VST3_INVALID_ARGUMENT);
    EXPECT_EQ(u.get_program_list_count(self), 1);
}

}  // namespace
}  // namespace sorvint
