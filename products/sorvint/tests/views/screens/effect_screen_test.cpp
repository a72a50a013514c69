// The live effect screen of a module card on headless frames, every kind's
// figure under random controls and broken meters, and the golden image of
// all 21 kinds and a bypassed compressor.
#include "sorvint/views/screens/effect_screen.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "editor/support/view_frames.hpp"
#include "kavri/font_table.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "raster/testing/golden_image.hpp"

namespace sorvint::testing {
namespace {

using kavri::Color;
using kavri::Rect;
using rack::ModuleKind;

// Strongly red on purpose: red is 255 and blue 64, so a vertex in this colour cannot pass the grey
// check of the bypass test.
constexpr Color kAccent = Color::rgb(0xFF2040);
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Relies on the kinds being numbered from 0 without gaps, as the loops below cast each index up to
// kModuleCount.
ModuleKind kind_at(std::size_t i) { return static_cast<ModuleKind>(i); }

// The inputs of one drawn screen. The kind and the module must be changed together, since the
// module's values belong to the controls of its kind; the tests that switch kind reload the
// defaults for that reason.
struct Screen {
    ModuleKind kind = ModuleKind::Comp;
    rack::ModuleState module = rack::module_default_values(ModuleKind::Comp);
    float height = 84.0f;
    bool animate = true;
    ScreenMeters meters{-12.0f, 6.0f, {}};
};

// One frame at `now` seconds with the screen at (20, 20) in a 300-point column.
kavri::KitResponse show(ViewFrames& f, const Screen& s, double now, const std::vector<kavri::InputEvent>& events = {}) {
    // The draw callback refers to this local and to the caller's screen, so it is only good until
    // show returns. Each call therefore installs a new one before it runs the frame.
    kavri::KitResponse response;
    f.draw = [&] {
        ImGui::SetCursorScreenPos({20.0f, 20.0f});
        ImGui::BeginChild("column", {300.0f, 200.0f}, false, ImGuiWindowFlags_NoBackground);
        response = effect_screen_cycle(f.kit(), s.kind, s.module, kAccent, s.height, s.animate, false, s.meters, 48000);
        ImGui::EndChild();
    };
    // The time is given by the caller instead of a clock, so a test chooses the point of the
    // animation it looks at and gets the same figure on every run.
    f.headless.frame_at(now, events, [&] {
        f.paint_window();
        f.draw();
    });
    return response;
}

// Makes the frames' ImGui context current for reading what its last pass left.
class InContext {
public:
    // ImGui's free functions work on one global current context. The previous one is put back on
    // destruction, so a reader in one test does not leave its context behind for other code;
    // copying is off because a copy would restore it a second time.
    explicit InContext(ViewFrames& f) : previous_(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(f.kit().imgui());
    }
    ~InContext() { ImGui::SetCurrentContext(previous_); }
    InContext(const InContext&) = delete;
    InContext& operator=(const InContext&) = delete;

private:
    ImGuiContext* previous_;
};

// Copies the positions out, since the drawn data is replaced by the next frame and the tests
// compare two frames. Colours are left out, so a change of colour alone does not count as
// movement.
std::vector<kavri::Point> positions(const ViewFrames& f) {
    std::vector<kavri::Point> out;
    for (const auto& v : f.headless.drawn().vertices) out.push_back(v.position);
    return out;
}

TEST(EffectScreen, BypassedAndStereoDetuneScreensStayStill) {
    struct Case {
        const char* name;
        ModuleKind kind;
        bool enabled;
    } const cases[] = {
        {"a bypassed compressor", ModuleKind::Comp, false},
        {"an enabled stereo detune", ModuleKind::StereoDetune, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFrames f(360.0f, 240.0f);
        Screen s;
        s.kind = c.kind;
        s.module = rack::module_default_values(c.kind);
        s.module.enabled = c.enabled ? 1 : 0;
        show(f, s, 1.0);
        const auto first = positions(f);
        // Both inputs that could move the figure change at once: the meters here and the time from
        // 1.0 to 4.3 seconds. Identical vertices then show that the still screen follows neither.
        s.meters = {-3.0f, 14.0f, {}};
        show(f, s, 4.3);
        EXPECT_EQ(positions(f), first);
        // A still screen must not ask for another frame either, or it would keep the window
        // repainting for no visible change.
        EXPECT_FALSE(f.kit().repaint_deadline().has_value());
    }
    // The bypassed screen draws in grey: no vertex carries the accent's or the kind's hue.
    ViewFrames f(360.0f, 240.0f);
    Screen s;
    s.module.enabled = 0;
    const kavri::KitResponse r = show(f, s, 1.0);
    for (const auto& v : f.headless.drawn().vertices_in(r.rect)) {
        // Allows a slight warm tint but no hue: red may exceed blue by less than 24. The accent
        // would fail with 255 against 64 + 24 = 88. Only vertices inside the panel's own rectangle
        // are looked at, so the rest of the window does not matter.
        ASSERT_LT(v.color.r, v.color.b + 24) << v.position.x << "," << v.position.y;
    }
}

TEST(EffectScreen, AnEnabledScreenAnimatesOnItsLoop) {
    ViewFrames f(360.0f, 240.0f);
    Screen s;
    show(f, s, 1.0);
    const auto first = positions(f);
    // The meters stay the same, so only the clock can cause the difference. The 1.5 seconds
    // between the frames must not be a whole number of loops, or the figure would be back where it
    // began.
    show(f, s, 2.5);
    EXPECT_NE(positions(f), first);
    EXPECT_TRUE(f.kit().repaint_deadline().has_value());
}

TEST(EffectScreen, MeterSignalsAndTheLeastHeight) {
    // Level runs linearly from -56 to -8 dBFS and reduction from 0 to 16 dB, both clamped to 0..1.
    // For example -32 dBFS gives (-32 + 56) / 48 = 0.5, and 8 dB gives 8 / 16 = 0.5. NaN counts as
    // 0, and the infinities land on the nearer end.
    struct Case {
        const char* name;
        ScreenMeters meters;
        float level;
        float reduction;
    } const cases[] = {
        {"-56 dBFS and -1 dB", {-56.0f, -1.0f, {}}, 0.0f, 0.0f}, {"-8 dBFS and 16 dB", {-8.0f, 16.0f, {}}, 1.0f, 1.0f},
        {"-32 dBFS and 8 dB", {-32.0f, 8.0f, {}}, 0.5f, 0.5f},   {"NaN", {kNaN, kNaN, {}}, 0.0f, 0.0f},
        {"infinities", {kInf, -kInf, {}}, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenSignals signals = screen_meter_signals(c.meters);
        EXPECT_FLOAT_EQ(signals.level, c.level);
        EXPECT_FLOAT_EQ(signals.reduction, c.reduction);
    }
    ViewFrames f(360.0f, 240.0f);
    Screen s;
    s.height = 40.0f;
    // A requested height below 60 points is raised to 60, while 96 is above the minimum and is
    // kept.
    EXPECT_FLOAT_EQ(show(f, s, 1.0).rect.height(), 60.0f);
    s.height = 96.0f;
    EXPECT_FLOAT_EQ(show(f, s, 1.0).rect.height(), 96.0f);
}

TEST(EffectScreen, KindsSixteenToTwentyShowTheirCaptionOnHover) {
    for (std::size_t i = 0; i < rack::kModuleCount; ++i) {
        const ModuleKind kind = kind_at(i);
        SCOPED_TRACE(rack::module_spec_of(kind).id);
        ViewFrames f(360.0f, 240.0f);
        Screen s;
        s.kind = kind;
        s.module = rack::module_default_values(kind);
        s.module.enabled = 1;
        // Inside the panel, which starts at (20, 20) and is 84 points high in a 300-point column.
        // The pointer is moved once and stays there for the later frames.
        const kavri::Point inside{150.0f, 60.0f};
        show(f, s, 1.0, {move_to(inside)});
        // A new tooltip stays hidden in its first pass.
        show(f, s, 1.1);
        show(f, s, 1.2);
        const InContext in_context(f);
        // The name ImGui itself gives to its first tooltip window. The lookup searches the current
        // context, hence the guard above.
        const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        // ImGui keeps a window's record after it was last submitted, so finding it is not enough:
        // it must have been active in this pass and not be held back as hidden.
        const bool shown = tip != nullptr && tip->Active && !tip->Hidden;
        // The split at index 16 is checked in both directions: kinds below it must have an empty
        // caption, no tooltip and no access node, and the others must have all three.
        EXPECT_EQ(shown, i >= 16);
        EXPECT_EQ(screen_caption_of_kind(kind).empty(), i < 16);
        // The screen's node carries the caption, with the module's enabled flag.
        const auto others = f.nodes(kavri::AccessRole::Other);
        if (i >= 16) {
            ASSERT_EQ(others.size(), 1u);
            EXPECT_EQ(others[0].label, screen_caption_of_kind(kind));
            EXPECT_TRUE(others[0].enabled);
        } else {
            EXPECT_TRUE(others.empty());
        }
    }
}

// Every vertex of the frame but the window background lies inside `panel`,
// or its draw command is clipped to a rectangle inside it.
void expect_within(ViewFrames& f, const Rect& panel) {
    const InContext in_context(f);
    const ImDrawData* data = ImGui::GetDrawData();
    // A fatal assertion in a helper leaves the helper only, so the calling test goes on with its
    // next kind or round after a failure here. The draw data belongs to the last finished frame,
    // which is why this runs after show and not inside it.
    ASSERT_NE(data, nullptr);
    const Rect bounds = panel.expanded(1.05f);  // the frame's anti-aliased fringe, up to a point
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        if (list == ImGui::GetBackgroundDrawList()) continue;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // ClipRect holds left, top, right and bottom in x, y, z and w. A command clipped to
            // within the bounds cannot paint outside them, so its vertices may lie anywhere.
            const bool clipped = cmd.ClipRect.x >= bounds.left && cmd.ClipRect.y >= bounds.top &&
                                 cmd.ClipRect.z <= bounds.right && cmd.ClipRect.w <= bounds.bottom;
            for (unsigned e = 0; e < cmd.ElemCount; ++e) {
                // Goes through the indices instead of the vertex buffer, so only vertices used by
                // this command are checked. Indices are relative to the command's VtxOffset, and
                // leaving that out would read the wrong vertices in a large list.
                const ImDrawVert& v = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + e] + cmd.VtxOffset];
                // Finite positions are required of clipped commands too, because clipping does not
                // make up for a NaN coordinate.
                ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
                if (!clipped) {
                    ASSERT_TRUE(v.pos.x >= bounds.left && v.pos.x <= bounds.right && v.pos.y >= bounds.top &&
                                v.pos.y <= bounds.bottom)
                        << v.pos.x << "," << v.pos.y;
                }
            }
        }
    }
}

