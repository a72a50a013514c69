// The module control rows on headless frames: relevance, labels, hover
// texts, the knob's edits and the choice forms.
#include "sorvint/views/rack/control_rows.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cmath>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "kavri/i18n/language_state.hpp"
#include "rack/domain/parameter/control_mapping.hpp"
#include "rack/domain/parameter/host_parameters.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "state/editor/editor_bench.hpp"
#include "views/rack/detail/module_values.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;
using rack::ModuleKind;

// The id has to exist in the kind's catalogue: the lookup's result is dereferenced unchecked. A
// misspelt id therefore ends in undefined behaviour here and not in a readable test failure.
const rack::ParamSpec& spec_of(ModuleKind kind, std::string_view id) {
    return *rack::spec_control_by_id(rack::module_spec_of(kind), id);
}

// Gives the control's place in the spec's `controls`, the same number that a queued
// SetModuleControl carries and that indexes the module's values. The id has to exist here too.
std::size_t index_of(ModuleKind kind, std::string_view id) {
    return *rack::spec_control_position(rack::module_spec_of(kind), id);
}

// Every row builds a module from a few named values and asks about one control. A row names the
// values its rule turns on, so a new rule needs rows on both sides of its limit and one for the
// disabled module if the rule could override the switch.
TEST(ControlRelevance, TheRulesOfEachKindAndTheModulesSwitch) {
    struct Case {
        const char* name;
        ModuleKind kind;
        std::vector<std::pair<std::string_view, float>> values;
        bool enabled;
        std::string_view control;
        bool relevant;
    };
    // Limits are probed from both sides: peak decay goes at an RMS blend of exactly 1.0 but stays
    // at 0.999, and the room's tail width goes at balance 0 but stays at 0.001. The chorus phase
    // needs depth and excursion together, so either one at 0 is enough to drop it. A NaN depth
    // counts as not positive, since each ordered comparison with NaN is false. A control id
    // without a rule for its kind follows the module's switch alone.
    const std::vector<Case> cases = {
        {"a disabled module's unruled control", ModuleKind::Gate, {}, false, "threshold", false},
        {"an enabled module's unruled control", ModuleKind::Gate, {}, true, "threshold", true},
        {"disabled chorus phase with depth and excursion",
         ModuleKind::Chorus,
         {{"depth", 0.5f}, {"excursion", 6.0f}},
         false,
         "phase",
         false},
        {"chorus phase with depth and excursion",
         ModuleKind::Chorus,
         {{"depth", 0.5f}, {"excursion", 6.0f}},
         true,
         "phase",
         true},
        {"chorus phase at depth 0", ModuleKind::Chorus, {{"depth", 0.0f}, {"excursion", 12.0f}}, true, "phase", false},
        {"chorus phase at excursion 0",
         ModuleKind::Chorus,
         {{"depth", 1.0f}, {"excursion", 0.0f}},
         true,
         "phase",
         false},
        {"chorus tone at Classic", ModuleKind::Chorus, {{"engine", 0.0f}}, true, "tone", true},
        {"chorus tone at Studio", ModuleKind::Chorus, {{"engine", 1.0f}}, true, "tone", false},
        {"expander peak decay at RMS 1.0", ModuleKind::Expander, {{"rms_mix", 1.0f}}, true, "peak_decay", false},
        {"expander peak decay at RMS 0.999", ModuleKind::Expander, {{"rms_mix", 0.999f}}, true, "peak_decay", true},
        {"expander mix while listening", ModuleKind::Expander, {{"listen", 1.0f}}, true, "mix", false},
        {"expander mix while not listening", ModuleKind::Expander, {{"listen", 0.0f}}, true, "mix", true},
        {"expander RMS time at RMS 0", ModuleKind::Expander, {{"rms_mix", 0.0f}}, true, "rms_time", false},
        {"room early width at balance 0.9999",
         ModuleKind::AcousticRoom,
         {{"balance", 0.9999f}},
         true,
         "early_width",
         true},
        {"room early width at balance 1.0", ModuleKind::AcousticRoom, {{"balance", 1.0f}}, true, "early_width", false},
        {"room tail width at balance 0", ModuleKind::AcousticRoom, {{"balance", 0.0f}}, true, "tail_width", false},
        {"room tail width at balance 0.001", ModuleKind::AcousticRoom, {{"balance", 0.001f}}, true, "tail_width", true},
        {"room mod rate at depth 0",
         ModuleKind::AcousticRoom,
         {{"mod_depth", 0.0f}, {"balance", 0.5f}},
         true,
         "mod_rate",
         false},
        {"compressor link in mono", ModuleKind::Comp, {{"channels", 0.0f}}, true, "stereo_link", false},
        {"compressor RMS time at RMS 0", ModuleKind::Comp, {{"rms_mix", 0.0f}}, true, "rms_time", false},
        {"dynamic EQ RMS time at RMS 0.5", ModuleKind::DynamicEq, {{"rms_mix", 0.5f}}, true, "rms_time", true},
        {"delay duck release at duck 0", ModuleKind::Delay, {{"duck", 0.0f}}, true, "duck_release", false},
        {"detune recovery at protect 0", ModuleKind::StereoDetune, {{"protect", 0.0f}}, true, "recovery", false},
        {"another kind's RMS time named nowhere", ModuleKind::Gate, {}, true, "rms_time", true},
        {"chorus phase at a NaN depth", ModuleKind::Chorus, {{"depth", std::nanf("")}}, true, "phase", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rack::ModuleSpec& spec = rack::module_spec_of(c.kind);
        EXPECT_EQ(control_is_relevant(spec, module_with(c.kind, c.values, c.enabled), c.control), c.relevant);
    }
    // Asked directly about a gate, both helpers have to answer false and not fail, although the
    // question is one for a chorus.
    EXPECT_FALSE(chorus_studio_engine(rack::module_spec_of(ModuleKind::Gate), module_with(ModuleKind::Gate, {})));
    EXPECT_FALSE(
        control_value_positive(rack::module_spec_of(ModuleKind::Gate), module_with(ModuleKind::Gate, {}), "depth"));
}

TEST(ControlValueText, ANormalisedValueIsTurnedIntoItsPlainTextInTheCataloguesLanguage) {
    const rack::ParamSpec& freq = spec_of(ModuleKind::Deesser, "freq");  // 2500..12000 Hz, logarithmic
    const kavri::TextCatalog english = text_catalog_for(kavri::UiLanguage::English);
    const kavri::TextCatalog german = text_catalog_for(kavri::UiLanguage::German);
    // The last argument says how the number is read. With true, 1.0 is the end of the knob's
    // travel and becomes 12000 Hz; with false, 2500 is already in hertz and is only formatted.
    EXPECT_EQ(module_control_value_text(english, freq, 1.0f, true), "12000 Hz");
    EXPECT_EQ(module_control_value_text(english, freq, 2500.0f, false), "2500 Hz");
    // The spec held here is the compressor's attack, a time in milliseconds. The same 12.5 is
    // formatted twice below, so the decimal sign can only come from the catalogue's language.
    const rack::ParamSpec& ratio = spec_of(ModuleKind::Comp, "attack");
    EXPECT_EQ(module_control_value_text(english, ratio, 12.5f, false), "12.5 ms");
    EXPECT_EQ(module_control_value_text(german, ratio, 12.5f, false), "12,5 ms");
    // For a choice the plain value is an option index, so 2.0 reads as the third option's name and
    // has no unit.
    EXPECT_EQ(module_control_value_text(english, spec_of(ModuleKind::Gate, "mode"), 2.0f, false), "Tight");
}

TEST(ControlTexts, ReplacedLabelsAndHoverTexts) {
    // Replacements depend on the kind as well as the id: "range" becomes "GR Limit" on the
    // compressor but remains "Range" on the dynamic EQ. A replacement keyed by the id alone would
    // fail one of these two lines.
    EXPECT_EQ(control_display_label(ModuleKind::Comp, spec_of(ModuleKind::Comp, "range")), "GR Limit");
    EXPECT_EQ(control_display_label(ModuleKind::DynamicEq, spec_of(ModuleKind::DynamicEq, "range")), "Range");
    EXPECT_EQ(control_display_label(ModuleKind::Expander, spec_of(ModuleKind::Expander, "key_hp")), "Low Cut");
    EXPECT_EQ(control_display_label(ModuleKind::Delay, spec_of(ModuleKind::Delay, "duck_release")), "Recovery");
    struct Case {
        ModuleKind kind;
        std::string_view id;
        bool enabled;
        std::optional<std::string_view> hover;
    };
    // An empty optional means no hover text at all, which is not the same as an empty string. The
    // switch matters per kind: the delay's "duck_release" loses its text when disabled, while the
    // room's changes to a hint about raising the ducking depth. The "knee_scale" text belongs to
    // the room and not to the compressor.
    const Case cases[] = {
        {ModuleKind::DynamicEq, "range", true, "Negative cuts, positive boosts, and zero keeps the static band."},
        {ModuleKind::Comp, "range", true, std::nullopt},
        {ModuleKind::Delay, "duck_release", true, "Time for the repeats to recover as the vocal fades."},
        {ModuleKind::Delay, "duck_release", false, std::nullopt},
        {ModuleKind::AcousticRoom, "duck_release", true, "Time for the reverb to recover as the input fades."},
        {ModuleKind::AcousticRoom, "duck_release", false, "Raise ducking depth to hear the wet return recover."},
        {ModuleKind::AcousticRoom, "knee_scale", false, "100% uses the standard knee. 0% makes it hard."},
        {ModuleKind::Comp, "knee_scale", false, std::nullopt},
        {ModuleKind::ResonanceSuppressor, "floor", true, "Minimum peak level in dBFS."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.enabled ? " enabled" : " disabled"));
        EXPECT_EQ(control_hover_text(c.kind, c.id, c.enabled), c.hover);
    }
}

