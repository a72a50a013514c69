/*
 * Drives the audition selector, the macro dials and a group of studio widgets through headless
 * frames and checks what they report. A test builds a spec, runs frames with pointer events, and
 * reads either the returned response or the access nodes that the frame left in the kit. Pointer
 * gestures are spread over several frames, since the widgets carry their interaction from one
 * frame to the next. The macro tests go through a small fixture that deliberately keeps the dial's
 * input value constant.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kavri/color_mix.hpp"
#include "kavri_studio/audition_selector.hpp"
#include "kavri_studio/macro_dials.hpp"
#include "kavri_studio/signal_chain.hpp"
#include "kavri_studio/stomp_switch.hpp"
#include "kavri_studio/tuner_button.hpp"
#include "studio_scene.hpp"

namespace {

using kavri::Color;
using kavri::Rect;
using namespace studio_test;
using namespace kavri_studio;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

constexpr AuditionPhrase kPhrases[] = {{"Soul Lead", "Warm studio neo-soul lead vocal"},
                                       {"Pop Hook", "Bright modern pop chorus phrase"},
                                       {"Podcast", "Close-mic broadcast speech"}};

// The spec keeps a span and not a copy, so the phrases passed in must outlive it. kPhrases has
// static storage and meets that.
AuditionSelectorSpec demo_bar(std::span<const AuditionPhrase> phrases) {
    AuditionSelectorSpec spec;
    spec.phrases = phrases;
    spec.play_label = "Demo";
    spec.stop_label = "Stop";
    spec.id_source = kavri::KitId::of("kavri-audition-bar").with("zq-demo-phrase");
    spec.button_width = 70;
    spec.size = kavri::ButtonSize::Medium;
    return spec;
}

// Returns the first node with the role, or null, so a scene with two widgets of one role would
// show just the first.
const kavri::AccessNode* node_of(kavri::KitContext& kit, kavri::AccessRole role) {
    for (const kavri::AccessNode& n : kit.access_nodes()) {
        if (n.role == role) return &n;
    }
    return nullptr;
}

TEST(AuditionSelector, TheStoredIndexIsClampedToThePhrases) {
    Scene scene;
    AuditionSelectorSpec spec = demo_bar(kPhrases);
    // Past the end of three phrases, so the last one is expected. Correcting the index is not a
    // choice by the user, hence no chosen value.
    spec.selected = 7;
    AuditionResponse r;
    scene.frame([&] { r = show_audition_selector(spec); });
    const kavri::AccessNode* select = node_of(scene.kit(), kavri::AccessRole::ComboBox);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->label, "Podcast");
    EXPECT_FALSE(r.chosen);
}

TEST(AuditionSelector, WithoutPhrasesOnlyTheButton) {
    for (const bool inline_layout : {false, true}) {
        SCOPED_TRACE(inline_layout ? "inline" : "row");
        Scene scene;
        AuditionSelectorSpec spec = demo_bar({});
        spec.inline_layout = inline_layout;
        spec.playing = true;
        AuditionResponse r;
        const auto show = [&] {
            // Fixes the position, so the rectangle read from the first frame is still right for
            // the pointer events in the later ones.
            ImGui::SetCursorScreenPos({100.0f, 100.0f});
            r = show_audition_selector(spec);
        };
        scene.frame(show);
        ASSERT_EQ(scene.kit().access_nodes().size(), 1u);
        // A copy, so that label and rectangle keep this frame's values while further frames run.
        const kavri::AccessNode button = scene.kit().access_nodes()[0];
        EXPECT_EQ(button.label, "Stop");
        const float x = (button.rect.left + button.rect.right) * 0.5f;
        const float y = (button.rect.top + button.rect.bottom) * 0.5f;
        // Move, press and release each get a frame of their own. r is overwritten each time, so
        // the click checked below is the one reported by the release frame.
        scene.frame({move_to(x, y)}, show);
        scene.frame({press_at(x, y)}, show);
        scene.frame({release_at(x, y)}, show);
        EXPECT_TRUE(r.clicked);
        EXPECT_FALSE(r.chosen);
    }
}

// The limits are 120..320 for the bar and 68..220 for the label; NaN leaves the stored width as it
// was.
TEST(AuditionSelector, WidthSettersClamp) {
    const AuditionSelectorSpec base;
    EXPECT_FLOAT_EQ(audition_bar_with_width(base, 100).width, 120);
    EXPECT_FLOAT_EQ(audition_bar_with_width(base, 900).width, 320);
    EXPECT_FLOAT_EQ(audition_bar_with_width(base, kNaN).width, base.width);
    EXPECT_FLOAT_EQ(audition_bar_with_label_width(base, 300).label_width, 220);
    EXPECT_FLOAT_EQ(audition_bar_with_label_width(base, 10).label_width, 68);
    EXPECT_FLOAT_EQ(audition_bar_with_label_width(base, kNaN).label_width, base.label_width);
}

// One strip with a single dial at a fixed place. frame() returns what the strip reported in that
// frame and writes nothing back to the dial, which stands in for an owner that has not yet applied
// the change. knob() reads the state of the latest frame, so a frame must have run before it.
class MacroScene {
public:
    explicit MacroScene(float diameter = 46.0f) {
        spec_.id_source = kavri::KitId::of("test-macros");
        spec_.default_color = Color::rgb(0x22D3EE);
        spec_.knob_diameter = diameter;
        macros_.push_back({std::nullopt, "Drive", "", 0.2f, 0.5f});
    }

    std::optional<MacroDialChange> frame(const std::vector<kavri::InputEvent>& events = {}) {
        std::optional<MacroDialChange> change;
        scene_.frame(events, [&] {
            ImGui::SetCursorScreenPos({100.0f, 100.0f});
            const kavri::ThemePalette p = scene_.palette();
            change = show_macro_strip(6.0f, spec_, macros_, p, p.window, p.surface, 90.0f, 120.0f);
        });
        return change;
    }

    const kavri::AccessNode& knob() {
        const kavri::AccessNode* n = node_of(scene_.kit(), kavri::AccessRole::Slider);
        EXPECT_NE(n, nullptr);
        return *n;
    }

private:
    Scene scene_;
    MacroStripSpec spec_;
    std::vector<MacroDial> macros_;  // the engine's value lags: it stays 0.2
};

// Each move reports a new value although the input remains 0.2, so the dial has to remember its
// own value during the drag. Two equal moves tell the cases apart: starting again from 0.2 would
// report the first value twice.
TEST(MacroDials, ADraggedDialFollowsItsOwnValueUntilTheDragEnds) {
    MacroScene macros;
    macros.frame();
    const Rect cell = macros.knob().rect;
    const float x = (cell.left + cell.right) * 0.5f;
    float y = (cell.top + cell.bottom) * 0.5f;
    macros.frame({move_to(x, y)});
    // The press alone changes nothing.
    EXPECT_FALSE(macros.frame({press_at(x, y)}));

    const std::optional<MacroDialChange> first = macros.frame({move_to(x, y -= 12)});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->index, 0u);
    // The step is measured, not assumed, so the test does not depend on the dial's drag
    // sensitivity; it just has to exceed 0.01.
    const float step = first->value - 0.2f;
    EXPECT_GT(step, 0.01f);
    const std::optional<MacroDialChange> second = macros.frame({move_to(x, y -= 12)});
    ASSERT_TRUE(second);
    // From the dial's own value, not from the engine's 0.2.
    EXPECT_NEAR(second->value, first->value + step, 1e-4);
    EXPECT_EQ(macros.knob().value, std::to_string(static_cast<int>(std::lround(second->value * 100))) + " %");
    EXPECT_FALSE(macros.frame());  // held still: no change to report

    // Far more travel than the range needs, so the value must stop exactly at 1, and the long way
    // back at 0.
    const std::optional<MacroDialChange> top = macros.frame({move_to(x, y -= 400)});
    ASSERT_TRUE(top);
    EXPECT_EQ(top->value, 1.0f);
    const std::optional<MacroDialChange> bottom = macros.frame({move_to(x, y += 900)});
    ASSERT_TRUE(bottom);
    EXPECT_EQ(bottom->value, 0.0f);

    EXPECT_FALSE(macros.frame({release_at(x, y)}));
    // One more frame after the release before the label is read, as the release frame still
    // belongs to the gesture.
    macros.frame();
    EXPECT_EQ(macros.knob().value, "20 %");  // the record is gone: the engine's value shows again
}

TEST(MacroDials, ANonFiniteDiameterGivesTheDefaultKnob) {
    struct Case {
        float diameter;
        float width;   // max(22 + diameter, 64)
        float height;  // diameter + 15 (label) + 21
    };
    // NaN gives the size of a 46-point knob: 22 + 46 = 68 wide and 46 + 36 = 82 high. 60 is taken
    // as it is, and 200 is held at 96, hence 118 by 132.
    for (const Case& c : {Case{kNaN, 68, 82}, Case{60, 82, 96}, Case{200, 118, 132}}) {
        SCOPED_TRACE(c.diameter);
        MacroScene macros(c.diameter);
        macros.frame();
        EXPECT_FLOAT_EQ(macros.knob().rect.width(), c.width);
        EXPECT_FLOAT_EQ(macros.knob().rect.height(), c.height);
    }
}

// Sixty frames without input, each checked by itself, so a repaint request in any one of them
// fails and the message names the frame. The widgets share one scene, so a failure does not tell
// which of them asked.
TEST(StudioWidgets, AnIdleSecondWithoutAnimationRequestsNoRepaint) {
    Scene scene;
    std::vector<SignalChainNode> nodes = {{"Gate", "Noise gate", 0, Color::rgb(0x22D3EE), true, true},
                                          {"Comp", "Compressor", 4, Color::rgb(0xA855F7), false, false}};
    SignalChainSpec chain;
    chain.reorderable = true;
    chain.show_details = true;
    StompSwitchSpec on;
    on.id_source = kavri::KitId::of("on");
    on.on = true;
    on.breathe = true;  // breathing needs a live module
    StompSwitchSpec off;
    off.id_source = kavri::KitId::of("off");
    TunerButtonSpec tuner;
    tuner.title = "Tuner";
    tuner.note = "A4";
    tuner.cents = 3.0f;
    const std::vector<MacroDial> dials = {{std::nullopt, "Drive", "", 0.4f, 0.5f}};
    const MacroStripSpec strip{kavri::KitId::of("strip"), Color::rgb(0x22D3EE), 46.0f};
    const auto draw = [&] {
        show_signal_chain(chain, nodes, kavri::TextCatalog{});
        show_stomp_switch(on);
        show_stomp_switch(off);
        show_tuner_button(tuner);
        show_audition_selector(demo_bar(kPhrases));
        const kavri::ThemePalette p = scene.palette();
        show_macro_strip(6.0f, strip, dials, p, p.window, p.surface, 90.0f, 120.0f);
    };
    for (int i = 0; i < 60; ++i) {
        scene.frame(draw);
        EXPECT_FALSE(scene.kit().repaint_deadline()) << "frame " << i;
    }
}

}  // namespace