TEST(EffectScreen, EveryKindDrawsFiniteShapesInsideItsPanelAndRailTile) {
    // A fixed seed repeats the same controls on every run with the same standard library, and the
    // trace prints it beside a failure.
    const unsigned seed = 145;
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    // One set mostly of NaN, one mostly of positive infinity and one of negative infinity. The
    // band entries mix broken values with usable ones, so a figure that checks only one member of
    // a pair is caught.
    const ScreenMeters broken[] = {
        {kNaN, kNaN, {{{kNaN, kNaN}, {kInf, kInf}, {-kInf, 3.0f}, {900.0f, kNaN}}}},
        {kInf, kInf, {{{kInf, 40.0f}, {2000.0f, kInf}, {0.0f, 0.0f}, {5000.0f, 6.0f}}}},
        {-kInf, -kInf, {}},
    };
    ViewFrames f(360.0f, 240.0f);
    for (std::size_t i = 0; i < rack::kModuleCount; ++i) {
        const ModuleKind kind = kind_at(i);
        const rack::ModuleSpec& spec = rack::module_spec_of(kind);
        SCOPED_TRACE(spec.id);
        for (int round = 0; round < 4; ++round) {
            Screen s;
            s.kind = kind;
            s.module = rack::module_default_values(kind);
            // Only round 2 is bypassed; rounds 0, 1 and 3 are enabled. The meters use the same
            // remainder, so the bypassed round gets the negative infinities and round 3 repeats
            // the first set with new random controls.
            s.module.enabled = round % 3 == 2 ? 0 : 1;
            for (std::size_t c = 0; c < spec.controls.size(); ++c) {
                const rack::ParamSpec& control = spec.controls[c];
                // A choice control stores the index of its option as a float. With four options
                // the range is 0 to 3, and a draw of 2.6 is rounded to 3, so the value always
                // names an existing option.
                const bool choice = control.value_kind == rack::ValueKind::Choice;
                const float low = choice ? 0.0f : control.min;
                const float high = choice ? static_cast<float>(control.options.size() - 1) : control.max;
                const float value = std::uniform_real_distribution<float>(low, high)(random);
                s.module.values[c] = choice ? std::round(value) : value;
            }
            s.meters = broken[static_cast<std::size_t>(round) % 3];
            const kavri::KitResponse r = show(f, s, 0.5 + 1.7 * round);
            expect_within(f, r.rect);

            // The rail tile's still preview, at the lowest rate it accepts.
            const Rect tile{20.0f, 20.0f, 180.0f, 70.0f};
            // The preview is painted straight into the current window without a child around it,
            // so nothing but its own drawing keeps it inside the tile. The flag alternates with
            // the round, so both of its values are drawn for each kind.
            f.headless.frame([&] {
                paint_rail_screen_preview(kavri::Painter::for_current_window(), tile, kind, s.module,
                                          Color::rgb(0x22D3EE), round % 2 == 0, 0);
            });
            expect_within(f, tile);
        }
    }
}

