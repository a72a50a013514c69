// The polish console on headless frames over the editor state and the real
// host link: its dials read the rack, turning one writes its controls and
// switches as host edits, a scene loads its factory voice; and the macro
// writes and the tone curve on their own.
#include "sorvint/views/rack/polish.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <variant>
#include <array>
#include <string>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "rack/domain/parameter/host_parameters.hpp"
#include "rack/domain/preset/factory_presets.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/plugin/state/editor_host.hpp"
#include "state/editor/editor_bench.hpp"
#include "views/rack/polish_macros.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;
using rack::ModuleKind;
using rack::ParamOperation;

// Returns a reference into `rack`, so the same helper sets a control before a run and reads it
// afterwards. It needs a rack that may be changed, which is why tests that read through it keep
// `live` non-const.
float& control(rack::RackState& rack, ModuleKind kind, std::string_view id) {
    return rack::rack_control_slot_expect(rack, kind, id);
}

// The parameter's index doubles as the id the host sees, so the result compares directly with
// `HostNotification::parameter_id`. The lookup is dereferenced unchecked: `kind` must have a
// switch in the parameter list.
std::uint32_t switch_id(ModuleKind kind) {
    return *rack::param_index_of({ParamOperation::ModuleSwitch, static_cast<std::uint8_t>(kind), 0});
}

// Two lookups: the text id gives the control's position in its module's spec, and that position
// completes the address whose index is the host id. Both results are dereferenced unchecked, so
// `id` must be one the module lists.
std::uint32_t control_id(ModuleKind kind, std::string_view id) {
    const std::size_t index = *rack::spec_control_position(rack::module_spec_of(kind), id);
    return *rack::param_index_of({ParamOperation::ModuleControl, static_cast<std::uint8_t>(kind), index});
}

// Works from the ids back to the modules, so a test need not name the controls it expects to stay
// untouched. Begin and end notifications count as well as perform edits. The operation is checked
// along with the kind, so an address of some other operation that carries the same kind number is
// not taken for the module's.
bool edits_of_module(const std::vector<HostNotification>& got, ModuleKind kind) {
    return std::ranges::any_of(got, [&](const HostNotification& n) {
        const rack::ParamAddress a = rack::param_address_decode(n.parameter_id);
        return (a.operation == ParamOperation::ModuleSwitch || a.operation == ParamOperation::ModuleControl) &&
               a.kind == static_cast<std::uint8_t>(kind);
    });
}

// The switch's perform edits in order.
std::vector<double> switch_values(const std::vector<HostNotification>& got, ModuleKind kind) {
    // Keeps repeats: a switch written twice gives two entries. The tests compare the whole vector
    // with a single value, and so also prove that a drag over several frames writes the switch
    // once.
    std::vector<double> values;
    for (const HostNotification& n : got) {
        if (n.parameter_id == switch_id(kind) && n.kind == NotificationKind::PerformEdit) values.push_back(n.value);
    }
    return values;
}

// The console on a context of its own, fed from the snapshot of the editor
// state's host link; what it queues in a frame runs through the editor
// state's update in the same frame, as the shell's views' actions do. (The
// editor's own frame draws the whole shell without input.)
struct ConsoleBench {
    EditorBench bench{true};
    // Large enough for the console window below, which spans 60 to 740 across and 60 to 380 down.
    ViewFrames console{900.0f, 420.0f};

