// The "Voices" program list over the factory presets and a private user bank.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/processor/host_fixture.hpp"
#include "plugin/state/fake_handler.hpp"
#include "plugin/state/memory_stream.hpp"
#include "plugin/state/param_ids.hpp"
#include "rack/domain/parameter/host_parameters.hpp"
#include "rack/domain/preset/factory_presets.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "sorvint/plugin/state/plugin_state.hpp"
#include "sorvint/state/preset_bank.hpp"
#include "state/data_home.hpp"

namespace sorvint {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::MemoryStream;
using testing::Plugin;
namespace fs = std::filesystem;

// Gives each test its own component and preset bank, and wraps the list calls so that a test can
// name a program by its index alone. Factory presets take indices 0 to 27 and user presets follow
// from 28.
class ProgramListTest : public testing::DataHomeTest {
protected:
    const Vst3IUnitInfoVtbl& units() { return plugin_.units(); }
    void* units_self() { return plugin_.units_self(); }
    const Vst3IProgramListDataVtbl& programs() { return *plugin_.object->tables.programs; }
    void* programs_self() { return &plugin_.object->tables.programs; }

    // Asks the component again on each call, so a test can change the bank directory and see the
    // new count at once.
    std::int32_t program_count() {
        Vst3ProgramListInfo info{};
        EXPECT_EQ(units().get_program_list_info(units_self(), 0, &info), VST3_RESULT_OK);
        EXPECT_EQ(info.id, 0);
        EXPECT_EQ(std::u16string(info.name), u"Voices");
        return info.program_count;
    }
    std::u16string name_of(std::int32_t index) {
        // Filled beforehand so that a call which answers OK without writing a name shows up as a
        // wrong name.
        char16_t name[128] = u"untouched";
        EXPECT_EQ(units().get_program_name(units_self(), 0, index, name), VST3_RESULT_OK);
        return name;
    }
    // Returns the result code and the text separately. The buffer starts zeroed, so a refused call
    // that leaves it alone reads as an empty string.
    vst3_tresult info_of(std::int32_t index, const char* attribute, std::u16string& text) {
        char16_t value[128] = {};
        const vst3_tresult result = units().get_program_info(units_self(), 0, index, attribute, value);
        text = value;
        return result;
    }
    // The blob is replaced even when the call fails, so look at the result before using the bytes.
    vst3_tresult data_of(std::int32_t index, Bytes& blob) {
        MemoryStream out;
        const vst3_tresult result = programs().get_program_data(programs_self(), 0, index, out.ptr());
        blob = out.blob();
        return result;
    }

