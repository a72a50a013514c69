/*
 * Checks how the record of a plugin slot becomes a dot colour, a state text and the body of its
 * popup. The first test calls the two status functions directly; the second draws the body in a
 * headless frame, notes which callbacks run and in what order, and finds the dot in the mesh. Both
 * start from the same base record and change only its flags, so a differing result comes from the
 * flags.
 */
#include "kavri/menu/plugin_slot_popup.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kavri/testing/headless_context.hpp"

namespace kavri {
namespace {

constexpr Color kReady{10, 20, 200, 255};
constexpr Color kMuted{90, 90, 90, 255};

// Every state text is different, and so are the ready and muted colours, so a wrong choice cannot
// pass by chance.
PluginSlotRecord slot_record() {
    PluginSlotRecord slot;
    slot.name = "Sorvint";
    slot.bypassed_text = "Bypass";
    slot.active_text = "Active";
    slot.scanning_text = "Scanning";
    slot.not_loaded_text = "Unavailable";
    slot.name_color = Color{230, 230, 230, 255};
    slot.muted_color = kMuted;
    slot.ready_color = kReady;
    slot.note_color = kMuted;
    return slot;
}

TEST(PluginSlotStatus, DotAndStateTextFollowTheSlot) {
    struct Case {
        const char* name;
        bool loaded, known, bypassed, scanning;
        Color dot;
        std::string_view state;
    };
    // The dot and the text are decided separately: a slot that is loaded while scanning has the
    // ready dot beside the scanning text. "VST3" is not among the texts of the record, so the
    // function itself supplies it when a loaded slot's state is not known.
    const Case cases[] = {
        {"available, not loaded", false, false, false, false, kMuted, "Unavailable"},
        {"scanning", false, false, false, true, kMuted, "Scanning"},
        {"loaded, state not known", true, false, false, false, kReady, "VST3"},
        {"loaded while scanning", true, false, false, true, kReady, "Scanning"},
        {"loaded and active", true, true, false, false, Color::rgb(0x34D399), "Active"},
        {"loaded and bypassed", true, true, true, false, Color::rgb(0xFBBF24), "Bypass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PluginSlotRecord slot = slot_record();
        slot.loaded = c.loaded;
        slot.state_known = c.known;
        slot.bypassed = c.bypassed;
        slot.scanning = c.scanning;
        EXPECT_EQ(plugin_slot_dot_color(slot), c.dot);
        EXPECT_EQ(plugin_slot_state_text(slot), c.state);
    }
}

TEST(PluginSlotPopup, ThePresetListNeedsALoadedPluginWithPresetsTheControlsAlwaysShow) {
    struct Case {
        bool loaded, has_presets, wanted, list_shown;
    };
    // The first row meets all three conditions; each later row drops exactly one of them, so each
    // condition is shown to be needed by itself.
    const Case cases[] = {{true, true, true, true},
                          {true, false, true, false},
                          {false, true, true, false},
                          {true, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.loaded << c.has_presets << c.wanted);
        PluginSlotRecord slot = slot_record();
        slot.loaded = c.loaded;
        slot.state_known = c.loaded;
        slot.has_presets = c.has_presets;
        slot.presets_wanted = c.wanted;
        std::vector<std::string> shown;
        float top_of_controls = 0.0f;
        kavri::testing::HeadlessContext ui;
        ui.frame([&] {
            // Fixes the start of the status line, on which the numbers in the checks below depend.
            ImGui::SetCursorScreenPos({10, 10});
            show_plugin_slot_popup_body(
                slot, [&] { shown.push_back("presets"); },
                [&] {
                    shown.push_back("controls");
                    // Read inside the callback, so it is the y at which the controls begin. The
                    // check below wants more than 10 + 8 + 6 - 0.5 = 23.5, with the half point as
                    // tolerance.
                    top_of_controls = ImGui::GetCursorScreenPos().y;
                });
        });
        const std::vector<std::string> expected =
            c.list_shown ? std::vector<std::string>{"presets", "controls"} : std::vector<std::string>{"controls"};
        // Compares order as well as presence: presets come before controls, and a callback that
        // ran twice would fail too.
        EXPECT_EQ(shown, expected);
        // The controls sit below the status line, 6 points after it.
        EXPECT_GT(top_of_controls, 10.0f + 8.0f + 6.0f - 0.5f);
        // The dot: the slot's colour inside the 8 x 8 cell at the line's start.
        const auto dot = ui.drawn().vertices_in({10, 10, 18, 30});
        // The strip searched is as wide as the cell but 20 points high, which leaves room for a
        // dot centred in a taller text line. One vertex of the right colour is enough.
        EXPECT_TRUE(std::any_of(dot.begin(), dot.end(), [&](const kavri::testing::DrawnVertex& v) {
            return v.color == plugin_slot_dot_color(slot);
        }));
    }
}

}  // namespace
}  // namespace kavri
