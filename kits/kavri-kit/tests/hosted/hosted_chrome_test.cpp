/*
 * Drives the painted title bar and the placeholder body through headless passes and checks what
 * they report and lay out. The fixture paints the bar from its own fields, so a test changes a
 * field, runs a pass and then reads the access nodes for positions or the gathered result for
 * clicks. A node exists only after a pass has painted it, so a pass comes before the first lookup.
 * The placeholder test needs no fixture and builds a new context for each case.
 */
#include "kavri/hosted/hosted_chrome.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"

namespace {

using kavri::ButtonEvent;
using kavri::InputEvent;
using kavri::PointerButton;
using kavri::PointerMoved;

// The click count travels on the press alone; release() sends 1 even when it ends a double click.
ButtonEvent press(float x, float y, std::uint8_t clicks = 1) {
    return {PointerButton::Primary, true, x, y, kavri::Modifiers::None, clicks};
}
ButtonEvent release(float x, float y) { return {PointerButton::Primary, false, x, y, kavri::Modifiers::None, 1}; }

// The title bar across the headless window's top; results are OR-ed over the passes of one gesture.
class HostedTitleBar : public testing::Test {
protected:
    void frame(const std::vector<InputEvent>& events) {
        headless.frame(events, [&] {
            // Read inside the pass and before painting: the cursor position belongs to the current
            // ImGui window, and painting may move it. Tests use left and top to aim at free parts
            // of the bar that have no node.
            const ImVec2 at = ImGui::GetCursorScreenPos();
            left = at.x;
            top = at.y;
            const auto r = kavri::paint_window_chrome_controls(headless.kit(), kavri::dark_palette_base(), 120, title,
                                                               subtitle, bypass, texts);
            result.close_clicked |= r.close_clicked;
            result.bypass_toggle_clicked |= r.bypass_toggle_clicked;
            result.reset_requested |= r.reset_requested;
        });
    }
    void click(float x, float y, std::uint8_t clicks = 1) {
        // Cleared first because frame() only ever sets flags, so a flag from an earlier gesture
        // would still be up. Move, press and release each get their own pass, and the flag may
        // rise in any one of them.
        result = {};
        frame({PointerMoved{x, y}});
        frame({press(x, y, clicks)});
        frame({release(x, y)});
    }
    // Returns the first node with exactly this label, or null if the last pass made none. The
    // pointer refers to the kit's own list, so callers copy the rect out before they run another
    // pass.
    const kavri::AccessNode* node(std::string_view label) {
        for (const auto& n : headless.kit().access_nodes()) {
            if (n.label == label) return &n;
        }
        return nullptr;
    }