    kavri::KitContext& kit() { return console.kit(); }
    // The snapshot is taken before the drawing and the queued actions run after it. An edit made
    // in one frame therefore shows on the dials in the next, and a test that reads a dial after a
    // gesture needs one more frame in between.
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        const EditorSnapshot snapshot = editor_host_table().snapshot(bench.host);
        const ShellModel model = shell_model_from(kit(), snapshot, ShellHostContext{});
        // The lambda refers to this call's `model`, so it is good for this call alone and is set
        // again on every frame. Tests advance the console through `frame`, not through
        // `console.frame`, which would draw from a model that has gone.
        console.draw = [&] {
            ImGui::SetNextWindowPos({60.0f, 60.0f});
            ImGui::SetNextWindowSize({680.0f, 320.0f});
            ImGui::Begin("console under test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
            polish_console_show(kit(), model, console.actions);
            ImGui::End();
        };
        console.frame(events);
        // The exchange leaves an empty queue behind. Without it the next frame would hand the same
        // actions to the editor state again, and a scene load or a switch would run twice.
        bench.frame(std::exchange(console.actions, {}));
    }
    // Returns the last node that matches, or null if there is none. The pointer leads into the
    // kit's own list, so callers take the rectangle's centre out of it before they run another
    // frame.
    const kavri::AccessNode* node(AccessRole role, std::string_view label) {
        const kavri::AccessNode* found = nullptr;
        for (const kavri::AccessNode& n : kit().access_nodes()) {
            if (n.role == role && n.label == label) found = &n;
        }
        return found;
    }
    // A missing dial gives a text no dial shows, so the comparison fails with a readable message
    // rather than on a null pointer.
    std::string dial_text(std::string_view label) {
        const kavri::AccessNode* n = node(AccessRole::Slider, label);
        return n != nullptr ? n->value : "no dial";
    }
    // Drags the dial `dy` points (up is positive) in steps of 10, then releases it.
    void drag_dial(std::string_view label, float dy) {
        // Screen y grows downward, so a positive `dy` moves the pointer by -10 a step. With `dy`
        // 30 the moves go to y - 10, y - 20 and y - 30, a frame each, and the release comes at y -
        // 30. The step count is cut to a whole number, so a `dy` of 35 would still move 30 points.
        const kavri::AccessNode* n = node(AccessRole::Slider, label);
        ASSERT_NE(n, nullptr) << label;
        const kavri::Point at = centre(n->rect);
        frame({move_to(at), press_at(at)});
        const int steps = static_cast<int>(std::abs(dy) / 10.0f);
        const float step = dy > 0.0f ? -10.0f : 10.0f;
        for (int i = 1; i <= steps; ++i) frame({move_to({at.x, at.y + step * static_cast<float>(i)})});
        frame({release_at({at.x, at.y + step * static_cast<float>(steps)})});
        // Draws once more without input, so that the dial's text shows the value the last move
        // wrote.
        frame();
    }
    // Puts `rack` on the host side and draws the console, so its nodes exist before a test looks
    // for them. The notifications received so far are then dropped, and what a test takes later
    // comes from its own gesture.
    void start(const rack::RackState& rack) {
        bench.publish(rack);
        frame();
        frame();
        bench.take_received();
    }
};

TEST(PolishConsole, TheDeEssDialSwitchesTheDeEsserOnAboveTheFloorAndOffAtIt) {
    ConsoleBench console;
    rack::RackState rack = rack::rack_default();
    rack.modules[rack::kind_index(ModuleKind::Deesser)].enabled = 0;
    // The dial's share is (-10 - threshold) / 28, here 14 / 28. Starting from a half also shows
    // that the drag begins at the 0 the dial displays: 30 points must end at 20 %, not at 70 %.
    control(rack, ModuleKind::Deesser, "threshold") = -24.0f;  // would read 50 % if it were on
    console.start(rack);
    EXPECT_EQ(console.dial_text("De-Ess"), "0 %");

    // 30 points up sweep a fifth of the dial.
    console.drag_dial("De-Ess", 30.0f);
    std::vector<HostNotification> got = console.bench.take_received();
    // One edit is at least a begin, a perform and an end. The first must belong to the switch,
    // since the module is turned on before its controls are written.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0].kind, NotificationKind::BeginEdit);
    EXPECT_EQ(got[0].parameter_id, switch_id(ModuleKind::Deesser));
    // Three moves above the floor give one switch edit: the first turns the module on, and the
    // later ones find it enabled because each frame's actions run before the next snapshot.
    EXPECT_EQ(switch_values(got, ModuleKind::Deesser), std::vector<double>{1.0});
    rack::RackState live = console.bench.live();
    EXPECT_EQ(rack::rack_module_enabled(live, ModuleKind::Deesser), 1);
    // At 0.2 the threshold is -15.6, the range 6.2 and the compressor's threshold -16.8. The
    // tolerance covers the rounding of each value on its way through the host's 0..1 scale.
    EXPECT_NEAR(control(live, ModuleKind::Deesser, "threshold"), -28.0f * 0.2f - 10.0f, 0.05f);
    EXPECT_NEAR(control(live, ModuleKind::Deesser, "range"), 11.0f * 0.2f + 4.0f, 0.05f);
    EXPECT_NEAR(control(live, ModuleKind::Comp, "threshold"), -14.0f * 0.2f - 14.0f, 0.05f);
    EXPECT_EQ(console.dial_text("De-Ess"), "20 %");

    // Down past the bottom: the dial ends at 0 and the de-esser goes off once.
    console.drag_dial("De-Ess", -40.0f);
    got = console.bench.take_received();
    // Moves that end above the floor leave the enabled module alone. The first one at the floor
    // turns it off, and the next finds it off already, so exactly one 0.0 is sent.
    EXPECT_EQ(switch_values(got, ModuleKind::Deesser), std::vector<double>{0.0});
    live = console.bench.live();
    EXPECT_EQ(rack::rack_module_enabled(live, ModuleKind::Deesser), 0);
    // The controls are still written when the dial reaches the floor, so the threshold ends at its
    // value for 0 rather than at that of the last move above it.
    EXPECT_NEAR(control(live, ModuleKind::Deesser, "threshold"), -10.0f, 0.05f);
    EXPECT_EQ(console.dial_text("De-Ess"), "0 %");
}

