/*
 * Pins the colours and flags of the theme palettes, the packed form of a theme request and the
 * text of percentages. The palette tests build on one another: the first fixes both bases as
 * literal values, the next applies accents to a base, and the third resolves whole requests, using
 * the base and accent functions to make its expected palette. A wrong base colour therefore shows
 * in the first test, while the later ones check how palettes are chosen and derived.
 */
#include <gtest/gtest.h>

#include <string>

#include "kavri/color_mix.hpp"
#include "kavri/percent_text.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "kavri/theme_palette.hpp"

namespace {

using kavri::AccentColor;
using kavri::Appearance;
using kavri::Color;
using kavri::ThemePalette;

// Every field of a palette as hex text, so that a failure names the field.
std::string describe(const ThemePalette& p) {
    std::string out;
    const auto add = [&out](const char* name, Color c) {
        // The longest names have 11 characters; with "=#", eight hex digits, a space and the
        // terminator that makes 23 bytes. snprintf would cut a longer name short rather than
        // overrun.
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%s=#%02X%02X%02X%02X ", name, c.r, c.g, c.b, c.a);
        out += buffer;
    };
    add("window", p.window);
    add("surface", p.surface);
    add("raised", p.raised);
    add("text", p.text);
    add("weak_text", p.weak_text);
    add("edge", p.edge);
    add("accent", p.accent);
    add("accent_text", p.accent_text);
    add("on_accent", p.on_accent);
    add("accent_tint", p.accent_tint);
    add("control", p.control);
    add("danger", p.danger);
    add("success", p.success);
    add("warning", p.warning);
    // The three flags close the text in a fixed order, so the literals below must keep their words
    // and spaces exactly.
    out += p.reduced_motion ? "reduced " : "motion ";
    out += p.dark ? "dark " : "light ";
    out += p.large_controls ? "large" : "small";
    return out;
}

TEST(ThemePalette, BasesFieldByField) {
    // The literals list the fields in the order of the add calls in describe. A field that is
    // added or moved there needs both literals changed.
    EXPECT_EQ(describe(kavri::dark_palette_base()),
              "window=#0E0F14FF surface=#15171EFF raised=#1D202AFF text=#F4F5FAFF weak_text=#9CA2B2FF "
              "edge=#2D313FFF accent=#4F5DF0FF accent_text=#94A3FFFF on_accent=#FFFFFFFF accent_tint=#1D213BFF "
              "control=#262A36FF danger=#FA786CFF success=#34D399FF warning=#FBBF24FF motion dark large");
    EXPECT_EQ(describe(kavri::light_palette_base()),
              "window=#F8F9FCFF surface=#F0F2F7FF raised=#FFFFFFFF text=#17191FFF weak_text=#5C616EFF "
              "edge=#DFE3ECFF accent=#4353FFFF accent_text=#3442D4FF on_accent=#FFFFFFFF accent_tint=#E2E5F8FF "
              "control=#E8EBF3FF danger=#B91C1CFF success=#0A7248FF warning=#A44800FF motion light large");
}

TEST(ThemePalette, AccentsSetAccentTextAndADerivedTint) {
    struct Case {
        const char* name;
        AccentColor accent;
        bool dark;
        Color accent_color, accent_text;
    };
    // The accents differ between dark and light, so each has two rows. The last row casts a number
    // outside the named accents, which must fall back to blue.
    const Case cases[] = {
        {"blue dark", AccentColor::Blue, true, Color::rgb(0x4F5DF0), Color::rgb(0x94A3FF)},
        {"blue light", AccentColor::Blue, false, Color::rgb(0x4353FF), Color::rgb(0x3442D4)},
        {"teal dark", AccentColor::Teal, true, Color::rgb(0x0F847C), Color::rgb(0x5EEAD4)},
        {"teal light", AccentColor::Teal, false, Color::rgb(0x0B7872), Color::rgb(0x085C58)},
        {"orange dark", AccentColor::Orange, true, Color::rgb(0xCC4E12), Color::rgb(0xFDBA74)},
        {"orange light", AccentColor::Orange, false, Color::rgb(0xC6480E), Color::rgb(0x9C3608)},
        {"graphite dark", AccentColor::Graphite, true, Color::rgb(0x4C505E), Color::rgb(0xD6DAE4)},
        {"graphite light", AccentColor::Graphite, false, Color::rgb(0x2C2F38), Color::rgb(0x282B34)},
        {"value 7 is blue", static_cast<AccentColor>(7), true, Color::rgb(0x4F5DF0), Color::rgb(0x94A3FF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ThemePalette base = c.dark ? kavri::dark_palette_base() : kavri::light_palette_base();
        const ThemePalette p = kavri::apply_accent(base, c.accent);
        EXPECT_EQ(p.accent, c.accent_color);
        EXPECT_EQ(p.accent_text, c.accent_text);
        EXPECT_EQ(p.on_accent, Color::rgb(0xFFFFFF));
        // The tint is mixed from the surface and the new accent, by 0.14 in dark and 0.08 in
        // light. For blue in dark the red channel is 21 + 0.14 * (79 - 21) = 29.1, which is the 1D
        // in the dark base's tint.
        EXPECT_EQ(p.accent_tint, kavri::mix_opaque_color(base.surface, c.accent_color, c.dark ? 0.14f : 0.08f));
        // Puts the three accent fields back and compares the whole palette, so a change to any
        // other compared field fails here.
        ThemePalette rest = p;
        rest.accent = base.accent;
        rest.accent_text = base.accent_text;
        rest.accent_tint = base.accent_tint;
        EXPECT_EQ(rest, base) << "no other field changes";
    }
}

TEST(ThemePalette, AppearanceValuesPickTheBase) {
    // One context serves all cases, so each case must set the system theme again, including to
    // unknown.
    kavri::testing::HeadlessContext headless;
    struct Case {
        const char* name;
        std::uint8_t appearance;
        std::optional<bool> system_dark;
        bool dark;
    };
    // The system theme matters only for value 0, where unknown means light. Values 1 and 2
    // override it, as the light row shows on a dark desktop, and the unnamed value 7 comes out
    // dark.
    const Case cases[] = {
        {"system, unknown theme", 0, std::nullopt, false},
        {"system, dark desktop", 0, true, true},
        {"light", 1, true, false},
        {"dark", 2, std::nullopt, true},
        {"value 7", 7, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless.kit().set_system_dark(c.system_dark);
        // The first two flags are large controls and reduced motion, as the expected palette below
        // shows. Both are the opposite of the base values, so a flag that was not carried over
        // would show.
        const kavri::ThemeRequest request{false, true, static_cast<Appearance>(c.appearance), AccentColor::Teal};
        const ThemePalette p = kavri::theme_for_appearance(request, headless.kit());
        ThemePalette expected = kavri::apply_accent(c.dark ? kavri::dark_palette_base() : kavri::light_palette_base(),
                                                    AccentColor::Teal);
        expected.large_controls = false;
        expected.reduced_motion = true;
        // Compares the text forms, so a failure prints field names beside the colours.
        EXPECT_EQ(describe(p), describe(expected));
    }
}

TEST(ThemeRequest, PacksLowByteFirst) {
    const kavri::ThemeRequest request{true, false, Appearance::Dark, AccentColor::Orange};
    // From the low byte up: large controls 1, reduced motion 0, appearance 2, accent 2.
    EXPECT_EQ(request.packed(), 0x02020001u);
    const auto back = kavri::ThemeRequest::unpack(0x02020001u);
    EXPECT_EQ(back.packed(), request.packed());
}

TEST(FormatPercent, NoBreakSpaceInFourLanguages) {
    struct Case {
        kavri::UiLanguage language;
        const char* expected;
    };
    // The no-break space keeps the number and its sign on one line. English, Japanese and an unset
    // language put the sign directly after the number.
    const Case cases[] = {
        {kavri::UiLanguage::English, "42%"},          {kavri::UiLanguage::French, "42\u00A0%"},
        {kavri::UiLanguage::German, "42\u00A0%"},     {kavri::UiLanguage::Spanish, "42\u00A0%"},
        {kavri::UiLanguage::Russian, "42\u00A0%"},    {kavri::UiLanguage::Japanese, "42%"},
        {kavri::UiLanguage::Unset, "42%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        EXPECT_EQ(kavri::format_percent(c.language, 42), c.expected);
    }
    // The largest 32-bit unsigned value must print in full: it is neither capped at 100 nor turned
    // negative.
    EXPECT_EQ(kavri::format_percent(kavri::UiLanguage::English, 4294967295u), "4294967295%");
}

}  // namespace
