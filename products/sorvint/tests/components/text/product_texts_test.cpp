/*
 * Pins down how finished English texts are turned into the selected language. localize_text takes
 * a whole text such as "-3.5 dB", localize_number takes seconds as a number, and localize_owned
 * looks up a key. The first two tests use the product's real catalogue, so a changed translation
 * can fail them, while the last builds a tiny catalogue to show the order of fallbacks.
 */
#include "sorvint/components/text/product_texts.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sorvint {
namespace {

using kavri::UiLanguage;

// A text that is a key as a whole is translated whole, even when it starts with a number, as the
// help line with "100%" does. Otherwise the number gets the language's decimal sign and the unit
// its template: "-3.5 dB" becomes "-3,5 дБ" in Russian. A unit without a template stays, as in
// "0,3 dBTP", and so does a text that is neither key nor value. "1.2.3" is no decimal number, so
// its points stay while the unit is still translated.
TEST(ProductTexts, ValueTextsAndLookups) {
    struct Case {
        const char* name;
        UiLanguage language;
        const char* text;
        const char* expected;
    } const cases[] = {
        {"decibels, English", UiLanguage::English, "-3.5 dB", "-3.5 dB"},
        {"decibels, German comma", UiLanguage::German, "-3.5 dB", "-3,5 dB"},
        {"decibels, Russian unit", UiLanguage::Russian, "-3.5 dB", "-3,5 дБ"},
        {"minus sign stays", UiLanguage::French, "\u221212.0 dB", "\u221212,0 dB"},
        {"percent, French no-break space", UiLanguage::French, "50%", "50\u00a0%"},
        {"percent, Portuguese", UiLanguage::Portuguese, "50%", "50%"},
        {"true peak appended, no lookup", UiLanguage::Spanish, "0.3 dBTP", "0,3 dBTP"},
        {"full scale appended, no lookup", UiLanguage::Russian, "-1.0 dBFS", "-1,0 dBFS"},
        {"help line in English", UiLanguage::English, "100% uses the standard knee. 0% makes it hard.",
         "100% uses the standard knee. 0% makes it hard."},
        {"help line looked up whole", UiLanguage::German, "100% uses the standard knee. 0% makes it hard.",
         "100\u00a0% nutzt das normale Knie. 0\u00a0% macht es hart."},
        {"bare number", UiLanguage::German, "42", "42"},
        {"bare decimal", UiLanguage::Portuguese, "0.25", "0,25"},
        {"points kept, template used", UiLanguage::Russian, "1.2.3 Hz", "1.2.3 Гц"},
        {"semitones template", UiLanguage::German, "+7 st", "+7 Ht."},
        {"seconds after the number, Korean", UiLanguage::Korean, "2.0 s", "2.0초"},
        {"plus sign then text looked up whole", UiLanguage::German, "+ Add FX", "+ Add FX"},
        {"key without number", UiLanguage::French, "Empty chain", "Chaîne vide"},
        {"preset name unchanged", UiLanguage::German, "Airy Lead Stack", "Airy Lead Stack"},
        {"traditional Chinese table", UiLanguage::TraditionalChinese, "Audio engine", "音訊引擎"},
        {"simplified Chinese table", UiLanguage::SimplifiedChinese, "Audio engine", "音频引擎"},
        {"unset reads as English", UiLanguage::Unset, "-3.5 dB", "-3.5 dB"},
    };
    for (const auto& c : cases) {
        // Several rows share the same text, so the row's name is what identifies a failure.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(localize_text(text_catalog_for(c.language), c.text), c.expected);
    }
}

// The number is rounded and padded to two places before the language's decimal sign and template
// apply: 0.126 gives "0.13초" and 12.0 gives "12.00 s".
TEST(ProductTexts, SecondsHaveTwoDecimalsInTheLanguagesForm) {
    struct Case {
        UiLanguage language;
        double seconds;
        const char* expected;
    } const cases[] = {
        {UiLanguage::English, 1.5, "1.50 s"},  {UiLanguage::German, 1.5, "1,50 s"},
        {UiLanguage::Russian, 1.5, "1,50 с"},  {UiLanguage::Japanese, 1.5, "1.50 秒"},
        {UiLanguage::Korean, 0.126, "0.13초"}, {UiLanguage::English, 12.0, "12.00 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        EXPECT_EQ(localize_number(text_catalog_for(c.language), c.seconds), c.expected);
    }
}

TEST(ProductTexts, OwnedLookupFallsBackToEnglishThenToTheKey) {
    constexpr kavri::CatalogEntry english[] = {{"Mix", "Mix"}, {"Hall", "Hall"}, {"{value} dB", "{value} dB"}};
    // German has one entry only, so the other lookups have to go past its table.
    constexpr kavri::CatalogEntry german[] = {{"Mix", "Mischung"}};
    const kavri::LanguageTable languages[] = {{german, UiLanguage::German}};
    const kavri::TextCatalog catalog{english, languages, UiLanguage::German};
    // "Mix" is found in the German table, "Hall" only among the English entries, and "Plate" in
    // neither, so the key itself comes back.
    EXPECT_EQ(localize_owned(catalog, "Mix"), "Mischung");
    EXPECT_EQ(localize_owned(catalog, "Hall"), "Hall");
    EXPECT_EQ(localize_owned(catalog, "Plate"), "Plate");
    // The template missing from the German table comes from English.
    EXPECT_EQ(localize_text(catalog, "-6.0 dB"), "-6,0 dB");
}

}  // namespace
}  // namespace sorvint
