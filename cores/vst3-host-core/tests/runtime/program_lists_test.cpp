/*
 * Reads factory presets from hosted fixtures, selects them, and loads stored states into a running
 * processor. The listing tests compare the bounded probe read with the insert layer's full read,
 * then fetch the raw data of single programs. Selection by index or name ends in a component
 * state, which the restore tests feed back through restore_running_state. Those tests follow the
 * state kept in the component handler: queued edits and the generation counters that tell whether
 * MIDI mapping or event inputs must be prepared again. A processor with an event input selection
 * refuses to be ready after a restore until activate_processor has run.
 */
#include "vst3host/runtime/program_lists.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "recorded_calls.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A failed read is recorded as a test failure and yields an empty list, so the caller's comparison
// can still run. Tests that expect an error call read_program_lists directly.
std::vector<PluginPresetInfo> presets_of(const HostedProcessor& processor, std::int32_t limit) {
    auto presets = read_program_lists(processor.plugin->component(), processor.plugin->controller(), limit);
    EXPECT_TRUE(presets.has_value()) << presets.error().message();
    return presets ? *presets : std::vector<PluginPresetInfo>{};
}

// The last field is true for "User" and "user" but false for "Users" and for no category: the
// whole category is compared, ignoring case.
TEST(ProgramLists, ProgramsInThePluginOrderWithTheirCategories) {
    HostedProcessor processor = hosted("Programs");
    EXPECT_THAT(presets_of(processor, kProbeProgramLimit),
                ElementsAre(PluginPresetInfo{0, 3, "Preset 0", "User", true},
                            PluginPresetInfo{1, 3, "Preset 1", "user", true},
                            PluginPresetInfo{2, 3, "Preset 2", "Users", false},
                            PluginPresetInfo{3, 3, "Preset 3", "", false},
                            PluginPresetInfo{4, 3, "Preset 4", "User", true}));
}

// Lacking the interface is an ordinary empty result for both readers, not an error.
TEST(ProgramLists, APluginWithoutUnitInfoHasNoPresets) {
    HostedProcessor processor = hosted("FixtureGain");
    EXPECT_THAT(presets_of(processor, kProbeProgramLimit), IsEmpty());
    EXPECT_THAT(list_insert_presets(processor.plugin->component(), processor.plugin->controller()), IsEmpty());
}

// The same 9000 programs are an error under the probe's limit and a complete list for the insert
// layer, so the limit belongs to the caller.
TEST(ProgramLists, TheProbeLimitRefusesWhatTheInsertLayerReadsWhole) {
    HostedProcessor processor = hosted("ManyPrograms");
    auto probed = read_program_lists(processor.plugin->component(), processor.plugin->controller(),
                                     kProbeProgramLimit);
    ASSERT_FALSE(probed.has_value());
    EXPECT_EQ(probed.error().message(), "VST3 controller reported an unsupported program count of 9000");
    const std::vector<PluginPresetInfo> all =
        list_insert_presets(processor.plugin->component(), processor.plugin->controller());
    ASSERT_EQ(all.size(), 9000u);
    // Indexes count from 0, so the last of 9000 is 8999.
    EXPECT_EQ(all.back(), (PluginPresetInfo{8999, 3, "Preset 8999", "", false}));
}

// Unlike listing, reading a program's data fails when the plug-in lacks the interface.
TEST(ProgramLists, ProgramDataNeedsTheInterface) {
    HostedProcessor gain = hosted("FixtureGain");
    auto missing = read_program_data(gain.plugin->component(), gain.plugin->controller(), 3, 0);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(),
              "VST3 ABI call `query IProgramListData` failed with status " + std::to_string(VST3_NO_INTERFACE));

    HostedProcessor programs = hosted("ManyPrograms");
    // Program 258 is 0x0102, so its data ends in 2, 1: the index with its low byte first. An index
    // above 255 shows that both bytes arrive.
    auto data = read_program_data(programs.plugin->component(), programs.plugin->controller(), 3, 258);
    ASSERT_TRUE(data.has_value()) << data.error().message();
    EXPECT_THAT(*data, ElementsAre('P', 'R', 2, 1));
    // The programs sit in list 3; asking for list 4 passes the plug-in's own refusal on with its
    // status.
    auto refused = read_program_data(programs.plugin->component(), programs.plugin->controller(), 4, 0);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "VST3 ABI call `IProgramListData::getProgramData` failed with status " +
                                             std::to_string(VST3_INVALID_ARGUMENT));
}