// Whether the running pass shows the tooltip window.
bool tooltip_shown() {
    // ImGui names its first tooltip window this way and keeps the window object after the tooltip
    // has gone, so finding it proves nothing. Active tells that it was begun in this frame, and
    // Hidden excludes the frames in which ImGui still measures a new window without showing it.
    // These fields come from imgui_internal.h.
    const ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
    return w != nullptr && w->Active && !w->Hidden;
}

// One row of `kind`'s control `id` at `value`, drawn every frame.
struct RowFrames : ViewFrames {
    // The draw callback captures `this`, so the object has to stay where it was constructed. It
    // picks the row function by the spec's value kind, and passes the same `row` in every frame.
    // Edits land in `actions` and are never written back to `row.value`, so a test sees each edit
    // computed from the value it passed in.
    RowFrames(ModuleKind kind, std::string_view id, float value, bool enabled = true) {
        row = {kind, index_of(kind, id), &spec_of(kind, id), value, enabled};
        draw = [this] {
            if (row.spec->value_kind == rack::ValueKind::Choice) {
                module_choice_row(kit(), row, actions);
            } else {
                module_control_row(kit(), row, actions);
            }
            // Read after the row has been drawn: ImGui clears a window's Active flag when a frame
            // starts, and beginning the tooltip sets it again.
            tooltip = tooltip_shown();
        };
    }
    ControlRow row;
    bool tooltip = false;  // shown in the last pass
};