struct Cell {
    ModuleKind kind;
    bool enabled;
};

TEST(EffectScreenGolden, AllKindsAndABypassedCompressor) {
    // Row by row, four to a row.
    const std::vector<Cell> cells{
        {ModuleKind::Gate, true},         {ModuleKind::Pitch, true},
        {ModuleKind::Deesser, true},      {ModuleKind::Deharsh, true},
        {ModuleKind::Comp, true},         {ModuleKind::Preamp, true},
        {ModuleKind::Eq, true},           {ModuleKind::Exciter, true},
        {ModuleKind::Formant, true},      {ModuleKind::Harmonizer, true},
        {ModuleKind::Doubler, true},      {ModuleKind::Chorus, true},
        {ModuleKind::Radio, true},        {ModuleKind::Delay, true},
        {ModuleKind::Reverb, true},       {ModuleKind::Limiter, true},
        {ModuleKind::DynamicEq, true},    {ModuleKind::Expander, true},
        {ModuleKind::AcousticRoom, true}, {ModuleKind::ResonanceSuppressor, true},
        {ModuleKind::StereoDetune, true}, {ModuleKind::Comp, false},
    };

    constexpr float kCellWidth = 220.0f;
    constexpr float kPanelHeight = 84.0f;
    constexpr float kCaption = 16.0f;
    constexpr int kColumns = 4;
    // Rounds up so that a part-filled last row gets its space: 22 cells give (22 + 3) / 4 = 6
    // rows. The image is then 10 + 4 * 230 = 930 points wide and 10 + 6 * 110 = 670 high.
    const int rows = static_cast<int>((cells.size() + kColumns - 1) / kColumns);
    ViewFrames f(10.0f + kColumns * (kCellWidth + 10.0f), 10.0f + rows * (kCaption + kPanelHeight + 10.0f));
    f.draw = [&] {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // The column is the remainder and the row the quotient of the cell index. Cell 5 is in
            // column 1 of row 1, at x = 10 + 230 = 240 and y = 10 + 110 = 120. Reordering the list
            // therefore changes the golden image.
            const float x = 10.0f + static_cast<float>(i % kColumns) * (kCellWidth + 10.0f);
            const float y = 10.0f + static_cast<float>(i / kColumns) * (kCaption + kPanelHeight + 10.0f);
            const rack::ModuleSpec& spec = rack::module_spec_of(cells[i].kind);
            const std::string caption = std::string(spec.name) + (cells[i].enabled ? "" : " (bypassed)");
            kavri::Painter::for_current_window().text({x, y}, kavri::FontFamily::Proportional, 11.0f, f.palette().text,
                                                      caption);
            rack::ModuleState module = rack::module_default_values(cells[i].kind);
            module.enabled = cells[i].enabled ? 1 : 0;
            const rack::BandLevels peaks{{{1800.0f, 6.0f}, {3200.0f, 9.0f}, {5200.0f, 4.0f}, {0.0f, 0.0f}}};
            ImGui::SetCursorScreenPos({x, y + kCaption});
            // Each cell needs its own child ID, or the panels would share one ImGui window. The
            // index is raised by one because ImGui does not accept 0 as a child ID.
            ImGui::BeginChild(static_cast<ImGuiID>(i + 1), {kCellWidth, kPanelHeight}, false,
                              ImGuiWindowFlags_NoBackground);
            // Animation is on, so the picture depends on the time of the rendered frame as well as
            // on the module values and the fixed meters.
            effect_screen_cycle(f.kit(), cells[i].kind, module, kavri::Color::rgb(0x8B5CF6), kPanelHeight, true, false,
                                {-18.0f, 6.0f, peaks}, 48000);
            ImGui::EndChild();
        }
    };
    const std::vector<std::uint32_t> drawn = f.render(20);
    // The pixels are compared at the size of the frames, which works out to whole numbers here, so
    // the casts drop nothing. A change to cell size, gaps or row count needs a new golden image.
    const raster::testing::GoldenResult result = raster::testing::check_golden(
        std::filesystem::path(build_paths::kGoldenDir) / "screens" / "effect-screens.png", drawn,
        static_cast<std::uint32_t>(f.size.x), static_cast<std::uint32_t>(f.size.y));
    EXPECT_TRUE(result.passed) << result.message;
}

}  // namespace
}  // namespace sorvint::testing