TEST(PolishConsole, WarmthWritesTheBodyWithoutSwitchingTheEqualiserOn) {
    ConsoleBench console;
    rack::RackState rack = rack::rack_default();
    rack.modules[rack::kind_index(ModuleKind::Preamp)].enabled = 0;
    rack.modules[rack::kind_index(ModuleKind::Eq)].enabled = 0;
    // Both controls that the dial is read from stand at their lowest, 0.12 and -2.5, so the drag
    // starts from 0 %.
    control(rack, ModuleKind::Preamp, "warmth") = 0.12f;
    control(rack, ModuleKind::Eq, "body") = -2.5f;
    console.start(rack);
    EXPECT_EQ(console.dial_text("Warmth"), "0 %");

    console.drag_dial("Warmth", 30.0f);
    const std::vector<HostNotification> got = console.bench.take_received();
    EXPECT_EQ(switch_values(got, ModuleKind::Preamp), std::vector<double>{1.0});
    // An empty list here and an edit of the body below separate the two cases: the equaliser's
    // control is written while its switch is left alone.
    EXPECT_TRUE(switch_values(got, ModuleKind::Eq).empty());
    EXPECT_TRUE(std::ranges::any_of(
        got, [](const HostNotification& n) { return n.parameter_id == control_id(ModuleKind::Eq, "body"); }));
    rack::RackState live = console.bench.live();
    EXPECT_EQ(rack::rack_module_enabled(live, ModuleKind::Eq), 0);
    EXPECT_EQ(rack::rack_module_enabled(live, ModuleKind::Preamp), 1);
    // At 0.2 the body is -1.1, the preamp's warmth 0.276 and its gain 0.8.
    EXPECT_NEAR(control(live, ModuleKind::Eq, "body"), 7.0f * 0.2f - 2.5f, 0.05f);
    EXPECT_NEAR(control(live, ModuleKind::Preamp, "warmth"), 0.78f * 0.2f + 0.12f, 0.01f);
    EXPECT_NEAR(control(live, ModuleKind::Preamp, "gain"), 9.0f * 0.2f - 1.0f, 0.05f);
    // The body counts toward the dial although the equaliser is off. If it read as zero, as a
    // switched-off de-esser does, the dial would show 10 %.
    EXPECT_EQ(console.dial_text("Warmth"), "20 %");
}