TEST(ModuleControlRow, TheKnobShowsTheReplacedLabelAndTheHelpTextOnHover) {
    RowFrames comp(ModuleKind::Comp, "range", 24.0f);
    comp.frame();
    const kavri::AccessNode* limit = comp.node(AccessRole::Slider, "GR Limit");
    ASSERT_NE(limit, nullptr);
    // The hover is repeated because a new tooltip window is not visible in its first frame. The
    // equaliser below gets the same three frames and does show one, which gives the missing
    // tooltip here its meaning.
    for (int i = 0; i < 3; ++i) comp.frame({move_to(centre(limit->rect))});
    EXPECT_FALSE(comp.tooltip) << "the compressor's range has no help line";

    RowFrames eq(ModuleKind::DynamicEq, "range", -6.0f);
    eq.frame();
    const kavri::AccessNode* knob = eq.node(AccessRole::Slider, "Range");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->value, "-6.0 dB");
    EXPECT_FALSE(eq.tooltip);
    const kavri::Point at = centre(knob->rect);
    for (int i = 0; i < 3; ++i) eq.frame({move_to(at)});
    EXPECT_TRUE(eq.tooltip) << "the help line is the hover text";
}

// With 2500 to 12000 Hz the logarithmic middle is sqrt(2500 * 12000), about 5477 Hz, while the
// linear middle is 7250 Hz. The two lie about 1770 Hz apart, so the final check against 1000 Hz
// separates the two mappings clearly.
TEST(ModuleControlRow, ALogarithmicKnobAtHalfItsTravelQueuesTheLogarithmicMiddle) {
    const rack::ParamSpec& freq = spec_of(ModuleKind::Deesser, "freq");
    // Starting at the minimum puts the knob at travel 0, so a drag of 75 of the 150 points ends at
    // exactly half.
    RowFrames f(ModuleKind::Deesser, "freq", freq.min);
    f.frame();
    const kavri::AccessNode* knob = f.node(AccessRole::Slider, "Frequency");
    ASSERT_NE(knob, nullptr);
    const kavri::Point at = centre(knob->rect);
    f.frame({move_to(at)});
    f.frame({press_at(at)});
    // Drops what the press queued, so that the count below covers the drag's change alone.
    f.actions.clear();
    f.frame({move_to({at.x, at.y - 75.0f})});  // 150 points sweep the whole travel
    const float middle = rack::param_spec_denormalize(freq, 0.5f);
    EXPECT_NEAR(middle, std::sqrt(freq.min * freq.max), 1.0f);
    ASSERT_EQ(f.actions.size(), 1u);
    // The action carries the plain value in hertz, not the knob's position between 0 and 1.
    const auto* set = std::get_if<action::SetModuleControl>(&f.actions[0]);
    ASSERT_NE(set, nullptr);
    EXPECT_NEAR(set->value, middle, 0.5f);
    EXPECT_GT(std::abs(set->value - (freq.min + freq.max) / 2.0f), 1000.0f);
}

