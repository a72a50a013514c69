/*
 * Checks how a palette gets into the style of the kit and how the palette in force is found again.
 * Installing writes the style and raises a generation counter when it had to rebuild; resolving
 * answers with the installed palette, a scoped one, or one derived from a locally changed style.
 * Installing and resolving run inside a headless frame, and the results are copied out and
 * compared after it. The last two tests work on a plain style object without a context.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include "kavri/color_mix.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"

namespace {

using kavri::Color;
using kavri::ThemePalette;

// Builds a fresh palette at each call, so the tests compare palettes by value and a repeated
// install cannot be recognised by the object's address.
ThemePalette teal_dark() { return kavri::apply_accent(kavri::dark_palette_base(), kavri::AccentColor::Teal); }

TEST(InstallTheme, SamePaletteTwiceRebuildsTheStyleOnce) {
    kavri::testing::HeadlessContext headless;
    auto& kit = headless.kit();
    std::uint64_t after_first = 0;
    headless.frame([&] {
        kavri::install_kit_theme(teal_dark(), kit);
        // Taken inside the first frame, so that a rebuild at any later point, the start of the
        // second frame included, would show as a difference.
        after_first = kit.style_generation();
    });
    const auto style = kit.style();
    headless.frame([&] { kavri::install_kit_theme(teal_dark(), kit); });
    EXPECT_EQ(kit.style_generation(), after_first);
    EXPECT_EQ(kit.style(), style) << "the second install leaves the style object alone";
    ASSERT_TRUE(kavri::read_context_theme(kit).has_value());
    EXPECT_EQ(kavri::read_context_theme(kit)->style, style);
}

TEST(InstallTheme, AStyleReplacedByOtherCodeIsRebuilt) {
    kavri::testing::HeadlessContext headless;
    auto& kit = headless.kit();
    headless.frame([&] { kavri::install_kit_theme(teal_dark(), kit); });
    const auto generation = kit.style_generation();
    Color window_after{};
    headless.frame([&] {
        // The kit is not told about this write. The install gets the same palette as before and
        // still has to notice that the style no longer matches it.
        ImGui::StyleColorsClassic();  // other code writes ImGui's style directly
        kavri::install_kit_theme(teal_dark(), kit);
        window_after = kavri::style_color(ImGui::GetStyle(), ImGuiCol_WindowBg);
    });
    EXPECT_GT(kit.style_generation(), generation);
    EXPECT_EQ(window_after, teal_dark().window);

    // Replaced through the kit: a new object, rebuilt as well.
    kit.replace_style(std::make_shared<kavri::ThemeStyle>(kavri::default_theme_style(true)));
    // Read after the replacement, so the increase below is owed to the install and not to
    // replace_style itself.
    const auto replaced = kit.style_generation();
    headless.frame([&] { kavri::install_kit_theme(teal_dark(), kit); });
    EXPECT_GT(kit.style_generation(), replaced);
}

TEST(ResolveTheme, InstalledPaletteResolvesUnchanged) {
    kavri::testing::HeadlessContext headless;
    auto& kit = headless.kit();
    ThemePalette resolved, context;
    headless.frame([&] {
        kavri::install_kit_theme(teal_dark(), kit);
        resolved = kavri::resolve_ui_theme(kit);
        context = kavri::resolve_context_theme(kit);
    });
    // Full equality shows that the palette itself was kept: one derived from the style would have
    // another control colour, as ControlIsTheHoveredButtonFillOfTheStyle shows for this same
    // palette.
    EXPECT_EQ(resolved, teal_dark());
    EXPECT_EQ(context, teal_dark());
}

TEST(ResolveTheme, ScopedPaletteWinsInsideItsRegionOnly) {
    kavri::testing::HeadlessContext headless;
    auto& kit = headless.kit();
    const ThemePalette light = kavri::apply_accent(kavri::light_palette_base(), kavri::AccentColor::Orange);
    ThemePalette inside, outside, text_inside;
    int result = 0;
    headless.frame([&] {
        kavri::install_kit_theme(teal_dark(), kit);
        // The result of the body is passed through, hence the 7. The palette is resolved once
        // inside the region and once after it, which shows that the scope ends with the call.
        result = kavri::scoped_palette(kit, light, [&] {
            inside = kavri::resolve_ui_theme(kit);
            text_inside.text = kavri::style_color(ImGui::GetStyle(), ImGuiCol_Text);
            return 7;
        });
        outside = kavri::resolve_ui_theme(kit);
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(inside, light);
    EXPECT_EQ(text_inside.text, light.text) << "the region draws with the scoped style";
    EXPECT_EQ(outside, teal_dark());
}

TEST(ResolveTheme, LocalSelectionColourGivesThatAccentWithARecomputedTint) {
    kavri::testing::HeadlessContext headless;
    auto& kit = headless.kit();
    const Color pink = Color::rgb(0xE0407A);
    ThemePalette resolved;
    headless.frame([&] {
        kavri::install_kit_theme(teal_dark(), kit);
        // The same colour as `pink`, in ImGui's packed form. The push has to be popped before the
        // frame ends, as ImGui expects a balanced stack.
        ImGui::PushStyleColor(ImGuiCol_Header, IM_COL32(0xE0, 0x40, 0x7A, 0xFF));
        resolved = kavri::resolve_ui_theme(kit);
        ImGui::PopStyleColor();
    });
    // Of the installed palette two fields change: the accent, and the tint mixed from it and the
    // surface. A tint left over from teal would fail the comparison.
    ThemePalette expected = teal_dark();
    expected.accent = pink;
    expected.accent_tint = kavri::mix_opaque_color(expected.surface, pink, 0.14f);
    EXPECT_EQ(resolved, expected);
}

TEST(ResolveTheme, LocalSwitchToLightIsDerivedFromTheRegionsStyle) {
    kavri::testing::HeadlessContext headless;
    auto& kit = headless.kit();
    auto light_style = std::make_shared<kavri::ThemeStyle>(kavri::default_theme_style(false));
    kavri::apply_theme_to_style(kavri::light_palette_base(), *light_style);
    ThemePalette resolved;
    headless.frame([&] {
        kavri::install_kit_theme(teal_dark(), kit);
        // A child region switched to a light style under the dark context theme.
        kit.push_scope({light_style, std::nullopt});
        kit.set_region_style(light_style);
        resolved = kavri::resolve_ui_theme(kit);
        kit.pop_scope();
    });
    EXPECT_EQ(resolved, kavri::derive_theme_palette(*light_style));
    EXPECT_FALSE(resolved.dark);
}

// Going from palette to style and back keeps the window, surface, accent and accent text colours
// and the dark flag, but not `control`. That one comes back as the raised colour mixed with the
// accent, at 0.14 for dark and 0.07 for light.
TEST(DeriveTheme, ControlIsTheHoveredButtonFillOfTheStyle) {
    for (const ThemePalette& p : {teal_dark(), kavri::light_palette_base()}) {
        SCOPED_TRACE(p.dark ? "dark" : "light");
        kavri::ThemeStyle style = kavri::default_theme_style(p.dark);
        kavri::apply_theme_to_style(p, style);
        const ThemePalette derived = kavri::derive_theme_palette(style);
        EXPECT_EQ(derived.control, kavri::mix_opaque_color(p.raised, p.accent, p.dark ? 0.14f : 0.07f));
        EXPECT_NE(derived.control, p.control);
        EXPECT_EQ(derived.window, p.window);
        EXPECT_EQ(derived.surface, p.surface);
        EXPECT_EQ(derived.accent, p.accent);
        EXPECT_EQ(derived.accent_text, p.accent_text);
        EXPECT_EQ(derived.dark, p.dark);
    }
}

TEST(ApplyTheme, ReducedMotionAndSmallControls) {
    ThemePalette p = kavri::light_palette_base();
    p.reduced_motion = true;
    p.large_controls = false;
    kavri::ThemeStyle style = kavri::default_theme_style(false);
    // The opposite of ImGui's own default, so that a style reset to defaults by the call would be
    // caught.
    style.imgui.AntiAliasedLines = false;  // a text-rendering setting: stays
    kavri::apply_theme_to_style(p, style);
    EXPECT_EQ(style.kit.animation_time_seconds, 0.0f);
    EXPECT_FALSE(style.kit.scroll_animation.has_value());
    EXPECT_EQ(style.kit.interaction_height, 24.0f);
    EXPECT_EQ(style.imgui.ItemSpacing.x, 6.0f);
    EXPECT_EQ(style.imgui.FramePadding.y, 3.0f);
    EXPECT_FALSE(style.imgui.AntiAliasedLines);
    // Both flags are recovered from the style, which has no palette beside it here.
    const ThemePalette derived = kavri::derive_theme_palette(style);
    EXPECT_TRUE(derived.reduced_motion);
    EXPECT_FALSE(derived.large_controls);
}

}  // namespace
