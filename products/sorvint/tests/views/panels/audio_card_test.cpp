/*
 * Checks the audio settings card in two ways: its text functions are called directly, and the card
 * itself is drawn over inputs the test sets, then read back through drawn text and access nodes.
 * Clicks on the card change nothing in those inputs; they only add actions to the fixture's list,
 * which the tests compare as a whole. Inputs have to be set before the frames that should show
 * them.
 */
#include "sorvint/views/panels/audio_card.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "sorvint/components/text/product_texts.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

constexpr float kRowLabelSize = 13.0f;  // the kit's settings row label
const kavri::TextCatalog kAudioEnglish = text_catalog_for(kavri::UiLanguage::English);

// The rate and the frame count each fill two fields, so a status built here agrees with itself,
// and a case can only differ from it through its request.
DeviceStatus running_device(std::uint32_t rate, std::uint32_t frames) {
    return {"Studio Interface", "Mic In", "Main Out", rate, frames, rate, frames};
}

// A request that differs from the running device in any way tried here, be it the rate or the
// output name, gives the applying text instead of the device line. With no status there is no text
// at all, whatever was requested.
TEST(DeviceStatusText, TheRunningDeviceOrTheChangeUnderWay) {
    const StoredAudio matching{"Mic In", "Main Out", 48000, 512};
    struct Case {
        const char* name;
        StoredAudio requested;
        std::optional<DeviceStatus> status;
        std::optional<std::string> expected;
    };
    // The milliseconds are frames * 1000 / rate: 512 * 1000 / 48000 = 10.67, shown as 10.7. A rate
    // of 0 is divided as 1, which gives 512000.0, while the text still prints 0 Hz.
    const Case cases[] = {
        {"no device runs", matching, std::nullopt, std::nullopt},
        {"the request is running", matching, running_device(48000, 512),
         "Studio Interface · 48000 Hz · 512 frames (10.7 ms)"},
        {"another rate asked for", {"Mic In", "Main Out", 96000, 512}, running_device(48000, 512),
         "Applying device settings…"},
        {"the system output asked for, a named one running", {"Mic In", std::nullopt, 48000, 512},
         running_device(48000, 512), "Applying device settings…"},
        {"a rate of 0 counts as 1", {"Mic In", "Main Out", 0, 512}, running_device(0, 512),
         "Studio Interface · 0 Hz · 512 frames (512000.0 ms)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(device_status_text(kAudioEnglish, c.requested, c.status), c.expected);
    }
}

TEST(RateOptionTexts, EachRateInHertz) {
    // The whole list is compared, so the order of the offered rates counts as well as their
    // wording.
    EXPECT_EQ(rate_option_texts(kAudioEnglish, kOfferedRates),
              (std::vector<std::string>{"44100 Hz", "48000 Hz", "88200 Hz", "96000 Hz", "192000 Hz"}));
}

// The audio card alone in a settings-wide region.
struct AudioCardFrames : ViewFrames {
    AudioCardFrames() : ViewFrames(640.0f, 480.0f) {
        // The callback holds a pointer to this fixture and reads the inputs anew on each draw.
        // Tests can therefore fill them after construction, but the object has to stay where it
        // was built.
        draw = [this] {
            ImGui::SetNextWindowPos({0.0f, 0.0f});
            ImGui::SetNextWindowSize({560.0f, 480.0f});
            ImGui::Begin("card", nullptr, ImGuiWindowFlags_NoDecoration);
            show_audio_card_body(kit(), kAudioEnglish, audio, actions);
            ImGui::End();
        };
    }
    AudioCardInputs audio;
};

// Copies the label strings out of the current access nodes, so the result doesn't depend on nodes
// that a later frame may replace.
std::vector<std::string> audio_labels(AudioCardFrames& f) {
    std::vector<std::string> out;
    for (const kavri::AccessNode& n : f.kit().access_nodes()) {
        if (n.role == AccessRole::Label) out.push_back(n.label);
    }
    return out;
}
// Matches a whole label, not a part of one, so the status line has to agree in every character.
bool audio_has(const std::vector<std::string>& all, std::string_view text) {
    return std::find(all.begin(), all.end(), text) != all.end();
}

TEST(AudioCard, HostManagedShowsTheEngineRowAloneOtherwiseTheDeviceRows) {
    struct Case {
        const char* name;
        bool host_managed;
        std::optional<DeviceStatus> status;
        bool engine, devices, status_line;
    };
    // The first case has a running device on purpose: it shows that host management hides the
    // status line even when there is a status to print. In the last case 256 * 1000 / 48000 = 5.33
    // gives the 5.3 ms expected below.
    const Case cases[] = {
        {"host-managed, a device running", true, running_device(48000, 256), true, false, false},
        {"own device, none running", false, std::nullopt, false, true, false},
        {"own device running", false, running_device(48000, 256), false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioCardFrames f;
        f.audio.host_managed = c.host_managed;
        f.audio.status = c.status;
        f.audio.requested = {"Mic In", "Main Out", 48000, 256};
        f.settle(3);
        // The size is part of the lookup, which ties the match to text drawn as a row label.
        EXPECT_EQ(f.text_origin("Audio engine", kRowLabelSize).has_value(), c.engine);
        for (const char* row : {"Input", "Output", "Sample rate", "Buffer"}) {
            EXPECT_EQ(f.text_origin(row, kRowLabelSize).has_value(), c.devices) << row;
        }
        EXPECT_EQ(audio_has(audio_labels(f), "Studio Interface · 48000 Hz · 256 frames (5.3 ms)"), c.status_line);
    }
}

TEST(AudioCard, TheOutputRowShowsTheRequestOrTheSystemDefaultAndQueuesTheChoice) {
    struct Case {
        const char* name;
        std::optional<std::string> requested;
        std::vector<std::string> devices;
        const char* shown;
    };
    // A requested name that is missing from the device list, such as USB Box, reads the same as no
    // request at all. Duplicate names must still resolve to a shown name.
    const Case cases[] = {
        {"nothing requested", std::nullopt, {"Main Out", "Phones"}, "System default output"},
        {"a requested device gone", "USB Box", {"Main Out", "Phones"}, "System default output"},
        {"a listed device", "Phones", {"Main Out", "Phones"}, "Phones"},
        {"two of that name: the first", "Phones", {"Phones", "Phones"}, "Phones"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioCardFrames f;
        f.audio.host_managed = false;
        f.audio.requested.output = c.requested;
        f.audio.outputs = c.devices;
        f.settle(3);
        // The combo box is looked up by the text it should show, so finding the node is itself the
        // check of the row's value.
        const kavri::AccessNode* select = f.node(AccessRole::ComboBox, c.shown);
        ASSERT_NE(select, nullptr);
        // Only the first case meets both conditions, so the choice is made once. The list items
        // are looked up after the click on the box and a few more frames, which give the list time
        // to open.
        if (c.devices.front() == "Main Out" && !c.requested) {
            f.click(centre(select->rect));
            f.settle(3);
            ASSERT_TRUE(f.click_node(AccessRole::ListItem, "Phones"));
            EXPECT_EQ(f.actions, (EditorActionList{action::SetOutputDevice{"Phones"}}));
        }
    }
}

TEST(AudioCard, TheRateAndBufferRowsQueueTheirChoices) {
    AudioCardFrames f;
    f.audio.host_managed = false;
    f.settle(3);
    // Both clicks add to the same action list, so the comparison below also fixes their order and
    // rules out any extra action.
    ASSERT_TRUE(f.click_node(AccessRole::RadioButton, "96000 Hz"));
    ASSERT_TRUE(f.click_node(AccessRole::RadioButton, "1024"));
    EXPECT_EQ(f.actions, (EditorActionList{action::SetSampleRate{96000}, action::SetBufferSize{1024}}));
}

}  // namespace
}  // namespace sorvint::testing