TEST(ModuleControlRow, AKeyOnTheFocusedKnobIsALoneChange) {
    RowFrames f(ModuleKind::Comp, "threshold", -19.0f);
    f.frame();
    const kavri::AccessNode* knob = f.node(AccessRole::Slider, "Threshold");
    ASSERT_NE(knob, nullptr);
    // The click gives the knob the keyboard focus. Whatever it queues is cleared before the key is
    // pressed.
    f.click(centre(knob->rect));
    f.actions.clear();
    f.frame({key_press(kavri::Key::Up)});
    // One action in total means that a key step comes without a BeginParamEdit and EndParamEdit
    // around it, unlike a drag.
    ASSERT_EQ(f.actions.size(), 1u);
    const auto* set = std::get_if<action::SetModuleControl>(&f.actions[0]);
    ASSERT_NE(set, nullptr);
    EXPECT_GT(set->value, -19.0f);
    // The compressor's threshold is the first control of its spec, hence index 0.
    EXPECT_EQ(set->control, 0u);
}

TEST(ModuleControlRow, AStartChangeAndStopInOneFrameQueueInThatOrder) {
    const ControlRow row{ModuleKind::Deesser, 1, &spec_of(ModuleKind::Deesser, "freq"), 6200.0f, true};
    EditorActionList actions;
    // The edit has started, changed and stopped at once, with 1.0 as the normalised value. It is
    // turned into the plain 12000 Hz, the top of the frequency range, before it is queued.
    queue_control_edit(row, {true, true, true, 1.0f}, actions);
    // The address names the kind by its number and then the control: 2 is the deesser and 1 its
    // frequency. Both edit marks have to carry the same address, with the change between them, or
    // the change would fall outside the gesture.
    const rack::ParamAddress address{rack::ParamOperation::ModuleControl, 2, 1};
    const EditorActionList expected = {action::BeginParamEdit{address},
                                       action::SetModuleControl{1, 12000.0f, ModuleKind::Deesser},
                                       action::EndParamEdit{address}};
    EXPECT_EQ(actions, expected);
}

