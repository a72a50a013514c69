/*
 * Tests the accessibility nodes that report functions and a label widget leave in the kit, the
 * text ownership of about labels, and the theme seen inside an effect screen. The tests that draw
 * run one headless frame and then inspect what it left behind: the node found by its id, the drawn
 * vertices, or values copied out of the callback.
 */
#include "kavri/access_reports.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "kavri/dialogs/about_pieces.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "platform/os_machine.hpp"

namespace kavri {
namespace {

TEST(AccessReports, EachReportLeavesItsNode) {
    using Report = void (*)(KitContext&, const KitResponse&);
    struct Case {
        const char* name;
        Report report;
        AccessRole role;
        const char* label;
        bool selected;
    };
    // The lambdas capture nothing, so they convert to the plain Report pointer and hide the
    // differing signatures of the report functions. The last row expects an empty caption to be
    // replaced by "Level meter".
    const Case cases[] = {
        {"selected button", [](KitContext& k, const KitResponse& r) { report_button_info(k, r, "Bypass", true); },
         AccessRole::Button, "Bypass", true},
        {"plain button", [](KitContext& k, const KitResponse& r) { report_button_info(k, r, "Bypass", false); },
         AccessRole::Button, "Bypass", false},
        {"label", [](KitContext& k, const KitResponse& r) { report_label_info(k, r, "Lookahead 1.5 ms"); },
         AccessRole::Label, "Lookahead 1.5 ms", false},
        {"meter", [](KitContext& k, const KitResponse& r) { report_level_meter_info(k, r, "Output"); },
         AccessRole::ProgressBar, "Output", false},
        {"meter without caption", [](KitContext& k, const KitResponse& r) { report_level_meter_info(k, r, ""); },
         AccessRole::ProgressBar, "Level meter", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same id, so each gets a new context. Otherwise a node left by an
        // earlier case could satisfy the lookup.
        testing::HeadlessContext headless;
        KitResponse response;
        response.id = KitId::of("reported");
        response.rect = {10, 20, 110, 48};
        response.enabled = false;
        headless.frame([&] { c.report(headless.kit(), response); });
        const AccessNode* node = headless.kit().find_access_node(response.id);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role, c.role);
        EXPECT_EQ(node->label, c.label);
        EXPECT_EQ(node->selected, c.selected);
        EXPECT_FALSE(node->enabled);
        EXPECT_EQ(node->rect, response.rect);
    }
}

TEST(BuildPlatform, ShowsTheSystemLineAsALabel) {
    testing::HeadlessContext headless;
    KitResponse r;
    headless.frame([&] { r = show_build_platform(headless.kit(), dark_palette_base()); });
    const AccessNode* node = headless.kit().find_access_node(r.id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role, AccessRole::Label);
    EXPECT_EQ(node->label, platform::os_machine_text());
    // The label must contain a middle dot with a space on either side, so an empty system line
    // would fail even if both sides of the comparison above were empty.
    EXPECT_NE(node->label.find(" \u00B7 "), std::string::npos);
    EXPECT_GT(r.rect.width(), 20.0f);
    EXPECT_FALSE(headless.drawn().vertices.empty());
}

TEST(AboutLabel, OwnsACopyOfItsText) {
    std::string text = "Sorvint 1.0";
    const AboutLabel label = build_about_label(text);
    // The source changes after the label is built, so a label that only referred to it would now
    // read "Xorvint 1.0".
    text[0] = 'X';
    EXPECT_EQ(label.text, "Sorvint 1.0");
    EXPECT_FALSE(label.emphasis);
}

TEST(EffectScreenTheme, ContentResolvesTheUisPalette) {
    testing::HeadlessContext headless;
    ThemePalette light = light_palette_base();
    // Stays empty if the callback does not run, and the comparison with light then fails.
    std::optional<ThemePalette> inside;
    std::size_t depth = 0;
    headless.frame([&] {
        install_kit_theme(light, headless.kit());
        scoped_theme_for_effect_screen(headless.kit(), [&] {
            inside = resolve_ui_theme(headless.kit());
            // Read inside the callback, because the child scope is expected only while the content
            // runs.
            depth = headless.kit().scopes().size();
        });
    });
    EXPECT_EQ(inside, light);
    EXPECT_EQ(depth, 1u);  // a child scope carries the theme
}

}  // namespace
}  // namespace kavri
