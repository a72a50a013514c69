// The level meter's levels, sizes and bars, the chain overview header and
// the screen header row with its chips, on headless frames.
#include "sorvint/views/screens/level_meter.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/support/view_frames.hpp"
#include "sorvint/views/screens/screen_header.hpp"

namespace sorvint::testing {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The bar maps -60..0 dBFS to 0..1 as (dB + 60) / 60, so -0.05 gives 59.95 / 60. The lamp comes on
// from a peak of -0.05 dBFS upwards. A body above its peak is cut to it: -6 dBFS would be 0.9, but
// a peak of -30 holds it at 0.5.
TEST(LevelMeter, LevelsFromDecibelsFillTheBarAndLightTheLamp) {
    ViewFrames f(400.0f, 100.0f);
    struct Case {
        const char* name;
        float body_db;
        float peak_db;
        float body;
        float peak;
        bool clip;
    } const cases[] = {
        {"-60 dBFS is empty", -60.0f, -60.0f, 0.0f, 0.0f, false},
        {"NaN is empty", kNaN, kNaN, 0.0f, 0.0f, false},
        {"0 dBFS fills", 0.0f, 0.0f, 1.0f, 1.0f, true},
        {"-0.05 lights the lamp", -0.05f, -0.05f, 59.95f / 60.0f, 59.95f / 60.0f, true},
        {"-0.06 does not", -0.06f, -0.06f, 59.94f / 60.0f, 59.94f / 60.0f, false},
        {"a body above the peak is held at the peak", -6.0f, -30.0f, 0.5f, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LevelMeterSpec spec = level_meter_levels({}, c.body_db, c.peak_db);
        // The tolerance is far below the step of about 0.00017 between the -0.05 and -0.06 cases,
        // so the two cannot pass for each other.
        EXPECT_NEAR(spec.body, c.body, 1e-6f);
        EXPECT_NEAR(spec.peak, c.peak, 1e-6f);
        EXPECT_EQ(spec.clip, c.clip);

        // Drawn: the bar's level colours reach as far as the body.
        kavri::KitResponse meter;
        f.draw = [&] {
            ImGui::SetCursorScreenPos({20.0f, 20.0f});
            meter = level_meter_show(spec, f.kit());
        };
        f.frame();
        const kavri::ThemePalette p = f.palette();
        // Starts at the inner left edge, so an empty bar with no coloured vertices measures a
        // length of 0.
        float reach = meter.rect.left + 1.5f;
        for (const auto& v : f.headless.drawn().vertices_in(meter.rect)) {
            // Finds the rightmost vertex in one of the level colours. Danger is ignored in the
            // last 6 points, where the lamp sits, as a lit lamp would otherwise be taken for the
            // end of the bar.
            if (v.color == p.success || v.color == p.warning ||
                (v.color == p.danger && v.position.x < meter.rect.right - 6.0f)) {
                reach = std::max(reach, v.position.x);
            }
        }
        // The bar's inner length: 160 less the 7-point lamp gap and 1.5-point insets.
        const float inner = 160.0f - 7.0f - 3.0f;
        // The inner length is 150 points, so a body of 0.5 must reach about 75. One point of slack
        // covers the edges of the drawn shapes.
        EXPECT_NEAR(reach - (meter.rect.left + 1.5f), c.body * inner, 1.0f);
        EXPECT_EQ(f.node(kavri::AccessRole::ProgressBar, "Level meter") != nullptr, true);
    }
}

// Heights are held to 6..28 points and widths to at least 40. A NaN leaves the earlier value in
// place, here the defaults of 160 by 12, instead of being clamped to a limit.
TEST(LevelMeter, SizesAreClampedAndNonFiniteOnesIgnored) {
    struct Case {
        const char* name;
        LevelMeterSpec spec;
        float width;
        float height;
    } const cases[] = {
        {"height 5", level_meter_height({}, 5.0f), 160.0f, 6.0f},
        {"height 40", level_meter_height({}, 40.0f), 160.0f, 28.0f},
        {"width 10", level_meter_width({}, 10.0f), 40.0f, 12.0f},
        {"NaN width and height", level_meter_height(level_meter_width({}, kNaN), kNaN), 160.0f, 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.spec.width, c.width);
        EXPECT_FLOAT_EQ(c.spec.height, c.height);
    }
    EXPECT_FLOAT_EQ(level_meter_label_width({}, -3.0f).label_width, 0.0f);
}

TEST(ChainOverviewHeader, ANarrowPanelShortensTheCountAndTheTitleStopsAtElevenPoints) {
    ViewFrames f(600.0f, 100.0f);
    struct Case {
        const char* name;
        float width;
        const char* count;
    } const cases[] = {
        {"wide", 400.0f, "3 of 5 active"},
        {"narrow", 50.0f, "3/5"},
        {"narrower still", 30.0f, "3/5"},
    };
    // Collected over the loop because the title check compares cases with each other: index 0 is
    // the wide panel, 1 and 2 are the narrow ones.
    std::vector<float> title_widths;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.draw = [&] {
            ImGui::SetCursorScreenPos({10.0f, 10.0f});
            ImGui::BeginChild("panel", {c.width, 60.0f}, false, ImGuiWindowFlags_NoBackground);
            modules_overview_panel(f.kit(), "Vocal Chain", 3, 5);
            ImGui::EndChild();
        };
        f.frame();
        EXPECT_NE(f.node(kavri::AccessRole::Label, c.count), nullptr);
        const kavri::AccessNode* title = f.node(kavri::AccessRole::Label, "Vocal Chain");
        ASSERT_NE(title, nullptr);
        title_widths.push_back(title->rect.width());
    }
    // Both narrow titles are laid out at the 11-point floor, narrower than the wide one.
    EXPECT_GT(title_widths[0], title_widths[1]);
    // The panels are 50 and 30 points wide, so without a floor the title would shrink further in
    // the second. Equal widths show that both stopped at the same size.
    EXPECT_FLOAT_EQ(title_widths[1], title_widths[2]);
}

TEST(ScreenHeaderRow, TheSubtitleNeedsRoomAndChipsReadInListOrder) {
    ViewFrames f(600.0f, 100.0f);
    ScreenHeaderRow row;
    row.icon = 10;
    row.title = "Compressor";
    row.badge = "LIVE";
    row.subtitle = "Smooth vocal leveling";
    row.accent = kavri::Color::rgb(0xFB7185);
    row.chips = {{"Soft", std::nullopt, true}, {"Medium", std::nullopt, false}, {"Hard", std::nullopt, false}};
    ChipClick click;
    float width = 0.0f;
    // The callback reads the row width by reference, so changing the variable before a frame is
    // enough to lay the row out anew. The click result is written through the same capture.
    f.draw = [&] {
        ImGui::SetCursorScreenPos({10.0f, 10.0f});
        show_screen_header_row(f.kit(), row, width, click);
    };
    // The two widths sit on either side of the limit: the subtitle needs more than 360 points, so
    // exactly 360 already hides it.
    for (const auto& [w, shown] : {std::pair{361.0f, true}, std::pair{360.0f, false}}) {
        SCOPED_TRACE(w);
        width = w;
        f.frame();
        EXPECT_EQ(f.node(kavri::AccessRole::Label, "Smooth vocal leveling") != nullptr, shown);
    }
    width = 560.0f;
    f.frame();
    const auto buttons = f.nodes(kavri::AccessRole::Button);
    ASSERT_EQ(buttons.size(), 3u);
    std::vector<std::string> order;
    auto sorted = buttons;
    // Sorting by left edge gives the order seen on screen, so the check does not depend on the
    // order in which the nodes were recorded.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.rect.left < b.rect.left; });
    for (const auto& b : sorted) order.push_back(b.label);
    EXPECT_EQ(order, (std::vector<std::string>{"Soft", "Medium", "Hard"}));
    // The row starts at x = 10, so the last chip must end flush with the right edge at 570.
    EXPECT_NEAR(sorted.back().rect.right, 10.0f + 560.0f, 0.5f);
    ASSERT_TRUE(f.click_node(kavri::AccessRole::Button, "Medium"));
    EXPECT_TRUE(click.clicked);
    // The index counts from 0 in the row's chip list, so Medium is 1.
    EXPECT_EQ(click.index, 1u);
}

TEST(MacroStripDescription, BuildersClampAndIgnoreNonFiniteValues) {
    EXPECT_FLOAT_EQ(macro_item("Air", 1.7f).value, 1.0f);
    // The value passed in does not become the default position: that stays at 0.5 until
    // macro_item_default sets it, which clamps -2 to 0.
    EXPECT_FLOAT_EQ(macro_item("Air", 0.3f).default_position, 0.5f);
    EXPECT_FLOAT_EQ(macro_item_default(macro_item("Air", 0.3f), -2.0f).default_position, 0.0f);
    MacroStripDescription strip;
    EXPECT_FLOAT_EQ(macro_strip_amount(strip, kNaN).amount, strip.amount);
    EXPECT_FLOAT_EQ(macro_strip_amount(strip, 3.0f).amount, 1.0f);
    // The width is raised from 40 to the minimum of 120, and the height is cut from 500 to the
    // maximum of 110.
    const MacroStripDescription sized = macro_strip_size(strip, 40.0f, 500.0f);
    EXPECT_FLOAT_EQ(sized.width, 120.0f);
    EXPECT_FLOAT_EQ(sized.height, 110.0f);
    // One non-finite size cancels the whole change: 200 is a usable width, yet the old width stays
    // because the height is NaN.
    const MacroStripDescription half = macro_strip_size(strip, 200.0f, kNaN);
    EXPECT_FLOAT_EQ(half.width, strip.width);
    EXPECT_FLOAT_EQ(macro_strip_dial_size(strip, 10.0f).dial_size, 28.0f);
}

}  // namespace
}  // namespace sorvint::testing