TEST(FactoryPresets, SelectionLoadsTheProgramAndReturnsItsState) {
    HostedProcessor processor = hosted("Programs");
    CallLog log;
    // Selecting does more than look up: the four bytes of program 2 go to the component through
    // setState, and the state is then returned with the preset.
    auto chosen = select_factory_preset(processor, 2);
    ASSERT_TRUE(chosen.has_value()) << chosen.error().message();
    EXPECT_EQ(chosen->preset, (PluginPresetInfo{2, 3, "Preset 2", "Users", false}));
    // "PR", 2, 0 in Base64, with no controller part.
    EXPECT_EQ(chosen->state, (StoredPluginState{processor.class_record.uid, "UFICAA==", std::nullopt}));
    EXPECT_THAT(log_lines(log), Contains("component setState 4 bytes"));

    // Names match without regard to case.
    auto by_name = select_factory_preset_by_name(processor, "pReSeT 4");
    ASSERT_TRUE(by_name.has_value()) << by_name.error().message();
    EXPECT_EQ(by_name->preset.index, 4u);
}

// The five programs have indexes 0 to 4, so 5 is the first one out of range. "Preset 44" begins
// with the existing "Preset 4", which shows that a prefix is not enough for a match.
TEST(FactoryPresets, UnknownPresetsAreStateEncodingErrors) {
    HostedProcessor processor = hosted("Programs");
    auto by_index = select_factory_preset(processor, 5);
    ASSERT_FALSE(by_index.has_value());
    EXPECT_EQ(by_index.error().kind(), Vst3HostErrorKind::StateEncoding);
    EXPECT_EQ(by_index.error().message(), "state encoding error: unknown factory preset index 5");
    auto by_name = select_factory_preset_by_name(processor, "Preset 44");
    ASSERT_FALSE(by_name.has_value());
    EXPECT_EQ(by_name.error().message(), "state encoding error: factory preset `Preset 44` not found");
}

TEST(RestoreRunningState, EditsQueuedBeforeTheLoadAreDiscardedThoseWhileLoadingStay) {
    HostedProcessor processor = hosted("Programs");
    HostComponentHandler& handler = processor.handler();
    // Stands for an edit made against the old state; it must not survive the load.
    ASSERT_EQ(handler.perform_edit(9, 0.5), VST3_RESULT_OK);
    // Both counters are read after the edit, so the comparisons below measure the load alone.
    const std::uint32_t mapping = handler.mapping_generation();
    const std::uint32_t layout = handler.layout_generation();

    ASSERT_TRUE(restore_running_state(processor, {processor.class_record.uid, "UFICAA==", std::nullopt}).has_value());
    std::vector<ParameterEdit> left;
    left.reserve(8);
    handler.drain_parameter_edits(left);
    // The fixture itself reports this edit of parameter 6 while it loads. It belongs to the new
    // state, so clearing the queue after the load instead of before would lose it.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].parameter_id, 6u);
    EXPECT_EQ(left[0].value, 0.75);
    EXPECT_EQ(handler.mapping_generation(), mapping + 1) << "a prepared MIDI mapping must be prepared again";
    EXPECT_EQ(handler.layout_generation(), layout) << "no event input selection to prepare again";
}

TEST(RestoreRunningState, AnEventInputSelectionMustBePreparedAgain) {
    const LoadedClass loaded = load_fixture_class("Programs");
    auto processor = create_hosted_processor(loaded.module, loaded.record, "Melvane", StereoInsertLayout{},
                                             ProcessSettings{}, std::nullopt, std::vector<std::uint32_t>{0},
                                             std::nullopt);
    ASSERT_TRUE(processor.has_value()) << processor.error().message();
    // Being ready here shows that it is the restore which withdraws readiness.
    ASSERT_TRUE(check_ready(*processor).has_value());
    ASSERT_TRUE(restore_running_state(*processor, {loaded.record.uid, "UFICAA==", std::nullopt}).has_value());
    auto ready = check_ready(*processor);
    ASSERT_FALSE(ready.has_value());
    EXPECT_EQ(ready.error().message(), "the VST3 event inputs need preparation");
    // Activation prepares the event inputs again, at the rate and block size given here.
    ASSERT_TRUE(activate_processor(*processor, 48000.0, 4096).has_value());
    EXPECT_TRUE(check_ready(*processor).has_value());
}

TEST(RestoreRunningState, NothingToLoadAndStatesOfAnotherClass) {
    HostedProcessor processor = hosted("Programs");
    CallLog log;
    ASSERT_TRUE(restore_running_state(processor, {processor.class_record.uid, "", std::nullopt}).has_value());
    EXPECT_THAT(log_lines(log), IsEmpty());
    // The same bytes load in the tests above, so the refusal can only come from the class id.
    auto other = restore_running_state(processor, {std::string(32, '0'), "UFICAA==", std::nullopt});
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(other.error().kind(), Vst3HostErrorKind::StateClassMismatch);
}

}  // namespace
}  // namespace vst3host