TEST(ModuleControlRow, AnIrrelevantRowIsDisabledAndQueuesNothing) {
    RowFrames knob(ModuleKind::Gate, "threshold", -40.0f, false);
    knob.frame();
    const kavri::AccessNode* node = knob.node(AccessRole::Slider, "Threshold");
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->enabled);
    // A plain click, then a press, a drag of 40 points and a release outside the knob are all
    // tried, since each could queue an edit in its own way.
    knob.click(centre(node->rect));
    knob.frame({move_to(centre(node->rect)), press_at(centre(node->rect))});
    knob.frame({move_to({centre(node->rect).x, node->rect.top - 40.0f})});
    knob.frame({release_at({centre(node->rect).x, node->rect.top - 40.0f})});
    EXPECT_TRUE(knob.actions.empty());

    RowFrames choice(ModuleKind::Gate, "mode", 0.0f, false);
    choice.frame();
    // The click has to find its node even though the row is disabled. Without this assertion an
    // absent button would also leave the action list empty and the test would pass for the wrong
    // reason.
    ASSERT_TRUE(choice.click_node(AccessRole::RadioButton, "Tight"));
    EXPECT_TRUE(choice.actions.empty());
}

TEST(ModuleChoiceRow, TheValueRoundsIntoTheOptionsAndTheCountPicksTheForm) {
    // The compressor's circuit has 4 options: 7.6 shows the last.
    RowFrames four(ModuleKind::Comp, "style", 7.6f);
    four.frame();
    const std::vector<kavri::AccessNode> segments = four.nodes(AccessRole::RadioButton);
    ASSERT_EQ(segments.size(), 4u);
    // 7.6 would round to 8, far past the last index of 3, so the selection is held at index 3.
    EXPECT_TRUE(segments[3].selected);
    EXPECT_EQ(segments[3].label, "Modern");

    // The harmonizer's second voice has 9 options: chips, one node each.
    const rack::ParamSpec& voices = spec_of(ModuleKind::Harmonizer, "voice2");
    // Guards the premise of this part: with five options or fewer the row would draw segments, and
    // the checks for chips would mean nothing.
    ASSERT_GE(voices.options.size(), 6u);
    RowFrames chips(ModuleKind::Harmonizer, "voice2", 0.0f);
    chips.frame();
    EXPECT_TRUE(chips.nodes(AccessRole::RadioButton).empty());
    const std::vector<kavri::AccessNode> nodes = chips.nodes(AccessRole::Button);
    ASSERT_EQ(nodes.size(), voices.options.size());
    ASSERT_TRUE(chips.click_node(AccessRole::Button, voices.options[2]));
    const EditorActionList expected = {
        action::SetModuleControl{index_of(ModuleKind::Harmonizer, "voice2"), 2.0f, ModuleKind::Harmonizer}};
    // The whole list is compared, so a choice queues its option index as a float and no begin or
    // end around it.
    EXPECT_EQ(chips.actions, expected);

    // The gate's mode has 3: a segmented control, whose click queues the option.
    RowFrames three(ModuleKind::Gate, "mode", 0.0f);
    three.frame();
    ASSERT_TRUE(three.click_node(AccessRole::RadioButton, "Tight"));
    // Index 4 is the place of "mode" among the gate's controls, and 2.0 is the index of "Tight".
    const EditorActionList tight = {action::SetModuleControl{4, 2.0f, ModuleKind::Gate}};
    EXPECT_EQ(three.actions, tight);
}

TEST(ModuleChoiceRow, FiveOptionsAreSegmentsAndSixAreChips) {
    static constexpr std::array<std::string_view, 6> kOptions = {"Lo", "Mid", "Hi", "Air", "Top", "Wide"};
    for (const std::size_t count : {5u, 6u}) {
        SCOPED_TRACE(count);
        // A hand-made spec fixes the option count without depending on the catalogue. The draw
        // callback refers to it by reference, so it is declared before the frames and outlives
        // them. The options are a view into the static array above.
        rack::ParamSpec spec;
        spec.id = "test";
        spec.label = "Band";
        spec.value_kind = rack::ValueKind::Choice;
        spec.options = std::span(kOptions).first(count);
        ViewFrames f;
        // The kind and the index 3 need not match the spec: the row only passes them on, and the
        // expected action below returns them unchanged.
        f.draw = [&] { module_choice_row(f.kit(), {ModuleKind::Pitch, 3, &spec, 1.0f, true}, f.actions); };
        f.frame();
        EXPECT_EQ(f.nodes(AccessRole::RadioButton).size(), count == 5 ? 5u : 0u);
        EXPECT_EQ(f.nodes(AccessRole::Button).size(), count == 6 ? 6u : 0u);
        // "Top" has index 4, the last one that both lists contain, and differs from the shown
        // value of 1.0, so the click is a real change in both forms.
        ASSERT_TRUE(f.click_node(count == 5 ? AccessRole::RadioButton : AccessRole::Button, "Top"));
        const EditorActionList expected = {action::SetModuleControl{3, 4.0f, ModuleKind::Pitch}};
        EXPECT_EQ(f.actions, expected);
    }
}

