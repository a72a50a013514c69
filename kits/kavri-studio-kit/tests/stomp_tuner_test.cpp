#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <string>

#include "kavri/color_mix.hpp"
#include "kavri_studio/stomp_switch.hpp"
#include "kavri_studio/tuner_button.hpp"
#include "studio_scene.hpp"

namespace {

using kavri::Color;
using kavri::Rect;
using namespace studio_test;
using namespace kavri_studio;

constexpr Color kLed = Color::rgb(0x22D3EE);

StompSwitchSpec stomp(bool on, bool live) {
    StompSwitchSpec spec;
    spec.led_color = kLed;
    spec.id_source = kavri::KitId::of("test-stomp");
    spec.label = "Compressor";
    spec.on = on;
    spec.live = live;
    return spec;
}

void show_at_100(const StompSwitchSpec& spec) {
    ImGui::SetCursorScreenPos({100.0f, 100.0f});
    show_stomp_switch(spec);
}

// The alpha of the glow 1.8 points around the LED of a 34 × 22 switch at
// (100, 100); none when it is not drawn. Its solid left edge lies half a
// point inside, at x = 109 - 1.8 + 0.5.
std::optional<int> middle_glow_alpha(const DrawnMesh& mesh) {
    for (const DrawnVertex& v : mesh.vertices) {
        if (std::abs(v.position.x - 107.7f) < 0.05f && v.color.a > 0) return v.color.a;
    }
    return std::nullopt;
}

// The middle glow's alpha over a breathing period, smallest and largest.
std::pair<int, int> glow_range(const StompSwitchSpec& spec, bool reduced_motion) {
    Scene scene(true, reduced_motion);
    int low = 255;
    int high = 0;
    for (int i = 0; i <= 120; ++i) {
        const auto alpha = middle_glow_alpha(scene.frame_at(1.0 + i * 2.2 / 120, [&] { show_at_100(spec); }));
        if (!alpha) {
            ADD_FAILURE() << "no glow at frame " << i;
            break;
        }
        low = std::min(low, *alpha);
        high = std::max(high, *alpha);
    }
    return {low, high};
}

TEST(StompSwitch, GlowAndBreathing) {
    struct Case {
        const char* name;
        bool live;
        bool reduced_motion;
        int high;       // 255 × 0.52 × the largest glow
        double ratio;   // smallest over largest
    };
    const Case cases[] = {
        // 0.26 at most, steady.
        {"on, not live", false, false, 34, 1.0},
        // 0.58 × 0.68 .. 0.58: breathing between 0.68 and 1.0 of the glow.
        {"on and live", true, false, 77, 0.68},
        {"on and live under reduced motion", true, true, 77, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [low, high] = glow_range(stomp(true, c.live), c.reduced_motion);
        EXPECT_EQ(high, c.high);
        // Alphas are whole levels: the ratio is known to within a level in 52.
        EXPECT_NEAR(static_cast<double>(low) / high, c.ratio, 0.02);
    }
}

TEST(StompSwitch, TheLedFadesOutAndThenRestsAsThePlainBar) {
    struct Case {
        const char* name;
        double after;  // seconds since the switch went off
        bool glow;
    };
    // The lit value is (1 - t / 0.16)³: 0.031 after 0.11 s, 0.017 after 0.12 s.
    const Case cases[] = {{"halfway", 0.08, true}, {"just above 0.02", 0.11, true}, {"below 0.02", 0.12, false},
                          {"done", 0.5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.frame_at(1.0, [] { show_at_100(stomp(true, false)); });
        scene.frame_at(1.01, [] { show_at_100(stomp(false, false)); });
        const auto mesh = scene.frame_at(1.01 + c.after, [] { show_at_100(stomp(false, false)); });
        EXPECT_EQ(middle_glow_alpha(mesh).has_value(), c.glow);
        const std::optional<Rect> bar = filled_rect(mesh, scene.palette().edge);
        ASSERT_TRUE(bar);  // the border at least
        if (!c.glow) {
            const auto plain = of_color(mesh, scene.palette().edge);
            EXPECT_TRUE(std::any_of(plain.begin(), plain.end(), [](const DrawnVertex& v) {
                return std::abs(v.position.x - 109.5f) < 0.05f;  // the LED bar's solid left edge
            }));
        }
    }
}

TEST(StompSwitch, ASmallSwitchKeepsItsLedAndLosesItsHighlight) {
    Scene scene;
    StompSwitchSpec spec = stomp(true, false);
    spec.width = 10;
    spec.height = 8;
    const auto mesh = scene.frame([&] { show_at_100(spec); });
    const std::optional<Rect> led = filled_rect(mesh, kLed);  // lit fully: the LED colour itself
    ASSERT_TRUE(led);
    // Rounded to a pill, so small a bar keeps its solid part within half a point of its edges.
    EXPECT_NEAR(led->width(), 4, 0.5f);
    EXPECT_NEAR(led->height(), 2, 0.5f);
    EXPECT_NEAR((led->left + led->right) * 0.5f, 105, 0.01f);  // centred in the body
    EXPECT_TRUE(of_color(mesh, Color{24, 24, 24, 24}).empty());  // no top highlight at 10 ≤ 2 × 5

    const auto wide = scene.frame([&] { show_at_100(stomp(true, false)); });
    EXPECT_FALSE(of_color(wide, as_drawn(Color{24, 24, 24, 24})).empty());
}

TEST(StompSwitch, ReportsAButtonSelectedWhenOnAndAClick) {
    Scene scene;
    kavri::KitResponse r;
    const auto show = [&] {
        ImGui::SetCursorScreenPos({100.0f, 100.0f});
        r = show_stomp_switch(stomp(true, false));
    };
    scene.frame({move_to(110, 110)}, show);
    scene.frame({press_at(110, 110)}, show);
    scene.frame({release_at(110, 110)}, show);
    EXPECT_TRUE(r.clicked);
    ASSERT_EQ(scene.kit().access_nodes().size(), 1u);
    const kavri::AccessNode& node = scene.kit().access_nodes()[0];
    EXPECT_EQ(node.role, kavri::AccessRole::Button);
    EXPECT_EQ(node.label, "Compressor");
    EXPECT_TRUE(node.selected);
}

TEST(TunerButton, TextAndStatus) {
    enum class Status { Muted, InTune, OffPitch };
    struct Case {
        const char* name;
        std::optional<std::string_view> note;
        std::optional<float> cents;
        std::optional<std::string_view> detail;
        TuneState state;
        float tolerance;
        std::string text;
        Status status;
    };
    const Case cases[] = {
        {"note and cents", "A4", 12.0f, std::nullopt, TuneState::FromCents, 5, "Tuner · A4 +12¢", Status::OffPitch},
        {"shortest form", "C#3", -3.5f, std::nullopt, TuneState::FromCents, 5, "Tuner · C#3 -3.5¢", Status::InTune},
        {"no note", std::nullopt, 3.0f, std::nullopt, TuneState::InTune, 5, "Tuner · --", Status::Muted},
        {"-5 within 5", "E2", -5.0f, std::nullopt, TuneState::FromCents, 5, "Tuner · E2 -5¢", Status::InTune},
        {"-5 beyond 4", "E2", -5.0f, std::nullopt, TuneState::FromCents, 4, "Tuner · E2 -5¢", Status::OffPitch},
        {"a note without cents", "G3", std::nullopt, std::nullopt, TuneState::FromCents, 5, "Tuner · G3", Status::OffPitch},
        {"detail instead of cents", "A4", 1.0f, "440 Hz", TuneState::FromCents, 5, "Tuner · A4 · 440 Hz", Status::InTune},
        {"a fixed state wins", "A4", 40.0f, std::nullopt, TuneState::InTune, 5, "Tuner · A4 +40¢", Status::InTune},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        TunerButtonSpec spec;
        spec.title = "Tuner";
        spec.note = c.note;
        spec.cents = c.cents;
        spec.detail = c.detail;
        spec.tune_state = c.state;
        spec.tolerance = c.tolerance;
        spec = pitch_button_with_width(spec, 240);
        const auto mesh = scene.frame([&] { show_tuner_button(spec); });
        ASSERT_EQ(scene.kit().access_nodes().size(), 1u);
        EXPECT_EQ(scene.kit().access_nodes()[0].label, c.text);
        const kavri::ThemePalette p = scene.palette();
        EXPECT_EQ(!of_color(mesh, p.success).empty(), c.status == Status::InTune);
        EXPECT_EQ(!of_color(mesh, p.warning).empty(), c.status == Status::OffPitch);
        // Without a note the dot and the text are muted: nothing in the text colour.
        EXPECT_EQ(of_color(mesh, p.text).empty(), c.status == Status::Muted);
        EXPECT_FALSE(of_color(mesh, p.weak_text).empty() && c.status == Status::Muted);
    }
}

TEST(TunerButton, WidthSetterClamps) {
    const TunerButtonSpec spec;
    EXPECT_FLOAT_EQ(pitch_button_with_width(spec, 300).width, 260);
    EXPECT_FLOAT_EQ(pitch_button_with_width(spec, 10).width, 84);
    EXPECT_FLOAT_EQ(pitch_button_with_width(spec, std::numeric_limits<float>::infinity()).width, spec.width);
}

}  // namespace