    kavri::testing::HeadlessContext headless{700, 300};
    const kavri::HostedChromeTexts& texts = kavri::hosted_chrome_texts(kavri::UiLanguage::English);
    std::string title = "Reverb";
    std::string subtitle = "Hall";
    std::uint8_t bypass = kavri::kBypassActive;
    kavri::HostedTitleBarResult result;
    float left = 0.0f;
    float top = 0.0f;
};

TEST_F(HostedTitleBar, StatusChipByBypassState) {
    struct Case {
        std::uint8_t bypass;
        const char* shown;
    };
    // State 2 stands for a value that is neither active nor bypassed: neither label may appear,
    // and the case ends before the size and click checks, which need a chip.
    for (const Case& c : {Case{0, "ACTIVE"}, Case{1, "BYPASSED"}, Case{2, nullptr}}) {
        SCOPED_TRACE(int{c.bypass});
        bypass = c.bypass;
        frame({});
        EXPECT_EQ(node("ACTIVE") != nullptr, c.bypass == 0);
        EXPECT_EQ(node("BYPASSED") != nullptr, c.bypass == 1);
        if (c.shown == nullptr) continue;
        const kavri::Rect chip = node(c.shown)->rect;
        EXPECT_FLOAT_EQ(chip.height(), 22.0f);
        EXPECT_GE(chip.width(), 62.0f);
        click((chip.left + chip.right) / 2, (chip.top + chip.bottom) / 2);
        EXPECT_TRUE(result.bypass_toggle_clicked);
        EXPECT_FALSE(result.close_clicked);
    }
}

TEST_F(HostedTitleBar, ButtonsAndDoubleClick) {
    frame({});
    const kavri::Rect close = node("Close")->rect;
    const kavri::Rect reset = node("Reset to default size")->rect;
    EXPECT_FLOAT_EQ(close.width(), 24.0f);
    // Reset sits wholly to the left of close, so a click on one centre cannot land on the other;
    // the flags checked below confirm this.
    EXPECT_LT(reset.right, close.left);
    click((close.left + close.right) / 2, (close.top + close.bottom) / 2);
    EXPECT_TRUE(result.close_clicked);
    EXPECT_FALSE(result.reset_requested);
    click((reset.left + reset.right) / 2, (reset.top + reset.bottom) / 2);
    EXPECT_TRUE(result.reset_requested);
    EXPECT_FALSE(result.close_clicked);
    // A single click on the free bar does nothing; a double click asks for the default size.
    click(left + 300, top + 19);
    EXPECT_FALSE(result.reset_requested);
    click(left + 300, top + 19, 2);
    EXPECT_TRUE(result.reset_requested);
    // Below the bar it does not.
    click(left + 300, top + 80, 2);
    EXPECT_FALSE(result.reset_requested);
}

TEST_F(HostedTitleBar, SubtitlePillWidth) {
    struct Case {
        std::string subtitle;
        float width;
    };
    // The two cases sit at the limits: one letter gives 28 and 120 letters give 200. Between them
    // the width is the text plus 14, as 50 + 14 = 64 below shows. The lookup uses the whole
    // subtitle, so the node's label must stay uncut even at the width limit.
    for (const Case& c : {Case{"A", 28.0f}, Case{std::string(120, 'W'), 200.0f}}) {
        SCOPED_TRACE(c.subtitle.size());
        subtitle = c.subtitle;
        frame({});
        const kavri::AccessNode* pill = node(c.subtitle);
        ASSERT_NE(pill, nullptr);
        EXPECT_FLOAT_EQ(pill->rect.width(), c.width);
        EXPECT_FLOAT_EQ(pill->rect.height(), 20.0f);
    }
    EXPECT_FLOAT_EQ(kavri::hosted_subtitle_pill_width(50.0f), 64.0f);
    subtitle.clear();
    frame({});
    // Without a subtitle there must be no pill at all, not one with an empty label.
    EXPECT_EQ(node(""), nullptr);
}

TEST(HostedPlaceholder, SweepLineAndRepaint) {
    struct Case {
        const char* name;
        float width;
        bool reduced_motion;
        bool sweep;
    };
    // The sweep needs a body wider than 60, so 61 has it and 60 does not; reduced motion turns it
    // off at any width.
    const Case cases[] = {
        {"wide", 400.0f, false, true},
        {"61 wide", 61.0f, false, true},
        {"60 wide", 60.0f, false, false},
        {"reduced motion", 400.0f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavri::testing::HeadlessContext headless{500, 300};
        kavri::ThemePalette palette = kavri::dark_palette_base();
        palette.reduced_motion = c.reduced_motion;
        bool drawn = false;
        // 0.3 s: the sweep's phase 0.27 puts it inside the body.
        headless.frame_at(0.3, [&] {
            drawn = kavri::paint_hosted_placeholder(headless.kit(), kavri::Painter::for_current_window(),
                                                    {10, 10, 10 + c.width, 200}, kavri::CornerRadius::same(14),
                                                    palette, 120, "Connecting instrument…");
        });
        EXPECT_EQ(drawn, c.sweep);
        // A repaint is asked for only while the sweep moves; a still placeholder must not keep the
        // window redrawing.
        EXPECT_EQ(headless.kit().repaint_deadline().has_value(), !c.reduced_motion && c.width > 60.0f);
    }
}

}  // namespace
