// The control grid on headless frames: cells and selectors, cell widths,
// row packing and the module colour's scope.
#include "sorvint/views/rack/control_grid.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "kavri/color_mix.hpp"
#include "sorvint/components/theme/palette.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;
using rack::ModuleKind;

// The grid of `kind`'s controls [from, to), in a region `width` wide.
struct GridFrames : ViewFrames {
    GridFrames(ModuleKind kind, std::size_t from, std::size_t to, float width = 1100.0f)
        : spec(rack::module_spec_of(kind)), module(rack::module_default_values(kind)) {
        module.enabled = 1;
        draw = [this, from, to, width] {
            const kavri::ThemePalette p = palette();
            ImGui::BeginChild("grid", {width, 700.0f});
            // The cursor is read before the grid draws, so `top` and `left` hold the grid's own
            // corner for the position checks; they stay 0 until a frame has run.
            const ImVec2 at = ImGui::GetCursorScreenPos();
            top = at.y;
            left = at.x;
            control_grid_show(kit(), {spec, module, parse_hex_colour(spec.colour), p, actions}, from, to);
            ImGui::EndChild();
        };
    }
    std::vector<kavri::Rect> rects(AccessRole role) {
        std::vector<kavri::Rect> out;
        for (const kavri::AccessNode& n : nodes(role)) out.push_back(n.rect);
        return out;
    }
    // Screen y grows downwards, so the lowest edge is the largest `bottom`. With no node of the
    // role the result is minus infinity.
    float lowest(AccessRole role) {
        float y = -std::numeric_limits<float>::infinity();
        for (const kavri::Rect& r : rects(role)) y = std::max(y, r.bottom);
        return y;
    }
    // The label must belong to a slider of the last frame, since the node is dereferenced straight
    // away.
    const kavri::Rect& slider(std::string_view label) { return node(AccessRole::Slider, label)->rect; }

    const rack::ModuleSpec& spec;
    rack::ModuleState module;
    float top = 0.0f;
    float left = 0.0f;
};

