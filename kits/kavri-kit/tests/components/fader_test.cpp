/*
 * Drives a fader with pointer and key events through a headless context and checks the number it
 * writes, its response, its access node and its drawn vertices. The fixture owns the value and the
 * spec that refers to it, so a test sets the value, runs passes and reads the same variable back.
 * Expected positions follow from the track: 200 points stand for a range of 36, from -24 to 12.
 */
#include "kavri/components/fader.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"

namespace {

using kavri::ButtonEvent;
using kavri::InputEvent;
using kavri::Key;
using kavri::KeyEvent;
using kavri::KitResponse;
using kavri::Modifiers;
using kavri::PointerButton;
using kavri::PointerMoved;

// A master-level fader (-24 .. 12, default 0) at (20, 20) in a region
// 212 points wide: its track runs from x 26 over 200 points.
class FaderFrames : public testing::Test {
protected:
    // Runs one pass and returns the fader's response. The child window limits the available width
    // to region, and anti-aliasing is off so that vertices keep their exact colour and position.
    KitResponse frame(const std::vector<InputEvent>& events = {}) {
        KitResponse r;
        headless.frame(events, [&] {
            kavri::install_kit_theme(kavri::dark_palette_base(), headless.kit());
            ImGui::GetWindowDrawList()->Flags &= ~(ImDrawListFlags_AntiAliasedLines |
                                                   ImDrawListFlags_AntiAliasedLinesUseTex |
                                                   ImDrawListFlags_AntiAliasedFill);
            ImGui::SetCursorScreenPos({20, 20});
            ImGui::BeginChild("room", {region, 100.0f}, false, ImGuiWindowFlags_NoBackground);
            r = kavri::show_fader(headless.kit(), spec);
            ImGui::EndChild();
        });
        return r;
    }
    // The pointer moved to (x, kY) in one pass, pressed in the next.
    KitResponse press(float x, Modifiers m = Modifiers::None, std::uint8_t clicks = 1) {
        frame({PointerMoved{x, kY}});
        return frame({PointerMoved{x, kY}, ButtonEvent{PointerButton::Primary, true, x, kY, m, clicks}});
    }
    KitResponse release(float x) { return frame({ButtonEvent{PointerButton::Primary, false, x, kY}}); }
    // Key down and key up go into a single pass, so the returned response already tells whether
    // the key changed the value.
    KitResponse key(Key k, Modifiers m = Modifiers::None) {
        return frame({KeyEvent{k, true, false, m}, KeyEvent{k, false, false, m}});
    }
    // Focus by a click on the track's middle, then the value set to `v`.
    void focus_at(float v) {
        press(kTrackLeft + 100.0f);
        release(kTrackLeft + 100.0f);
        value = v;
    }
    // Takes the last node of the latest pass, which is the fader's as long as nothing is drawn
    // after it.
    const kavri::AccessNode& node() { return headless.kit().access_nodes().back(); }
    float track_x(float fraction) const { return kTrackLeft + fraction * kTrack; }

