/*
 * Tests the colour arithmetic and the plain view data behind the editor's theme: parsing,
 * blending, contrast, needle colours, rows for the peak guard's controls, points of the expander
 * curve and the final palette. Most tests call functions that depend on their arguments alone. The
 * last one needs a kit context, since the product's palette is laid over the kit's, and it applies
 * the theme before reading it back.
 */
#include "sorvint/components/theme/palette.hpp"

#include <gtest/gtest.h>

#include "kavri/contrast.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"

namespace sorvint {
namespace {

// Upper and lower case digits are equal, and alpha is 255 in each parsed colour. The fallback rows
// have too few or too many digits, a letter that is no hex digit, a second sign, a plus or no text
// at all.
TEST(ParseHexColour, SixDigitsWithOrWithoutTheSignElseTheFallback) {
    struct Case {
        const char* text;
        kavri::Color expected;
    };
    const Case cases[] = {
        {"#38bdf8", {0x38, 0xbd, 0xf8, 255}}, {"38bdf8", {0x38, 0xbd, 0xf8, 255}},
        {"#38BDF8", {0x38, 0xbd, 0xf8, 255}}, {"#000000", {0, 0, 0, 255}},
        {"#38bdf", kFallbackColour},          {"#38bdfg", kFallbackColour},
        {"##38bdf8", kFallbackColour},        {"+38bdf8", kFallbackColour},
        {"#38bdf80", kFallbackColour},        {"", kFallbackColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_hex_colour(c.text), c.expected);
    }
    // The rows above compare with the constant itself, so only this line notices a change of its
    // value.
    EXPECT_EQ(kFallbackColour, (kavri::Color{0xa8, 0x55, 0xf7, 255}));
}

// The third argument is the share of the first colour: 0 gives the second, 1 the first. At one
// half the red channel is 200 × 0.5 + 10 × 0.5 = 105.
TEST(PaletteBlend, TheEndsAreTheTwoColoursMadeOpaque) {
    // Neither alpha is 255, which shows that the result is opaque whatever goes in.
    const kavri::Color a{200, 100, 50, 128};
    const kavri::Color b{10, 20, 30, 0};
    EXPECT_EQ(palette_blend(a, b, 0.0f), (kavri::Color{10, 20, 30, 255}));
    EXPECT_EQ(palette_blend(a, b, 1.0f), (kavri::Color{200, 100, 50, 255}));
    // 20 × 0.5 + 100 × 0.5 is 60 exactly; 30 × 0.5 + 50 × 0.5 truncates nothing.
    EXPECT_EQ(palette_blend(a, b, 0.5f), (kavri::Color{105, 60, 40, 255}));
}

TEST(PaletteEnsureContrast, ReachesTheRatioOrStopsWhereAStepChangesNothing) {
    struct Case {
        const char* name;
        kavri::Color fg, bg;
        // False means that the ratio of 4.5 stays out of reach and the colour must come back
        // unchanged.
        bool reaches;
    };
    const Case cases[] = {
        {"mid grey on black lightens", kavri::Color::rgb(0x404040), kavri::Color::rgb(0x000000), true},
        {"mid grey on white darkens", kavri::Color::rgb(0xa0a0a0), kavri::Color::rgb(0xffffff), true},
        {"violet on the dark window", kavri::Color::rgb(0x7c3aed), kavri::Color::rgb(0x0d0c16), true},
        {"white on a grey of luminance 0.35 stays white", kavri::Color::rgb(0xffffff), kavri::Color::rgb(0xa1a1a1),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kavri::Color out = palette_ensure_contrast(c.fg, c.bg);
        // Compared as two bools, so a case expected to fall short also fails when it suddenly
        // reaches the ratio.
        EXPECT_EQ(kavri::contrast_ratio(out, c.bg) >= 4.5f, c.reaches);
        if (!c.reaches) {
            EXPECT_EQ(out, c.fg);
        }
    }
    // Confirms the luminance that the last case's name relies on. White cannot be lightened
    // further, so on this grey the search has no step left to take.
    EXPECT_NEAR(kavri::relative_luminance(kavri::Color::rgb(0xa1a1a1)), 0.35f, 0.01f);
    // A colour that reads already comes back as it was, alpha included.
    const kavri::Color readable{250, 250, 250, 200};
    EXPECT_EQ(palette_ensure_contrast(readable, kavri::Color::rgb(0x000000)), readable);
}

TEST(TunerNeedleColour, UnlitIsFixedAndLitIsDimmedInLinearLight) {
    const kavri::Color pitch = parse_hex_colour("#a855f7");
    EXPECT_EQ(tuner_needle_colour(pitch, false, true), kavri::Color::rgb(0x262a38));
    EXPECT_EQ(tuner_needle_colour(kavri::Color::rgb(0x123456), false, true), kavri::Color::rgb(0x262a38));
    EXPECT_EQ(tuner_needle_colour(pitch, false, false), kavri::Color::rgb(0x343846));
    EXPECT_EQ(tuner_needle_colour(pitch, true, true), kavri::scale_linear(pitch, 0.44f));
    EXPECT_EQ(tuner_needle_colour(pitch, true, false), kavri::scale_linear(pitch, 0.52f));
    // Scaling lowers alpha too, so a lit needle lets some of the background through.
    EXPECT_LT(tuner_needle_colour(pitch, true, true).a, 255);
}

TEST(PeakGuardControlRow, NamesAndTheDefaultsOnTheHostScale) {
    fx::PeakGuardSettings guard;
    // 1000 ms maps to 1.0, the upper end of the normalized scale. The row's default must still be
    // that of 60 ms, which shows that it does not follow the current settings.
    guard.release_ms = 1000.0f;
    const PeakGuardControlRow release = peak_guard_control_row(guard, fx::PeakGuardControl::Release);
    EXPECT_EQ(release.name, "Release");
    EXPECT_FLOAT_EQ(release.current, 1.0f);
    EXPECT_FLOAT_EQ(release.default_value, fx::peak_guard_control_to_normalized(fx::PeakGuardControl::Release, 60.0f));
    const PeakGuardControlRow ceiling = peak_guard_control_row(guard, fx::PeakGuardControl::Ceiling);
    EXPECT_EQ(ceiling.name, "Ceiling");
    // The ceiling was left alone, so its current value and its default agree.
    EXPECT_FLOAT_EQ(ceiling.current, ceiling.default_value);
    EXPECT_EQ(peak_guard_control_row(guard, fx::PeakGuardControl::AutoRelease).name, "Auto Release");
    EXPECT_EQ(peak_guard_control_row(guard, fx::PeakGuardControl::Hold).default_value, 0.0f);
}

// The curve runs from step 0 at the left edge to step 64 at the right. Each step returns a group
// of points with the same x, one for each curve.
TEST(ExpanderCurvePoint, TheEndsLieOnThePlotsEdges) {
    const rack::ModuleValues values = rack::module_default_values(rack::ModuleKind::Expander).values;
    const kavri::Rect plot{10.0f, 20.0f, 110.0f, 80.0f};
    const auto first = expander_curve_point(0, plot, values);
    const auto last = expander_curve_point(64, plot, values);
    for (const kavri::Point& p : first) EXPECT_FLOAT_EQ(p.x, plot.left);
    for (const kavri::Point& p : last) EXPECT_FLOAT_EQ(p.x, plot.right);
    // At 0 dB the input is above both thresholds: no attenuation, the top edge.
    for (const kavri::Point& p : last) EXPECT_FLOAT_EQ(p.y, plot.top);
    // At -96 dB both curves attenuate, never past the bottom.
    for (const kavri::Point& p : first) {
        // Y grows downwards, so a point below the top edge means attenuation. The bottom edge
        // itself is allowed.
        EXPECT_GT(p.y, plot.top);
        EXPECT_LE(p.y, plot.bottom);
    }
}

// The product replaces some slots of the kit's palette and leaves others. In the dark theme
// window, control and accents are its own; in the light one raised and edge are, while control and
// accent must equal the kit's.
TEST(EditorThemeVisuals, TheProductsSlotsOverTheKitsPalette) {
    kavri::testing::HeadlessContext headless;
    kavri::KitContext& kit = headless.kit();
    const kavri::ThemePalette dark_graphite = editor_theme_visuals(ThemeChoice{0x03020001}, kit);
    EXPECT_TRUE(dark_graphite.dark);
    EXPECT_EQ(dark_graphite.window, parse_hex_colour("#0d0c16"));
    EXPECT_EQ(dark_graphite.control, parse_hex_colour("#25233a"));
    EXPECT_EQ(dark_graphite.accent, parse_hex_colour("#7c3aed"));
    EXPECT_EQ(dark_graphite.accent_text, parse_hex_colour("#c4a5ff"));

    const kavri::ThemePalette light_blue = editor_theme_visuals(ThemeChoice{0x00010001}, kit);
    // The kit's own palette for the same packed value serves as the yardstick for the slots left
    // alone.
    const kavri::ThemePalette kit_light_blue =
        kavri::theme_for_appearance(kavri::ThemeRequest::unpack(0x00010001), kit);
    EXPECT_FALSE(light_blue.dark);
    EXPECT_EQ(light_blue.raised, parse_hex_colour("#ffffff"));
    EXPECT_EQ(light_blue.edge, parse_hex_colour("#dcd8ec"));
    EXPECT_EQ(light_blue.control, kit_light_blue.control);
    EXPECT_EQ(light_blue.accent, kit_light_blue.accent);

    // The theme has to be applied first, because resolve_context_theme takes only the kit and
    // reads what was stored there.
    apply_editor_theme(kit, ThemeChoice{0x03020001});
    EXPECT_EQ(kavri::resolve_context_theme(kit).window, dark_graphite.window);
}

}  // namespace
}  // namespace sorvint
