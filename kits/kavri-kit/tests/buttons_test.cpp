/*
 * Checks buttons in two stages: colours, widths and shortcut text as plain function results, then
 * real buttons drawn and operated in a headless context. The fixture draws one button per frame at
 * a fixed position, feeds it input events and returns its response. Tests first draw a frame to
 * learn the button's rectangle or id, then aim the pointer or request focus for the frames that
 * follow. Reading the Enter key after the button has drawn shows whether the button consumed it.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "kavri/buttons.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"

namespace {

using kavri::ButtonKind;
using kavri::ButtonSize;
using kavri::Color;
using kavri::KitResponse;
using kavri::ThemePalette;

// Expected colours are derived from the palette, not written as bytes, so a palette change does
// not break the test while a change of mixing share does. The active state replaces all three
// colours of secondary and ghost buttons and leaves primary as it was.
TEST(ButtonColors, RestAndHoverFillsOfEveryKind) {
    for (const bool dark : {true, false}) {
        const ThemePalette p = dark ? kavri::dark_palette_base() : kavri::light_palette_base();
        using kavri::mix_color;
        using kavri::shade_color;
        struct Case {
            const char* name;
            ButtonKind kind;
            bool active;
            kavri::ButtonColors expected;
        };
        // The dark theme uses a fixed red for the destructive fill, while the light theme takes
        // its danger colour directly.
        const Color destructive = dark ? Color{196, 38, 34, 255} : p.danger;
        const Case cases[] = {
            {"primary", ButtonKind::Primary, false, {p.accent, shade_color(p.accent, true, dark ? 0.10f : 0.08f), p.on_accent}},
            {"secondary", ButtonKind::Secondary, false,
             {dark ? mix_color(p.raised, p.control, 0.72f) : mix_color(p.surface, p.control, 0.35f),
              dark ? mix_color(p.control, p.text, 0.06f) : p.control, p.text}},
            {"ghost", ButtonKind::Ghost, false, {kavri::kTransparent, p.control, p.text}},
            {"danger", ButtonKind::Danger, false,
             {mix_color(p.raised, p.danger, dark ? 0.14f : 0.08f), mix_color(p.raised, p.danger, dark ? 0.22f : 0.14f),
              p.danger}},
            {"destructive", ButtonKind::Destructive, false,
             {destructive, shade_color(destructive, true, 0.08f), Color::rgb(0xFFFFFF)}},
            {"active secondary", ButtonKind::Secondary, true, {p.accent_tint, p.accent_tint, p.accent_text}},
            {"active ghost", ButtonKind::Ghost, true, {p.accent_tint, p.accent_tint, p.accent_text}},
            {"active primary ignores it", ButtonKind::Primary, true,
             {p.accent, shade_color(p.accent, true, dark ? 0.10f : 0.08f), p.on_accent}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (dark ? " dark" : " light"));
            EXPECT_EQ(kavri::button_colors(p, c.kind, c.active), c.expected);
        }
        // Hover darkens the primary fill and the ghost gains one.
        EXPECT_LT(kavri::button_colors(p, ButtonKind::Primary, false).hover.b, p.accent.b);
    }
}

// The width is the sum of the insets, the content and the gaps between, and then at least the
// minimum width and the height. An inset beside an icon is 2 points narrower than the normal one.
// Icon and label: 10 + 16 + 6.5 + 40 + 12 = 84.5, and a trailing icon gives the same sum mirrored.
// A dot adds 13 points and a shortcut its text plus 12, so the dot case comes to 93.
TEST(MeasureTextButton, WidthsFromInsetsAndContent) {
    using M = kavri::ButtonMeasure;
    struct Case {
        const char* name;
        // A plain function pointer is enough because the setters capture nothing. Each one sets
        // only the fields its case needs, and the others keep the defaults of a fresh measure.
        void (*set)(M&);
        float width;
    };
    const Case cases[] = {
        {"icon only, Auto without large controls",
         [](M& m) { m.has_leading_icon = true, m.icon_box = 14.5f, m.pad = 9.0f, m.height = 24.0f; }, 32.5f},
        {"label only", [](M& m) { m.has_label = true, m.label_width = 40.0f, m.pad = 12.0f, m.height = 28.0f; }, 64.0f},
        {"icon and label: narrower left inset",
         [](M& m) {
             m.has_label = m.has_leading_icon = true;
             m.label_width = 40.0f, m.icon_box = 16.0f, m.pad = 12.0f, m.height = 28.0f;
         },
         10.0f + 16.0f + 6.5f + 40.0f + 12.0f},
        {"label and trailing icon",
         [](M& m) {
             m.has_label = m.has_trailing_icon = true;
             m.label_width = 40.0f, m.icon_box = 16.0f, m.pad = 12.0f, m.height = 28.0f;
         },
         12.0f + 40.0f + 22.5f + 10.0f},
        {"dot and shortcut",
         [](M& m) {
             m.has_label = m.has_dot = m.has_shortcut = true;
             m.label_width = 30.0f, m.shortcut_width = 20.0f, m.pad = 9.0f, m.height = 24.0f;
         },
         9.0f + 13.0f + 30.0f + 32.0f + 9.0f},
        {"min width wins",
         [](M& m) { m.has_label = true, m.label_width = 10.0f, m.pad = 9.0f, m.min_width = 120.0f, m.height = 24.0f; },
         120.0f},
        {"never narrower than high", [](M& m) { m.pad = 2.0f, m.height = 34.0f; }, 34.0f},
        {"NaN label width is skipped",
         [](M& m) { m.has_label = true, m.label_width = std::nanf(""), m.pad = 9.0f, m.height = 24.0f; }, 24.0f},
        {"fill width",
         [](M& m) {
             m.has_label = m.fill_width = true;
             m.label_width = 10.0f, m.pad = 9.0f, m.height = 24.0f, m.available_width = 300.0f;
         },
         300.0f},
        {"fill width, NaN available: the height",
         [](M& m) { m.fill_width = true, m.pad = 9.0f, m.height = 24.0f, m.available_width = std::nanf(""); }, 24.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        M in;
        c.set(in);
        EXPECT_FLOAT_EQ(kavri::measure_text_button(in).width, c.width);
    }
    // A negative width becomes 0, meaning no minimum, whereas NaN is ignored and leaves the
    // earlier 80 in place.
    EXPECT_EQ(kavri::set_button_width(kavri::primary_button("OK"), -5.0f).min_width, 0.0f);
    EXPECT_EQ(kavri::set_button_width(kavri::set_button_width({}, 80.0f), std::nanf("")).min_width, 80.0f);
}

TEST(FormatShortcutText, ModifiersThenTheKitsKeyText) {
    struct Case {
        kavri::Shortcut shortcut;
        const char* expected;
    };
    using kavri::Key;
    using kavri::Modifiers;
    // Modifiers come in a fixed order with Ctrl before Shift, joined by plus signs. Command is
    // written as Ctrl, a digit key shows just its digit, and a key without modifiers has no
    // leading plus.
    const Case cases[] = {
        {{Modifiers::Ctrl, Key::Up}, "Ctrl+\xE2\x86\x91"},
        {{Modifiers::Ctrl | Modifiers::Shift, Key::S}, "Ctrl+Shift+S"},
        {{Modifiers::Alt, Key::F4}, "Alt+F4"},
        {{Modifiers::Command, Key::Minus}, "Ctrl+\xE2\x88\x92"},
        {{Modifiers::None, Key::Space}, "Space"},
        {{Modifiers::Shift, Key::Num7}, "Shift+7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kavri::format_shortcut_text(c.shortcut), c.expected);
    }
}

// Frames of one button in a headless context with the dark palette installed.
class ButtonFrames : public ::testing::Test {
protected:
    // The theme is installed again on each frame, so a test can change the palette between calls.
    // The fixed cursor keeps the button at the same place, which lets a rectangle from one frame
    // serve as the click target in the next.
    KitResponse frame(const std::vector<kavri::InputEvent>& events, const std::function<KitResponse()>& show) {
        KitResponse r;
        headless.frame(events, [&] {
            kavri::install_kit_theme(palette, headless.kit());
            ImGui::SetCursorScreenPos({100, 100});
            r = show();
            // Must come after show: only then does it tell whether the button took the key or left
            // it for others.
            enter_left = headless.kit().events().key_pressed(kavri::Key::Enter);
        });
        return r;
    }

    // Clicks at the button's centre over three frames; counts the clicks reported.
    int clicks(const std::function<KitResponse()>& show) {
        // Draws once without input, just to find the centre to aim at.
        const KitResponse first = frame({}, show);
        const float x = (first.rect.left + first.rect.right) / 2;
        const float y = (first.rect.top + first.rect.bottom) / 2;
        int n = 0;
        n += frame({kavri::PointerMoved{x, y}}, show).clicked;
        n += frame({kavri::ButtonEvent{kavri::PointerButton::Primary, true, x, y}}, show).clicked;
        n += frame({kavri::ButtonEvent{kavri::PointerButton::Primary, false, x, y}}, show).clicked;
        // A further frame without input catches a click that is reported late or a second time.
        n += frame({}, show).clicked;
        return n;
    }

    kavri::testing::HeadlessContext headless;
    ThemePalette palette = kavri::dark_palette_base();
    bool enter_left = false;
};

TEST_F(ButtonFrames, SizesOfTheThreeClassesAndAuto) {
    struct Case {
        const char* name;
        ButtonSize size;
        bool large_controls;
        float height;
    };
    // Only Auto follows the large-controls setting: 24 without it and 28 with it. Small keeps 24
    // although the setting is on, and Medium keeps 28 although it is off.
    const Case cases[] = {
        {"auto", ButtonSize::Auto, false, 24}, {"auto, large controls", ButtonSize::Auto, true, 28},
        {"small", ButtonSize::Small, true, 24}, {"medium", ButtonSize::Medium, false, 28},
        {"large", ButtonSize::Large, false, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        palette.large_controls = c.large_controls;
        // With an empty label the button holds just its icon, so the width is the icon box plus
        // two insets, but never less than the height.
        kavri::ButtonSpec spec = kavri::secondary_button("");
        spec.leading_icon = 65;
        spec.size = c.size;
        const KitResponse r = frame({}, [&] { return kavri::show_text_button(spec); });
        const kavri::ButtonMetrics m = kavri::text_button_metrics(c.size, c.large_controls);
        EXPECT_FLOAT_EQ(r.rect.height(), c.height);
        EXPECT_FLOAT_EQ(r.rect.width(), std::max(m.icon_box + 2 * m.pad, c.height));
    }
    // The loop leaves the setting at its last case's value; it is reset here so that the icon
    // button's expected 24-point square does not depend on the table's order.
    palette.large_controls = false;
    kavri::IconButtonSpec save;
    save.label = "Save";
    save.icon = 65;
    const KitResponse icon = frame({}, [&] { return kavri::draw_icon_button(save); });
    EXPECT_EQ(icon.rect, (kavri::Rect{100, 100, 124, 124}));
}

// Beside a trailing icon the label has all the room the button was measured
// for: no glyph ends past the clip its text is drawn in.
TEST_F(ButtonFrames, ALabelBesideATrailingIconIsNotCut) {
    for (const char* label : {"Studio Lead", "Preset", "Hyperpop Snap", "W"}) {
        SCOPED_TRACE(label);
        kavri::ButtonSpec spec = kavri::ghost_button(label);
        spec.size = ButtonSize::Small;
        spec.trailing_icon = 5;
        frame({}, [&] { return kavri::show_text_button(spec); });
        // ImGui's draw data stays valid after the frame is rendered until the next one begins, so
        // it is read before another frame runs.
        const ImDrawData* data = ImGui::GetDrawData();
        ASSERT_NE(data, nullptr);
        float overshoot = 0.0f;
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImDrawList& list = *data->CmdLists[l];
            for (const ImDrawCmd& cmd : list.CmdBuffer) {
                for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                    // Indices are relative to the command's own vertex offset, so both offsets are
                    // needed to reach the right vertex. ClipRect.z is the right edge of the clip.
                    const ImDrawVert& v = list.VtxBuffer[list.IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset];
                    overshoot = std::max(overshoot, v.pos.x - cmd.ClipRect.z);
                }
            }
        }
        // Overshoot starts at 0, so only geometry past the right edge counts. One point is
        // allowed.
        EXPECT_LE(overshoot, 1.0f);
    }
}

TEST_F(ButtonFrames, ClickAndEnterEachPressOnce) {
    const auto show = [] { return kavri::show_text_button(kavri::primary_button("Export")); };
    EXPECT_EQ(clicks(show), 1);

    const KitResponse first = frame({}, show);
    // Focus is requested between frames by the id of the button just drawn, and the next frame's
    // button both holds it and receives the key.
    headless.kit().focus().request(first.id);
    const KitResponse entered = frame({kavri::KeyEvent{kavri::Key::Enter, true}}, show);
    EXPECT_TRUE(entered.clicked);
    EXPECT_TRUE(entered.focused);
    EXPECT_FALSE(enter_left);  // consumed: a dialog's default action does not see it
    // The press belongs to one frame: keeping focus afterwards must not repeat the click.
    EXPECT_FALSE(frame({}, show).clicked);
}

TEST_F(ButtonFrames, DisabledIgnoresClickAndEnterAndIsFaded) {
    const auto disabled = [] { return kavri::add_text_button_enabled(false, kavri::primary_button("Export")); };
    EXPECT_EQ(clicks(disabled), 0);
    const KitResponse first = frame({}, disabled);
    EXPECT_FALSE(first.enabled);
    // Requests focus for the disabled button too, so that Enter is ignored because of its state
    // and not for lack of a request.
    headless.kit().focus().request(first.id);
    EXPECT_FALSE(frame({kavri::KeyEvent{kavri::Key::Enter, true}}, disabled).clicked);
    // The key is left unconsumed, the opposite of the enabled case, so a dialog's default action
    // can still use it.
    EXPECT_TRUE(enter_left);

    // The fill is drawn at the style's disabled opacity.
    auto max_alpha = [&](const std::function<KitResponse()>& show) {
        const KitResponse r = frame({}, show);
        std::uint8_t a = 0;
        for (const auto& v : headless.drawn().vertices_in(r.rect)) {
            a = std::max(a, v.color.a);
        }
        return a;
    };
    const std::uint8_t enabled_alpha = max_alpha([] { return kavri::show_text_button(kavri::primary_button("Export")); });
    const std::uint8_t disabled_alpha = max_alpha(disabled);
    EXPECT_EQ(enabled_alpha, 255);
    // Only a range is checked: clearly fainter than the enabled 255, yet still drawn.
    EXPECT_LT(disabled_alpha, 200);
    EXPECT_GT(disabled_alpha, 0);
}

TEST_F(ButtonFrames, AccessibilityNodeNamesTheButton) {
    // The part from ## on serves ImGui's id and is not shown, so it must not be read out either.
    // The active flag reaches the node as selected.
    kavri::ButtonSpec spec = kavri::ghost_button("Loop##transport");
    spec.active = true;
    frame({}, [&] { return kavri::show_text_button(spec); });
    const auto& nodes = headless.kit().access_nodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].role, kavri::AccessRole::Button);
    EXPECT_EQ(nodes[0].label, "Loop");
    EXPECT_TRUE(nodes[0].selected);
    EXPECT_TRUE(nodes[0].enabled);
}

TEST_F(ButtonFrames, ChipRemovalIsNotAChipClick) {
    kavri::ChipSpec spec;
    spec.label = "Verse";
    spec.remove_tooltip = "Remove";
    spec.removable = true;
    kavri::ChipResponse last;
    // Keeps the whole chip response in last, since the fixture returns only the inner button
    // response and the removal flag would be lost.
    const auto show = [&] {
        last = kavri::show_remove_button(spec);
        return last.response;
    };
    const KitResponse first = frame({}, show);
    // Aims 12 points in from the right edge, where the remove control sits.
    const float x = first.rect.right - 12;
    const float y = (first.rect.top + first.rect.bottom) / 2;
    int removed = 0;
    int clicked = 0;
    // One event per frame, so hover, press and release are each seen separately. The sums then
    // show both that the removal fired and that it fired once.
    for (const kavri::InputEvent& e : std::vector<kavri::InputEvent>{
             kavri::PointerMoved{x, y}, kavri::ButtonEvent{kavri::PointerButton::Primary, true, x, y},
             kavri::ButtonEvent{kavri::PointerButton::Primary, false, x, y}}) {
        clicked += frame({e}, show).clicked;
        removed += last.removed;
    }
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(clicked, 0);
    // A click on the label is the chip's own.
    const float lx = first.rect.left + 14;
    int label_clicks = 0;
    for (const kavri::InputEvent& e : std::vector<kavri::InputEvent>{
             kavri::PointerMoved{lx, y}, kavri::ButtonEvent{kavri::PointerButton::Primary, true, lx, y},
             kavri::ButtonEvent{kavri::PointerButton::Primary, false, lx, y}}) {
        label_clicks += frame({e}, show).clicked;
        EXPECT_FALSE(last.removed);
    }
    EXPECT_EQ(label_clicks, 1);
}

}  // namespace