    Plugin plugin_;
};

// The bank directory is absent at first and then exists but is empty; both must give the 28
// factory presets and no error.
TEST_F(ProgramListTest, FactoryPresetsAloneWithoutABank) {
    EXPECT_EQ(units().get_program_list_count(units_self()), 1);
    EXPECT_EQ(program_count(), 28);
    fs::create_directories(bank_);
    EXPECT_EQ(program_count(), 28);
    EXPECT_EQ(name_of(0), u"Studio Lead");
    EXPECT_EQ(name_of(27), u"Lo-Fi Cassette");
    char16_t name[128];
    // The last valid index is 27, so 28 is the first one past the end.
    EXPECT_EQ(units().get_program_name(units_self(), 0, 28, name), VST3_INVALID_ARGUMENT);
    Bytes blob;
    EXPECT_EQ(data_of(28, blob), VST3_INVALID_ARGUMENT);

    Vst3ProgramListInfo info{};
    struct Case {
        const char* name;
        // Holds a result and not a call: the calls run while the table is being built, and the
        // loop below merely compares what they answered.
        vst3_tresult got;
    } const refused[] = {
        {"list info 1", units().get_program_list_info(units_self(), 1, &info)},
        {"list info null", units().get_program_list_info(units_self(), 0, nullptr)},
        {"name of list 1", units().get_program_name(units_self(), 1, 0, name)},
        {"name of -1", units().get_program_name(units_self(), 0, -1, name)},
        {"name into null", units().get_program_name(units_self(), 0, 0, nullptr)},
        {"info of list 1", units().get_program_info(units_self(), 1, 0, "Category", name)},
        {"info of -1", units().get_program_info(units_self(), 0, -1, "Category", name)},
        {"info without attribute", units().get_program_info(units_self(), 0, 0, nullptr, name)},
        {"info into null", units().get_program_info(units_self(), 0, 0, "Category", nullptr)},
        {"data of list 1", programs().get_program_data(programs_self(), 1, 0, MemoryStream().ptr())},
        {"data of -1", programs().get_program_data(programs_self(), 0, -1, MemoryStream().ptr())},
        {"data into null", programs().get_program_data(programs_self(), 0, 0, nullptr)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, VST3_INVALID_ARGUMENT);
    }
    // Data can be read from list 0 but not written back: support is reported as true, while
    // set_program_data answers that it is not implemented.
    EXPECT_EQ(programs().program_data_supported(programs_self(), 0), VST3_RESULT_TRUE);
    EXPECT_EQ(programs().program_data_supported(programs_self(), 1), VST3_RESULT_FALSE);
    EXPECT_EQ(programs().set_program_data(programs_self(), 0, 0, MemoryStream().ptr()), VST3_NOT_IMPLEMENTED);
}

// One saved preset makes 28 a valid index and 29 the first invalid one. An unknown attribute on a
// valid program answers FALSE, while an invalid index is refused even with a known attribute.
TEST_F(ProgramListTest, AttributesAreComparedExactly) {
    ASSERT_TRUE(save_preset_to_bank("Mine", rack::rack_default()).has_value());
    struct Case {
        // A wrong case, a trailing space and a byte that is not valid UTF-8 all count as unknown
        // attributes. Category, Style and Instrument give the same text for a program.
        std::int32_t index;
        const char* attribute;
        vst3_tresult result;
        std::u16string text;
    } const cases[] = {
        {0, "Category", VST3_RESULT_OK, u"Pop"},    {0, "Style", VST3_RESULT_OK, u"Pop"},
        {0, "Instrument", VST3_RESULT_OK, u"Pop"},  {6, "Category", VST3_RESULT_OK, u"R&B"},
        {15, "Category", VST3_RESULT_OK, u"Voice"}, {27, "Category", VST3_RESULT_OK, u"FX"},
        {28, "Category", VST3_RESULT_OK, u"User"},  {28, "Style", VST3_RESULT_OK, u"User"},
        {0, "category", VST3_RESULT_FALSE, u""},    {28, "CATEGORY", VST3_RESULT_FALSE, u""},
        {0, "Category ", VST3_RESULT_FALSE, u""},   {0, "Name", VST3_RESULT_FALSE, u""},
        {0, "\xff", VST3_RESULT_FALSE, u""},        {29, "Category", VST3_INVALID_ARGUMENT, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " " + c.attribute);
        std::u16string text;
        EXPECT_EQ(info_of(c.index, c.attribute, text), c.result);
        EXPECT_EQ(text, c.text);
    }
}

// The list reflects the bank directory at the moment of each call, so files added or removed
// behind the component's back show up without any notice to it.
TEST_F(ProgramListTest, UserPresetsFollowInListingOrderAndAreReadAnew) {
    rack::RackState wide = rack::rack_default();
    // An added module and a changed master level make this rack differ from the default in both
    // chain and values, so the decoded blob cannot match by falling back to the default.
    rack::rack_chain_add(wide, rack::ModuleKind::StereoDetune);
    rack::param_set_normalized(testing::master_level_id(), wide, 0.6f);
    ASSERT_TRUE(save_preset_to_bank("Zed Voice", wide).has_value());
    // Saved second but listed first. Plain byte order would put the capital Z before the small a,
    // so the order checked below ignores case as well as the order of saving.
    ASSERT_TRUE(save_preset_to_bank("alto take", rack::rack_default()).has_value());
    EXPECT_EQ(program_count(), 30);
    EXPECT_EQ(name_of(28), u"alto take");
    EXPECT_EQ(name_of(29), u"Zed Voice");

    Bytes blob;
    ASSERT_EQ(data_of(29, blob), VST3_RESULT_OK);
    const auto restored = plugin_state_decode(blob, rack::rack_default());
    ASSERT_TRUE(restored.has_value());
    EXPECT_TRUE(rack::rack_chain_equal(*restored, wide));
    EXPECT_NEAR(rack::param_get_normalized(testing::master_level_id(), *restored), 0.6f, 1e-6f);

    // An unreadable file stays listed and gives no data; a deleted one leaves the list.
    write(bank_ / "broken.zqpreset.json", "{\"schemaVersion\": ");
    // The new name sorts between the other two: alto take stays at 28, broken takes 29 and Zed
    // Voice moves to 30.
    EXPECT_EQ(program_count(), 31);
    EXPECT_EQ(name_of(29), u"broken");
    // FALSE and not INVALID_ARGUMENT, because the index exists and it is the content that cannot
    // be used. Name and category still work, as they do not need the file to parse.
    EXPECT_EQ(data_of(29, blob), VST3_RESULT_FALSE);
    std::u16string category;
    EXPECT_EQ(info_of(29, "Category", category), VST3_RESULT_OK);
    EXPECT_EQ(category, u"User");
    fs::remove(bank_ / "broken.zqpreset.json");
    EXPECT_EQ(program_count(), 30);
    EXPECT_EQ(name_of(29), u"Zed Voice");
}

// A program's data must depend on the preset alone. The same program is read before and after the
// component's own rack gets another chain and guard mode, and the bytes must be identical.
TEST_F(ProgramListTest, FactoryDataIsTheSameWhateverTheCurrentRack) {
    Bytes before;
    ASSERT_EQ(data_of(8, before), VST3_RESULT_OK);
    rack::RackState other = rack::rack_default();
    rack::rack_chain_add(other, rack::ModuleKind::Expander);
    other.guard.mode = fx::GuardMode::TruePeak;
    // set_state reads a framed stream, so the encoded rack is wrapped before it is passed in.
    MemoryStream in = MemoryStream::framed(plugin_state_encode(other));
    ASSERT_EQ(plugin_.component().set_state(plugin_.component_self(), in.ptr()), VST3_RESULT_OK);
    Bytes after;
    ASSERT_EQ(data_of(8, after), VST3_RESULT_OK);
    EXPECT_EQ(after, before);

    // Every factory preset keeps the default chain: its data is a version 2 blob.
    const auto names = rack::factory_preset_names();
    for (std::int32_t i = 0; i < 28; ++i) {
        SCOPED_TRACE(std::string(names[static_cast<std::size_t>(i)]));
        Bytes blob;
        ASSERT_EQ(data_of(i, blob), VST3_RESULT_OK);
        // The program data is the same encoding as saved plugin state, so a host can store or load
        // either in one format.
        EXPECT_EQ(blob, plugin_state_encode(*rack::factory_preset_rack(names[static_cast<std::size_t>(i)])));
        ASSERT_EQ(blob.size(), 603u);
        EXPECT_EQ(blob[4], 2);
    }
    MemoryStream refusing;
    // A stream that will not take the bytes must surface as FALSE, so the host does not believe
    // that it has the data.
    refusing.refuse = true;
    EXPECT_EQ(programs().get_program_data(programs_self(), 0, 3, refusing.ptr()), VST3_RESULT_FALSE);
}

// Adds what is needed to choose a voice through the program-change parameter: its id, a look at
// the rack that results and a handler that records what the host is told.
class ProgramChangeTest : public ProgramListTest {
protected:
    static constexpr vst3_param_id kProgramChange = 225;
    const Vst3IEditControllerVtbl& controller() { return plugin_.controller(); }
    void* controller_self() { return plugin_.controller_self(); }
    Vst3ParameterInfo info() {
        Vst3ParameterInfo info{};
        EXPECT_EQ(controller().get_parameter_info(controller_self(), kProgramChange, &info), VST3_RESULT_OK);
        return info;
    }
    // Reads the rack the way a host saves it, through get_state and the decoder. If decoding fails
    // it returns a bare RackState, and the comparison in the test is left to expose that.
    rack::RackState saved_rack() {
        MemoryStream out;
        EXPECT_EQ(plugin_.component().get_state(plugin_.component_self(), out.ptr()), VST3_RESULT_OK);
        return plugin_state_decode(out.blob(), rack::rack_default()).value_or(rack::RackState{});
    }
    testing::FakeHandler handler_;
};

// Takes one factory voice through each conversion, then selects it and checks the loaded rack, the
// voice state and the notification that follows.
TEST_F(ProgramChangeTest, TheListsParameterSelectsAndLoadsAVoice) {
    const Vst3ParameterInfo pc = info();
    EXPECT_EQ(pc.flags, VST3_PARAM_IS_PROGRAM_CHANGE | VST3_PARAM_IS_LIST);
    EXPECT_EQ(pc.unit_id, 0);  // the unit that holds the list
    // Steps are one fewer than programs: 28 voices give 27, so voice i sits at i / 27.
    EXPECT_EQ(pc.step_count, 27);
    EXPECT_EQ(std::u16string(pc.title), u"Voice");
    controller().set_component_handler(controller_self(), handler_.ptr());

    const auto names = rack::factory_preset_names();
    // Index 3 of the list, about 0.111 normalized. Text, value and plain number must all lead to
    // this voice and back.
    const double third = 3.0 / 27.0;
    char16_t text[128] = {};
    ASSERT_EQ(controller().get_param_string_by_value(controller_self(), kProgramChange, third, text), VST3_RESULT_OK);
    EXPECT_EQ(std::u16string(text), u"Hyperpop Snap");
    double value = -1.0;
    ASSERT_EQ(controller().get_param_value_by_string(controller_self(), kProgramChange, text, &value), VST3_RESULT_OK);
    EXPECT_DOUBLE_EQ(value, third);
    EXPECT_EQ(controller().normalized_param_to_plain(controller_self(), kProgramChange, third), 3.0);
    EXPECT_DOUBLE_EQ(controller().plain_param_to_normalized(controller_self(), kProgramChange, 3.0), third);

    ASSERT_EQ(controller().set_param_normalized(controller_self(), kProgramChange, third), VST3_RESULT_OK);
    EXPECT_TRUE(handler_.received().empty());  // not under the host's own call
    const rack::RackState voice = *rack::factory_preset_rack(names[3]);
    const rack::RackState loaded = saved_rack();
    // Each parameter is compared, not just a few, with a small tolerance because the rack has been
    // through encoding and decoding.
    for (std::uint32_t id = 0; id < rack::kParamCount; ++id) {
        ASSERT_NEAR(rack::param_get_normalized(id, loaded), rack::param_get_normalized(id, voice), 1e-6f) << id;
    }
    // Must return exactly the value the host set, not a nearby one. It is also a later controller
    // call, at which waiting notifications can be delivered.
    EXPECT_EQ(controller().get_param_normalized(controller_self(), kProgramChange), third);
    const auto state = controls_voice_state(*plugin_.object->controls);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->voice.name, "Hyperpop Snap");
    EXPECT_FALSE(state->edited);
    // The host set only the program: at its next call it is told to read every value again.
    EXPECT_EQ(handler_.received(), (std::vector<HostNotification>{
                                       {NotificationKind::RestartValues, VST3_RESTART_PARAM_VALUES_CHANGED, 0.0}}));
    // A name that is not in the list answers FALSE, so the host can tell it from a match on voice
    // 0.
    char16_t missing[128] = u"No Such Voice";
    EXPECT_EQ(controller().get_param_value_by_string(controller_self(), kProgramChange, missing, &value),
              VST3_RESULT_FALSE);
}