TEST(PolishConsole, AirWritesTheReverbOnlyWhileTheReverbIsOn) {
    struct Case {
        const char* name;
        bool reverb_on;
    };
    for (const Case& c : {Case{"reverb off", false}, Case{"reverb on", true}}) {
        SCOPED_TRACE(c.name);
        ConsoleBench console;
        rack::RackState rack = rack::rack_default();
        rack.modules[rack::kind_index(ModuleKind::Exciter)].enabled = 0;
        rack.modules[rack::kind_index(ModuleKind::Reverb)].enabled = c.reverb_on ? 1 : 0;
        // Stands well away from the 0.124 that the dial writes at 20 %, so a write to a
        // switched-off reverb could not pass for the old value.
        control(rack, ModuleKind::Reverb, "mix") = 0.5f;
        console.start(rack);
        EXPECT_EQ(console.dial_text("Air"), "0 %");

        console.drag_dial("Air", 30.0f);
        const std::vector<HostNotification> got = console.bench.take_received();
        EXPECT_EQ(switch_values(got, ModuleKind::Exciter), std::vector<double>{1.0});
        // Covers the reverb's switch and all its controls at once. With the reverb off not one of
        // them may be sent, not even an edit that repeats the present value.
        EXPECT_EQ(edits_of_module(got, ModuleKind::Reverb), c.reverb_on);
        rack::RackState live = console.bench.live();
        EXPECT_EQ(rack::rack_module_enabled(live, ModuleKind::Reverb), c.reverb_on ? 1 : 0);
        EXPECT_NEAR(control(live, ModuleKind::Reverb, "mix"), c.reverb_on ? 0.32f * 0.2f + 0.06f : 0.5f, 0.01f);
        EXPECT_NEAR(control(live, ModuleKind::Exciter, "mix"), 0.65f * 0.2f, 0.01f);
        EXPECT_EQ(console.dial_text("Air"), "20 %");
    }
}

TEST(PolishConsole, AHostAutomationOfTheBodyMovesTheWarmthDialInTheNextFrame) {
    ConsoleBench console;
    rack::RackState rack = rack::rack_default();
    control(rack, ModuleKind::Preamp, "warmth") = 0.12f;
    control(rack, ModuleKind::Eq, "body") = -2.5f;
    console.start(rack);
    EXPECT_EQ(console.dial_text("Warmth"), "0 %");

    // Body +1 dB is halfway along its share of the dial: a quarter in all.
    const std::size_t body = *rack::spec_control_position(rack::module_spec_of(ModuleKind::Eq), "body");
    // The host works in 0..1, so the plain value is converted first. Body 1.0 gives (1.0 + 2.5) /
    // 7 = 0.5 of its range, and the body is half of the warmth dial.
    const double normalized = rack::param_plain_to_normalized(
        {ParamOperation::ModuleControl, static_cast<std::uint8_t>(ModuleKind::Eq), body}, 1.0f);
    // Goes straight to the controller, as automation from a host does, and past the editor's
    // actions.
    console.bench.plugin.controller().set_param_normalized(console.bench.plugin.controller_self(),
                                                           control_id(ModuleKind::Eq, "body"), normalized);
    console.frame();
    EXPECT_EQ(console.dial_text("Warmth"), "25 %");
    // A value that came from the host must not go back as an edit, or playing automation would
    // look like the user turning the dial.
    EXPECT_TRUE(console.bench.take_received().empty());
}

TEST(PolishConsole, ASceneLoadsItsFactoryVoiceWithEveryParameterAndSlotA) {
    ConsoleBench console;
    console.start(rack::rack_default());
    // Leaves slot A first, so that the check after the click proves the scene brought it back and
    // did not merely find it there.
    console.bench.frame({action::ToggleAbSlot{}});
    ASSERT_TRUE(console.bench.state.active_slot);
    console.frame();
    console.bench.take_received();

    const kavri::AccessNode* lead = console.node(AccessRole::Button, "Lead");
    ASSERT_NE(lead, nullptr);
    const kavri::Point at = centre(lead->rect);
    // Move, press and release each get a frame of their own. The centre was copied out before the
    // first of them, so the node pointer is not used again.
    console.frame({move_to(at)});
    console.frame({press_at(at)});
    console.frame({release_at(at)});
    console.frame();

    const std::vector<HostNotification> got = console.bench.take_received();
    std::set<std::uint32_t> performed;
    for (const HostNotification& n : got) {
        if (n.kind == NotificationKind::PerformEdit) performed.insert(n.parameter_id);
    }
    // A set counts each parameter once however often it is written. The number is the count of ids
    // a full voice load performs, so it has to change with the parameter list.
    EXPECT_EQ(performed.size(), 225u);
    EXPECT_FALSE(console.bench.state.active_slot);
    ASSERT_TRUE(console.bench.state.bank.current_voice);
    EXPECT_EQ(console.bench.state.bank.current_voice->name, "Studio Lead");
    const std::optional<rack::RackState> voice = rack::factory_preset_rack("Studio Lead");
    ASSERT_TRUE(voice);
    // The host side holds the voice as its perform edits rounded it through 0..1.
    const rack::RackState live = console.bench.live();
    EXPECT_TRUE(rack::rack_chain_equal(live, *voice));
    for (const rack::ModuleSpec& spec : rack::module_catalogue()) {
        SCOPED_TRACE(spec.id);
        EXPECT_EQ(rack::rack_module_enabled(live, spec.kind), rack::rack_module_enabled(*voice, spec.kind));
        for (std::size_t i = 0; i < spec.controls.size(); ++i) {
            // The tolerance follows the control's range, because the rounding happens in 0..1: a
            // range of 40 allows 0.004. Ranges below 1 are treated as 1, which keeps the tolerance
            // at 1e-4 or more.
            const float span = std::max(spec.controls[i].max - spec.controls[i].min, 1.0f);
            EXPECT_NEAR(rack::rack_module_values(live, spec.kind)[i], rack::rack_module_values(*voice, spec.kind)[i],
                        1e-4f * span);
        }
    }
}