TEST(ControlGrid, SelectorsAreTheManyOptionChoicesTheEngineAndTheVoiceInput) {
    struct Case {
        ModuleKind kind;
        std::string_view id;
        bool selector;
    };
    const Case cases[] = {
        {ModuleKind::Chorus, "engine", true},   {ModuleKind::StereoDetune, "voice_input", true},
        {ModuleKind::Gate, "mode", true},       {ModuleKind::Pitch, "key", true},
        {ModuleKind::Comp, "listen", false},    {ModuleKind::Comp, "channels", false},
        {ModuleKind::Comp, "threshold", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(control_is_selector(*rack::spec_control_by_id(rack::module_spec_of(c.kind), c.id)), c.selector);
    }
}

TEST(ControlGrid, CellWidthsByKindAndFirstControl) {
    struct Case {
        ModuleKind kind;
        std::string_view first;
        float available;
        float width;
    };
    // The same module gives different widths depending on its first control. The `fit3` cases
    // agree with taking 124 off the available width and dividing the rest by 3, kept within 72 to
    // 92: 370 gives 246 / 3 = 82, 200 gives 25 and is raised to 72, 1000 gives 292 and is cut to
    // 92. Likewise the `fit4` case agrees with four cells and three gaps of 4, (332 - 12) / 4 =
    // 80, and `early_width` at 412 with (412 - 12) / 4 = 100.
    const Case cases[] = {
        {ModuleKind::Gate, "threshold", 1000.0f, 72.0f},
        {ModuleKind::DynamicEq, "threshold", 200.0f, 92.0f},
        {ModuleKind::DynamicEq, "rms_mix", 1000.0f, 92.0f},  // fit3 = 292
        {ModuleKind::DynamicEq, "rms_mix", 370.0f, 82.0f},   // fit3 = floor(246 / 3)
        {ModuleKind::DynamicEq, "rms_mix", 200.0f, 72.0f},   // fit3 = 25
        {ModuleKind::Expander, "peak_decay", 370.0f, 82.0f},
        {ModuleKind::Expander, "hysteresis", 332.0f, 80.0f},  // fit4 = 80
        {ModuleKind::Expander, "mix", 200.0f, 92.0f},
        {ModuleKind::AcousticRoom, "mix", 200.0f, 92.0f},
        {ModuleKind::AcousticRoom, "early_width", 1000.0f, 126.0f},
        {ModuleKind::AcousticRoom, "early_width", 412.0f, 100.0f},
        {ModuleKind::StereoDetune, "delay_a", 1000.0f, 92.0f},
        {ModuleKind::StereoDetune, "delay_a", 100.0f, 72.0f},
        {ModuleKind::StereoDetune, "delay_a", std::nanf(""), 72.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " at " + std::to_string(c.available));
        // The expected widths are whole numbers, so exact comparison works. An available width
        // that is not a number yields 72, as a very small one does.
        EXPECT_EQ(control_cell_width(c.kind, c.first, c.available), c.width);
    }
}

TEST(ControlGrid, TwoOptionChoicesAreWideCellsInTheRowAndSelectorsFollowBelow) {
    // The compressor's side controls: "listen" and "channels" are cells of 112.
    GridFrames comp(ModuleKind::Comp, 7, 18);
    comp.frame();
    comp.frame();
    // The range holds eleven controls: nine knobs and two two-option cells with two radio buttons
    // each, hence 9 sliders and 4 buttons.
    ASSERT_EQ(comp.rects(AccessRole::Slider).size(), 9u);
    const float step = comp.slider("Knee Scale").left - comp.slider("RMS Avg").left;
    EXPECT_FLOAT_EQ(step, 72.0f + 4.0f + 112.0f + 4.0f) << "the listen cell between them is 112 wide";
    EXPECT_FLOAT_EQ(comp.slider("Knee Scale").top, comp.slider("Low Cut").top) << "one row";
    EXPECT_EQ(comp.rects(AccessRole::RadioButton).size(), 4u);

    // The chorus's engine and the detune's voice input: full-width rows below the knobs.
    for (const auto& [kind, option] :
         {std::pair{ModuleKind::Chorus, "Studio"}, std::pair{ModuleKind::StereoDetune, "Center Sum"}}) {
        SCOPED_TRACE(option);
        // The whole range of controls is drawn, so the selector is compared with the last row of
        // knobs and not just the first.
        GridFrames f(kind, 0, rack::module_spec_of(kind).controls.size());
        f.frame();
        f.frame();
        const kavri::AccessNode* segment = f.node(AccessRole::RadioButton, option);
        ASSERT_NE(segment, nullptr);
        EXPECT_GT(segment->rect.top, f.lowest(AccessRole::Slider));
    }

    // The breath gate's three modes: a selector below its four knobs, 3 points on.
    GridFrames gate(ModuleKind::Gate, 0, 5);
    gate.frame();
    gate.frame();
    ASSERT_EQ(gate.rects(AccessRole::Slider).size(), 4u);
    const kavri::AccessNode* tight = gate.node(AccessRole::RadioButton, "Tight");
    ASSERT_NE(tight, nullptr);
    // Four 72-wide cells with their gaps take 300 points of the 1100, so the knobs fill one row
    // and a single cell height is enough for the bound.
    EXPECT_GE(tight->rect.top, gate.top + kControlCellHeight + 3.0f);
}

TEST(ControlGrid, ANarrowGridHoldsOneCellPerRowFourPointsApart) {
    // A width of 40 is less than one 72-wide cell, so a row has to accept its first cell even when
    // it does not fit. The range stops before the `mode` selector, leaving just the four knobs.
    GridFrames f(ModuleKind::Gate, 0, 4, 40.0f);
    f.frame();
    f.frame();
    const std::vector<kavri::Rect> knobs = f.rects(AccessRole::Slider);
    ASSERT_EQ(knobs.size(), 4u);
    for (std::size_t i = 1; i < knobs.size(); ++i) {
        EXPECT_FLOAT_EQ(knobs[i].left, knobs[0].left);
        EXPECT_FLOAT_EQ(knobs[i].top - knobs[i - 1].top, kControlCellHeight + kControlCellGap);
    }
}

TEST(ControlGrid, ARangeOfSelectorsOnlyDrawsNoCellRows) {
    GridFrames f(ModuleKind::Chorus, 5, 7);  // "mode" and "engine"
    f.frame();
    f.frame();
    EXPECT_TRUE(f.rects(AccessRole::Slider).empty());
    const kavri::AccessNode* classic = f.node(AccessRole::RadioButton, "Classic");
    ASSERT_NE(classic, nullptr);
    EXPECT_LT(classic->rect.top, f.top + kControlCellHeight) << "no row of cells above";

    // `from` equal to `to` is a valid empty range and leaves no node at all.
    GridFrames empty(ModuleKind::Chorus, 7, 7);
    empty.frame();
    EXPECT_TRUE(empty.kit().access_nodes().empty());
}

// One vertex of exactly this colour is enough; a mixed shade does not count.
bool drawn_with(const ViewFrames& f, kavri::Color colour) {
    const std::vector<kavri::testing::DrawnVertex> all = f.headless.drawn().vertices;
    return std::any_of(all.begin(), all.end(), [&](const auto& v) { return v.color == colour; });
}

TEST(ControlGrid, AnEnabledModuleDrawsInItsColourFromTheFrameItIsEnabled) {
    // The pitch module's key: twelve chips, the current one stroked in the accent.
    GridFrames f(ModuleKind::Pitch, 4, 5);
    const kavri::Color colour = parse_hex_colour(f.spec.colour);
    // One frame follows each change: the colour has to be there in the first enabled frame,
    // without a transition.
    f.module.enabled = 0;
    f.frame();
    EXPECT_FALSE(drawn_with(f, colour));
    f.module.enabled = 1;
    f.frame();
    EXPECT_TRUE(drawn_with(f, colour));
}

TEST(ControlGrid, TheModulesPaletteKeepsItsTextReadable) {
    const kavri::Color pale = kavri::Color::rgb(0xfde68a);
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ViewFrames f;
        f.theme = dark ? kDarkTheme : kLightTheme;
        const kavri::ThemePalette base = f.palette();
        const kavri::ThemePalette tinted = control_grid_palette(base, pale);
        // A dark theme keeps the pale colour as the accent; a light one adjusts it against the
        // surface. The text accent is adjusted against the window in both.
        EXPECT_EQ(tinted.accent, dark ? pale : palette_ensure_contrast(pale, base.surface));
        EXPECT_EQ(tinted.accent_text, palette_ensure_contrast(pale, base.window));
        // The tint is mixed from the resulting accent, not from the raw module colour, so in the
        // light theme it follows the contrast adjustment too.
        EXPECT_EQ(tinted.accent_tint,
                  kavri::mix_opaque_color(base.surface, tinted.accent, kavri::accent_tint_factor(dark)));
        EXPECT_EQ(tinted.on_accent, base.on_accent);
        EXPECT_EQ(tinted.text, base.text);
    }
}

}  // namespace
}  // namespace sorvint::testing