// Loading a voice can change the component's delay. While it is active the host has to be told
// about that as well as about the new values.
TEST_F(ProgramChangeTest, AUserVoiceInTruePeakRestartsTheHostsLatencyWhileActive) {
    rack::RackState guarded = rack::rack_default();
    guarded.guard.mode = fx::GuardMode::TruePeak;
    ASSERT_TRUE(save_preset_to_bank("Loud Guard", guarded).has_value());
    // The saved preset makes 29 programs and so 28 steps. The normalized value 1.0 used below
    // therefore selects index 28, the user voice.
    EXPECT_EQ(info().step_count, 28);
    // The component must be running, since the latency restart is expected for an active one.
    plugin_.start();
    controller().set_component_handler(controller_self(), handler_.ptr());
    ASSERT_EQ(controller().set_param_normalized(controller_self(), kProgramChange, 1.0), VST3_RESULT_OK);
    // The value read is ignored. The call gives the component its next chance to deliver what
    // set_param_normalized left waiting.
    controller().get_param_normalized(controller_self(), 0);
    const auto got = handler_.received();
    // The latency restart comes first and the request to read the values again second, as two
    // separate notifications.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].parameter_id, static_cast<std::uint32_t>(VST3_RESTART_LATENCY_CHANGED));
    EXPECT_EQ(got[1].kind, NotificationKind::RestartValues);
    EXPECT_EQ(controls_voice_state(*plugin_.object->controls)->voice.bank, VoiceBank::User);
    EXPECT_EQ(controller().get_param_normalized(controller_self(), kProgramChange), 1.0);
    // The host re-activates, as a restart asks, and reads the guard's latency.
    plugin_.component().set_active(plugin_.component_self(), 0);
    plugin_.component().set_active(plugin_.component_self(), 1);
    // 384 samples at the 48000 Hz used by start() are 8 ms. The value is read after the component
    // has been deactivated and activated again.
    EXPECT_EQ(plugin_.processor().get_latency_samples(plugin_.processor_self()), 384u);
}

}  // namespace
}  // namespace sorvint
