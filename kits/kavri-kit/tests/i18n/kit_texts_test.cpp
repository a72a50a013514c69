/*
 * Checks how number texts get a decimal comma and how a text key is looked up in the active
 * language. Both functions fall back to their input: a text that does not qualify as a number
 * keeps its point, and an unknown key comes back as the text. The number test passes the language
 * in directly, while the lookup test sets it on a KitContext.
 */
#include "kavri/i18n/kit_texts.hpp"

#include <gtest/gtest.h>

#include <string>

#include "kavri/i18n/language_choice.hpp"
#include "kavri/kit_context.hpp"

namespace kavri {
namespace {

// U+2212 takes three bytes in UTF-8, so a leading sign can be longer than one char.
constexpr const char* kMinus = "\u2212";

TEST(DecimalPoint, CommaOnlyWhereTheLanguageUsesOneAndTheTextIsANumber) {
    struct Case {
        const char* name;
        UiLanguage language;
        std::string text;
        std::string expected;
    };
    // The whole text has to read as one number with at most one sign: "1.5e3" becomes "1,5e3",
    // while the unit in "1.5 s", the second point in "1.234.5" and the second sign in "+-1.5" each
    // leave the text as it was.
    const Case cases[] = {
        {"German fraction", UiLanguage::German, "0.25", "0,25"},
        {"German minus sign", UiLanguage::German, std::string(kMinus) + "12.5", std::string(kMinus) + "12,5"},
        {"German hyphen minus", UiLanguage::German, "-3.0", "-3,0"},
        {"English unchanged", UiLanguage::English, "0.25", "0.25"},
        {"Japanese unchanged", UiLanguage::Japanese, "0.25", "0.25"},
        {"Korean unchanged", UiLanguage::Korean, "0.25", "0.25"},
        {"Russian two points", UiLanguage::Russian, "1.234.5", "1.234.5"},
        {"Russian with a unit", UiLanguage::Russian, "1.5 s", "1.5 s"},
        {"Russian without a point", UiLanguage::Russian, "12", "12"},
        {"French leading point", UiLanguage::French, ".5", ",5"},
        {"Spanish plus sign", UiLanguage::Spanish, "+1.5", "+1,5"},
        {"Portuguese nan has no point", UiLanguage::Portuguese, "nan", "nan"},
        {"Portuguese exponent", UiLanguage::Portuguese, "1.5e3", "1,5e3"},
        {"two signs", UiLanguage::German, "+-1.5", "+-1.5"},
        {"a lone point", UiLanguage::German, ".", "."},
        {"empty", UiLanguage::German, "", ""},
        {"unset language", UiLanguage::Unset, "0.25", "0.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(localize_decimal_point(c.language, c.text), c.expected);
    }
}

TEST(LocalizedKitText, FollowsTheActiveLanguageAndFallsBackToTheKey) {
    KitContext context;
    EXPECT_EQ(localized_kit_text(context, "settings.title"), "Settings");
    EXPECT_EQ(localized_kit_text(context, "no.such.key"), "no.such.key");
    set_active_language(context, UiLanguage::German);
    EXPECT_EQ(localized_kit_text(context, "settings.title"), "Einstellungen");
    EXPECT_EQ(localized_kit_text(context, "no.such.key"), "no.such.key");
    EXPECT_EQ(active_ui_language(context), UiLanguage::German);
}

}  // namespace
}  // namespace kavri