TEST(PolishConsole, EachSceneQueuesItsFactoryVoiceAndTheTextsFollowTheLanguage) {
    struct Case {
        kavri::UiLanguage language;
        const char* scene;
        const char* voice;
        const char* warmth;
    };
    const std::vector<Case> cases = {
        {kavri::UiLanguage::English, "Lead", "Studio Lead", "Warmth"},
        {kavri::UiLanguage::English, "Pop Gloss", "Modern Pop Gloss", "Warmth"},
        {kavri::UiLanguage::German, "Velvet R&B", "Velvet R&B", "Wärme"},
        {kavri::UiLanguage::French, "Podcast", "Podcast Broadcast", "Chaleur"},
    };
    // Draws the console without a host link or an editor state, so a click's action stays in the
    // queue to be compared and no voice is loaded.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        ViewFrames frames(900.0f, 400.0f);
        kavri::set_active_language(frames.kit(), c.language);
        const rack::RackState rack = rack::rack_default();
        ShellModel model;
        model.rack = &rack;
        frames.draw = [&] {
            ImGui::SetNextWindowPos({20.0f, 20.0f});
            ImGui::SetNextWindowSize({680.0f, 320.0f});
            ImGui::Begin("console", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
            polish_console_show(frames.kit(), model, frames.actions);
            ImGui::End();
        };
        frames.settle(3);
        ASSERT_NE(frames.node(AccessRole::Slider, c.warmth), nullptr);
        // Drops whatever the settling frames queued, since the comparison below is with the whole
        // list.
        frames.actions.clear();
        ASSERT_TRUE(frames.click_node(AccessRole::Button, c.scene));
        // The voice's name differs from the button's label for some scenes and stays the same in
        // every language tried here, because it is the key the voice is loaded by.
        EXPECT_EQ(frames.actions, (EditorActionList{action::LoadVoice{{c.voice, "factory"}}}));
    }
}