// The row in a window of its own above everything else the frame draws (the
// editor's shell comes first), over the live rack; the editor state executes
// what the row queued at the next frame's update.
void row_frame(EditorBench& bench, ModuleKind kind, std::size_t control, const std::vector<kavri::InputEvent>& events) {
    bench.state.before_frame(bench.headless.kit());
    bench.headless.frame(events, [&] {
        // The update executes what the previous frame queued, and the live rack is read after it,
        // so the row already shows the result of the last edit. In the reverse order the row would
        // be drawn with the value from before that edit.
        bench.state.update(bench.headless.kit());
        const rack::RackState rack = bench.live();
        const rack::ModuleSpec& spec = rack::module_spec_of(kind);
        // A fixed place and size, with NoMove, keep the knob under the pointer positions that the
        // test computed from an earlier frame.
        ImGui::SetNextWindowPos({100.0f, 100.0f});
        ImGui::SetNextWindowSize({300.0f, 200.0f});
        ImGui::Begin("row under test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        module_control_row(
            bench.headless.kit(),
            {kind, control, &spec.controls[control], rack::rack_module_values(rack, kind)[control], true},
            bench.state.actions);
        ImGui::End();
    });
}

TEST(ModuleControlRow, ARealDragReachesTheHostAsOneGesture) {
    EditorBench bench(true);
    const ModuleKind kind = ModuleKind::Comp;
    const std::size_t control = index_of(kind, "threshold");
    row_frame(bench, kind, control, {});
    const kavri::AccessNode* node = nullptr;
    // The loop keeps the last slider it meets. The shell's nodes come before those of the row, so
    // that one is the knob under test.
    for (const kavri::AccessNode& n : bench.headless.kit().access_nodes()) {
        if (n.role == AccessRole::Slider) node = &n;
    }
    ASSERT_NE(node, nullptr);
    const kavri::Point at = centre(node->rect);
    // Empties the record of what the host has received, so the five notifications counted below
    // belong to the drag.
    bench.take_received();
    row_frame(bench, kind, control, {move_to(at), press_at(at)});
    for (int step = 1; step <= 3; ++step) row_frame(bench, kind, control, {move_to({at.x, at.y - 10.0f * step})});
    row_frame(bench, kind, control, {release_at({at.x, at.y - 30.0f})});
    // An empty frame to finish: actions run in the update of the following frame, so the end
    // queued by the release would otherwise never reach the host.
    row_frame(bench, kind, control, {});

    const auto id =
        rack::param_index_of({rack::ParamOperation::ModuleControl, static_cast<std::uint8_t>(kind), control});
    ASSERT_TRUE(id.has_value());
    const std::vector<HostNotification> got = bench.received();
    // One begin, three changes for the moves of 10, 20 and 30 points, and one end. The release
    // happens where the last move ended and adds no change.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got.front().kind, NotificationKind::BeginEdit);
    EXPECT_EQ(got.back().kind, NotificationKind::EndEdit);
    const rack::ParamSpec& spec = rack::module_spec_of(kind).controls[control];
    // The index doubles as the step number, since entry 0 is the begin. The third change, for
    // example, stands for 30 of 150 points, so it is expected 3/15 of the range above the default.
    // The host gets normalised values, hence the conversion before comparing.
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].parameter_id, *id);
        if (i == 0 || i + 1 == got.size()) continue;
        EXPECT_EQ(got[i].kind, NotificationKind::PerformEdit);
        // Each step of 10 points moves a fifteenth of the range up from the default.
        const float plain = spec.default_value + (spec.max - spec.min) * static_cast<float>(i) / 15.0f;
        const double expected = rack::param_plain_to_normalized(
            {rack::ParamOperation::ModuleControl, static_cast<std::uint8_t>(kind), control}, plain);
        EXPECT_NEAR(got[i].value, expected, 1e-4);
    }
}

}  // namespace
}  // namespace sorvint::testing