    static constexpr float kY = 40.0f;
    static constexpr float kTrackLeft = 26.0f;
    static constexpr float kTrack = 200.0f;
    kavri::testing::HeadlessContext headless;
    float region = 212.0f;
    float value = 5.0f;
    // The spec's value member refers to the fixture's value, so assignments in a test reach the
    // next pass and the fader's writes come back here.
    kavri::FaderSpec spec{.default_value = 0.0f,
                          .id_source = "master-level",
                          .value = value,
                          .label = "Level",
                          .decimals = 1,
                          .min = -24.0f,
                          .max = 12.0f,
                          .bipolar = true};
};

// The horizontal extent of the vertices drawn in `color`.
std::pair<float, float> x_extent(const kavri::testing::DrawnMesh& mesh, kavri::Color color) {
    float lo = 1e9f, hi = -1e9f;
    for (const auto& v : mesh.vertices) {
        if (v.color != color) continue;
        lo = std::min(lo, v.position.x);
        hi = std::max(hi, v.position.x);
    }
    return {lo, hi};
}

// A single press at 0.9 of the track would write -24 + 0.9 * 36 = 8.4; with a click count of 2 the
// default wins.
TEST_F(FaderFrames, DoubleClickWritesTheDefault) {
    const KitResponse r = press(track_x(0.9f), Modifiers::None, 2);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(value, 0.0f);
}

TEST_F(FaderFrames, MarkerFillAndValueText) {
    value = 6.0f;
    frame();
    const auto mesh = headless.drawn();
    const kavri::ThemePalette palette = kavri::dark_palette_base();
    const auto marker = x_extent(mesh, kavri::scale_linear(palette.weak_text, 0.6f));
    // The default 0 lies 24 of 36 units along the track, at x 159.3.
    EXPECT_NEAR((marker.first + marker.second) / 2.0f, track_x(24.0f / 36.0f), 0.6f);
    const auto fill = x_extent(mesh, palette.accent);
    // A bipolar fill starts at the default, not at the track's left end. For 6 it runs from 24/36
    // to 30/36, that is from x 159.3 to 192.7.
    EXPECT_NEAR(fill.first, track_x(24.0f / 36.0f), 0.6f);
    EXPECT_NEAR(fill.second, track_x(30.0f / 36.0f), 0.6f);
    EXPECT_EQ(node().value, "+6.0");
}

// A plain arrow moves by a hundredth of the range, 36 / 100 = 0.36, and Shift cuts that to a
// fifth, 0.072. With Ctrl the arrow is ignored, so neither the value nor changed may react.
TEST_F(FaderFrames, KeysWhileFocused) {
    struct Case {
        const char* name;
        Key key;
        Modifiers modifiers;
        float expected;
    };
    const Case cases[] = {
        {"End", Key::End, Modifiers::None, 12.0f},
        {"Home", Key::Home, Modifiers::None, -24.0f},
        {"Right", Key::Right, Modifiers::None, 0.36f},
        {"Shift Right", Key::Right, Modifiers::Shift, 0.072f},
        {"Ctrl Right", Key::Right, Modifiers::Ctrl, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        focus_at(0.0f);
        const KitResponse r = key(c.key, c.modifiers);
        EXPECT_TRUE(r.focused);
        EXPECT_NEAR(value, c.expected, 1e-6);
        EXPECT_EQ(r.changed, c.expected != 0.0f);
    }
}

// x 22 is inside the fader, which starts at 20, but before the track at 26. The fraction would be
// negative, so it must be held at 0.
TEST_F(FaderFrames, ClickLeftOfTheTrackWritesTheMinimum) {
    press(22.0f);
    release(22.0f);
    EXPECT_EQ(value, -24.0f);
}

TEST_F(FaderFrames, FineDragMovesByAFractionOfTheTrack) {
    value = 0.0f;
    press(track_x(0.5f), Modifiers::Shift);
    // A plain press here would jump to -6. With Shift the value stays, and the drag counts from
    // the press.
    EXPECT_EQ(value, 0.0f);
    EXPECT_TRUE(frame({PointerMoved{track_x(0.5f) + 10.0f, kY}}).changed);
    // 10 of 200 points is 0.05 of the track; times 0.15 and the range of 36 this gives 0.27.
    EXPECT_NEAR(value, 10.0f / 200.0f * 0.15f * 36.0f, 1e-5);
}

// The fader keeps 96 points even where that is wider than its region.
TEST_F(FaderFrames, NarrowRoomStillGivesTheMinimumWidth) {
    region = 50.0f;
    EXPECT_FLOAT_EQ(frame().rect.width(), 96.0f);
}

// With min above max the fader still reports hovering but acts as disabled, so the press must
// leave the stored 3 alone.
TEST_F(FaderFrames, InvalidRangeOnlyHovers) {
    spec.min = 5.0f;
    spec.max = -5.0f;
    value = 3.0f;
    const KitResponse r = press(track_x(0.2f));
    release(track_x(0.2f));
    EXPECT_TRUE(r.hovered);
    EXPECT_FALSE(r.enabled);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(value, 3.0f);
    EXPECT_FALSE(node().enabled);
}

// NaN is shown as a plain zero, without the plus sign that positive values get.
TEST_F(FaderFrames, StoredNaNShowsZero) {
    value = std::numeric_limits<float>::quiet_NaN();
    frame();
    EXPECT_EQ(node().value, "0.0");
}

// End writes 12 over 12; changed must report a different value, not a handled key.
TEST_F(FaderFrames, SameValueIsNotAChange) {
    focus_at(12.0f);
    EXPECT_FALSE(key(Key::End).changed);
    EXPECT_EQ(value, 12.0f);
}

TEST_F(FaderFrames, NodeIsASliderNamedByItsLabel) {
    value = -3.5f;
    frame();
    EXPECT_EQ(node().role, kavri::AccessRole::Slider);
    EXPECT_EQ(node().label, "Level");
    EXPECT_EQ(node().value, "-3.5");
    // An empty label stays empty in the node; the id source does not fill in for it.
    spec.label = "";
    frame();
    EXPECT_EQ(node().label, "");
}

}  // namespace