TEST(PolishMacros, TheSwitchRulesAtTheirEdges) {
    struct Case {
        const char* name;
        // 0 is warmth, 1 clarity, 2 de-ess and 3 air, the order in which `polish_macro_positions`
        // returns them too.
        std::size_t macro;
        float position;
        ModuleKind module;
        bool module_on;
        std::optional<bool> queued_switch;  // none: no switch action for `module`
    };
    // The floor itself counts as off: 0.005 switches off and 0.0051 switches on. A switch is
    // queued just when it changes the module's state. Warmth has no floor, so even 0 turns the
    // preamp on.
    const std::vector<Case> cases = {
        {"de-ess at the floor turns the de-esser off", 2, 0.005f, ModuleKind::Deesser, true, false},
        {"de-ess just above the floor turns it on", 2, 0.0051f, ModuleKind::Deesser, false, true},
        {"de-ess above the floor leaves an enabled de-esser", 2, 0.5f, ModuleKind::Deesser, true, std::nullopt},
        {"de-ess at 0 leaves a disabled de-esser", 2, 0.0f, ModuleKind::Deesser, false, std::nullopt},
        {"air at the floor turns the exciter off", 3, 0.005f, ModuleKind::Exciter, true, false},
        {"air above the floor turns it on", 3, 0.3f, ModuleKind::Exciter, false, true},
        {"warmth at 0 still turns the preamp on", 0, 0.0f, ModuleKind::Preamp, false, true},
        {"warmth never turns the preamp off", 0, 0.0f, ModuleKind::Preamp, true, std::nullopt},
        {"clarity turns the equaliser on", 1, 0.4f, ModuleKind::Eq, false, true},
        {"warmth leaves the equaliser off", 0, 0.8f, ModuleKind::Eq, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rack::RackState rack = rack::rack_default();
        rack.modules[rack::kind_index(c.module)].enabled = c.module_on ? 1 : 0;
        EditorActionList actions;
        detail::queue_polish_macro(actions, rack, c.macro, c.position);
        std::optional<bool> queued;
        for (const EditorAction& a : actions) {
            // Switches of other modules are passed over. Warmth may turn the preamp on in the
            // equaliser's case, and that must not be read as the equaliser's switch.
            if (const auto* s = std::get_if<action::SetModuleEnabled>(&a); s != nullptr && s->kind == c.module) {
                queued = s->enabled;
            }
        }
        EXPECT_EQ(queued, c.queued_switch);
        // A switch goes before the control writes.
        if (queued) {
            EXPECT_TRUE(std::holds_alternative<action::SetModuleEnabled>(actions.front()));
        }
    }
}

TEST(PolishMacros, PositionsReadTheRackAndSwitchedOffModulesReadZero) {
    struct Case {
        const char* name;
        std::vector<std::tuple<ModuleKind, std::string_view, float>> values;
        std::vector<std::pair<ModuleKind, bool>> switches;
        // A negative entry means the position is not checked, for macros whose controls the case
        // leaves at the default rack's values.
        std::array<float, 4> expected;
    };
    // In the second case warmth has its body full and its preamp at the bottom, clarity its
    // presence full and its mud at the bottom, so each averages to 0.5. De-ess is 14 / 28 and air
    // 0.325 / 0.65. In the third, -38 and 0.65 would read as full if the modules were on.
    const std::vector<Case> cases = {
        {"every macro at its bottom",
         {{ModuleKind::Eq, "body", -2.5f},
          {ModuleKind::Preamp, "warmth", 0.12f},
          {ModuleKind::Eq, "mud", -0.5f},
          {ModuleKind::Eq, "presence", -1.0f},
          {ModuleKind::Deesser, "threshold", -10.0f},
          {ModuleKind::Exciter, "mix", 0.0f}},
         {{ModuleKind::Deesser, true}, {ModuleKind::Exciter, true}},
         {0.0f, 0.0f, 0.0f, 0.0f}},
        {"each half of warmth and clarity, de-ess and air midway",
         {{ModuleKind::Eq, "body", 4.5f},
          {ModuleKind::Preamp, "warmth", 0.12f},
          {ModuleKind::Eq, "mud", -0.5f},
          {ModuleKind::Eq, "presence", 5.0f},
          {ModuleKind::Deesser, "threshold", -24.0f},
          {ModuleKind::Exciter, "mix", 0.325f}},
         {{ModuleKind::Deesser, true}, {ModuleKind::Exciter, true}},
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {"de-esser and exciter off read 0 whatever their controls",
         {{ModuleKind::Deesser, "threshold", -38.0f}, {ModuleKind::Exciter, "mix", 0.65f}},
         {{ModuleKind::Deesser, false}, {ModuleKind::Exciter, false}},
         {-1.0f, -1.0f, 0.0f, 0.0f}},
        {"air is full at a mix of 0.65 and stays full above",
         {{ModuleKind::Exciter, "mix", 0.9f}},
         {{ModuleKind::Exciter, true}},
         {-1.0f, -1.0f, -1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rack::RackState rack = rack::rack_default();
        for (const auto& [kind, id, value] : c.values) control(rack, kind, id) = value;
        for (const auto& [kind, on] : c.switches) rack.modules[rack::kind_index(kind)].enabled = on ? 1 : 0;
        const std::array<float, 4> got = detail::polish_macro_positions(rack);
        for (std::size_t i = 0; i < 4; ++i) {
            if (c.expected[i] < 0.0f) continue;  // not this case's concern
            EXPECT_NEAR(got[i], c.expected[i], 1e-5f) << "macro " << i;
        }
    }
}

TEST(PolishMacros, AnIdTheKindDoesNotListQueuesNothing) {
    EditorActionList actions;
    // An unknown id must leave the list empty rather than fall back to some position. The known id
    // after it shows that the action carries the control's position in the spec, not its text.
    set_control_by_id(actions, ModuleKind::Eq, "no-such-control", 1.0f);
    EXPECT_TRUE(actions.empty());
    set_control_by_id(actions, ModuleKind::Eq, "body", 1.5f);
    const std::size_t body = *rack::spec_control_position(rack::module_spec_of(ModuleKind::Eq), "body");
    EXPECT_EQ(actions, (EditorActionList{action::SetModuleControl{body, 1.5f, ModuleKind::Eq}}));
}

TEST(PolishCurve, TheCurveStaysInItsRectangleAndTheSqueezeBarGrowsWithTheSqueeze) {
    const kavri::Rect inner{10.0f, 10.0f, 210.0f, 70.0f};
    const OledScreenColours inks{kavri::Color::rgb(0xA855F7), kavri::Color::rgb(0x22D3EE), true};
    // The bar is found by its exact colour, opacity included, so this must equal what the painter
    // uses.
    const kavri::Color bar_ink = kavri::scale_opacity(kavri::Color::rgb(0xEC4899), 0.92f);
    // Each call draws in a new context, so no call sees another's vertices. They are returned by
    // value because the context ends with the call.
    const auto draw = [&](const kavri::Rect& rect, const PolishCurveInput& input) {
        kavri::testing::HeadlessContext headless(300.0f, 200.0f);
        headless.frame([&] { paint_polish_curve(kavri::testing::frame_painter(), rect, inks, input); });
        return headless.drawn().vertices;
    };
    // The bar's lowest vertex: its height below the track's top.
    const auto bar_bottom = [&](const std::vector<kavri::testing::DrawnVertex>& vertices) {
        // Stays 0 if no vertex has the bar's colour within 9.5 points of the right edge.
        float bottom = 0.0f;
        for (const auto& v : vertices) {
            if (v.color == bar_ink && v.position.x >= inner.right - 9.5f) bottom = std::max(bottom, v.position.y);
        }
        return bottom;
    };

    const std::vector<kavri::testing::DrawnVertex> full = draw(inner, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
    // With no vertices the loop below would pass without having checked anything.
    ASSERT_FALSE(full.empty());
    for (const auto& v : full) {
        // The points keep 5 and 4 points inside; the glow's spread stays within that margin.
        EXPECT_GE(v.position.y, inner.top) << v.position.x;
        EXPECT_LE(v.position.y, inner.bottom) << v.position.x;
    }
    // The bar hangs from the track's top (top + 10 to bottom - 3: 47 points);
    // lengths are measured against the full bar, which fills the track, so
    // that the fill's own inset cancels.
    const float full_bottom = bar_bottom(full);
    // The track runs from y 20 to 67. With the full bar ending at 66.5, a quarter bar ends at
    // 31.25, and 47 - 35.25 gives 11.75.
    const auto bar = [&](const PolishCurveInput& input) { return 47.0f - (full_bottom - bar_bottom(draw(inner, input))); };
    EXPECT_NEAR(bar({0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f}), 47.0f * 0.25f, 0.01f);
    // With no squeeze a lit screen still shows a quarter of the de-ess amount.
    EXPECT_NEAR(bar({0.0f, 0.0f, 0.8f, 0.0f, 0.0f, 0.0f, 0.0f}), 47.0f * 0.2f, 0.01f);
    // The larger amount wins and the two are not added: a squeeze of 0.5 beside a de-ess share of
    // 0.2 gives 23.5 points, not 32.9.
    EXPECT_NEAR(bar({0.0f, 0.0f, 0.8f, 0.0f, 0.0f, 0.5f, 0.0f}), 47.0f * 0.5f, 0.01f);
    // The fill keeps half a point inside its rectangle.
    EXPECT_NEAR(full_bottom, inner.bottom - 3.0f - 0.5f, 0.01f);

    // This rectangle is 8.5 points high, less than the 5 and 4 points of margin together, and must
    // yield no vertices.
    EXPECT_TRUE(draw({10.0f, 10.0f, 210.0f, 18.5f}, {}).empty());
}

}  // namespace
}  // namespace sorvint::testing
