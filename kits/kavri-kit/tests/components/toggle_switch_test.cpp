/*
 * Runs a toggle switch in a headless context and checks its input handling, size, knob motion and
 * accessibility state. ToggleScene keeps the value the switch writes to, installs the theme and
 * draws the switch in every pass, and adds up the reported changes. The knob is measured from the
 * white vertices of the last drawn pass, so its position and radius describe whatever frame() drew
 * last. Clicks are spread over separate passes, and the keyboard path needs the id from an earlier
 * pass to request the focus.
 */
#include "kavri/components/toggle_switch.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

#include "kavri/theme.hpp"
#include "menu/menu_fixture.hpp"

namespace {

using namespace menu_test;
using kavri::Point;
using kavri::Rect;

struct ToggleScene {
    kavri::testing::HeadlessContext headless{400.0f, 200.0f};
    bool value = false;
    bool reduced_motion = false;
    bool show_label = true;
    std::string label = "Check daily";
    int changes = 0;
    kavri::ToggleResponse last;

    kavri::KitContext& kit() { return headless.kit(); }
    void frame(const std::vector<InputEvent>& events = {}) {
        headless.frame(events, [&] {
            // The theme is built and installed again in each pass, so reduced_motion takes effect
            // from the next frame() after it is set.
            kavri::ThemeRequest request{true, reduced_motion, kavri::Appearance::Dark, {}};
            kavri::install_kit_theme(kavri::theme_for_appearance(request, kit()), kit());
            ImGui::SetCursorScreenPos({20.0f, 20.0f});
            last = kavri::show_toggle_switch({label, &value, kavri::ButtonSize::Auto, show_label});
            // Counts passes that reported a change, which exposes a switch that reports the same
            // flip twice.
            changes += last.changed ? 1 : 0;
        });
    }
    // The centre and radius of the white knob disc (its opaque vertices lie
    // half a point inside the anti-aliased edge).
    std::pair<float, float> knob() const {
        float lo = 1e9f, hi = -1e9f;
        for (const auto& v : headless.drawn().vertices) {
            if (v.color == kavri::Color{255, 255, 255, 255}) {
                lo = std::min(lo, v.position.x);
                hi = std::max(hi, v.position.x);
            }
        }
        // A knob reaching from 25.5 to 38.5 gives a centre of 32 and a radius of 6.5 + 0.5 = 7.
        // Without any white vertex the radius comes out hugely negative, so the comparisons fail.
        return {(lo + hi) / 2.0f, (hi - lo) / 2.0f + 0.5f};
    }
};

TEST(ToggleSwitch, AClickAndEnterFlipTheValueOnce) {
    ToggleScene scene;
    scene.frame();
    const Point p = centre(scene.last.response.rect);
    // Moving, pressing and releasing each get a pass of their own, so the switch sees the hover
    // before the press and the press before the release.
    scene.frame({move_to(p)});
    scene.frame({press_at(p)});
    scene.frame({release_at(p)});
    EXPECT_TRUE(scene.value);
    EXPECT_EQ(scene.changes, 1);
    scene.frame({press_at(p)});
    scene.frame({release_at(p)});
    EXPECT_FALSE(scene.value);
    EXPECT_EQ(scene.changes, 2);

    // Needs the id from a pass already drawn; the Enter in the following pass then goes to the
    // focused switch.
    scene.kit().focus().request(scene.last.response.id);
    scene.frame({key_press(Key::Enter)});
    EXPECT_TRUE(scene.value);
    EXPECT_EQ(scene.changes, 3);
    // An idle pass shows that the change is not reported a second time.
    scene.frame();
    EXPECT_EQ(scene.changes, 3);
}

TEST(ToggleSwitch, WidthFollowsTheShownLabel) {
    struct Case {
        const char* name;
        std::string label;
        bool show;
        bool wide;
    };
    // An empty label that is meant to be shown must take no more room than a hidden one: both give
    // the bare 38-point switch.
    const Case cases[] = {
        {"label shown", "Check daily", true, true},
        {"label hidden", "Check daily", false, false},
        {"empty label", "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToggleScene scene;
        scene.label = c.label;
        scene.show_label = c.show;
        scene.frame();
        const float w = scene.last.response.rect.width();
        if (c.wide) {
            EXPECT_GT(w, 49.0f + 30.0f);
        } else {
            EXPECT_FLOAT_EQ(w, 38.0f);
        }
        EXPECT_FLOAT_EQ(scene.last.response.rect.height(), 28.0f);
    }
}

TEST(ToggleSwitch, TheKnobEasesAndSnapsUnderReducedMotion) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        ToggleScene scene;
        scene.reduced_motion = reduced;
        scene.frame();
        const float left = scene.last.response.rect.left;
        // The knob's centre rests 12 points from the left when off and 26 when on, a travel of 14.
        EXPECT_NEAR(scene.knob().first, left + 12.0f, 0.5f);
        scene.kit().focus().request(scene.last.response.id);
        scene.frame({key_press(Key::Enter)});
        scene.frame();
        const float x = scene.knob().first;
        if (reduced) {
            EXPECT_NEAR(x, left + 26.0f, 0.5f);
        } else {
            // One pass after the key the eased knob must have left its start and not yet reached
            // its end, with half a point of margin on either side.
            EXPECT_GT(x, left + 12.5f);
            EXPECT_LT(x, left + 25.5f);
        }
        // Enough passes for the ease to finish, so both modes must end at the same place.
        for (int i = 0; i < 20; ++i) {
            scene.frame();
        }
        EXPECT_NEAR(scene.knob().first, left + 26.0f, 0.5f);
    }
}

TEST(ToggleSwitch, TheKnobShrinksWhileHeld) {
    ToggleScene scene;
    // Keeps animation out of the measurement, which is taken shortly after the press.
    scene.reduced_motion = true;
    scene.frame();
    EXPECT_NEAR(scene.knob().second, 7.0f, 0.3f);
    const Point p = centre(scene.last.response.rect);
    scene.frame({move_to(p)});
    scene.frame({press_at(p)});
    // No release is sent, so the button is still down when the radius is read; it drops from 7 to
    // 6.
    scene.frame();
    EXPECT_NEAR(scene.knob().second, 6.0f, 0.3f);
}

TEST(ToggleSwitch, ReportsACheckboxWithItsState) {
    ToggleScene scene;
    scene.value = true;
    scene.frame();
    const kavri::AccessNode* node = scene.kit().find_access_node(scene.last.response.id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role, kavri::AccessRole::CheckBox);
    EXPECT_EQ(node->label, "Check daily");
    EXPECT_TRUE(node->selected);
}

}  // namespace
