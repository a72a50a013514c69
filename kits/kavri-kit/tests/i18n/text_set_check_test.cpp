/*
 * Exercises the checker that compares translated tables with the English rows and reports each
 * fault as a line of text. Most cases swap one faulty German table into an otherwise good set of
 * nine and compare the complete list of reports, so a surplus message fails as surely as a lost
 * one. The same checker then runs over the kit's real catalogue, followed by tests that its CJK
 * characters exist in the font atlas and that sample texts are really translated.
 */
#include "kavri/testing/text_set_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "kavri/i18n/kit_texts.hpp"
#include "kavri/kit_context.hpp"

namespace kavri::testing {
namespace {

// The rows cover what the checker looks at: plain text, several placeholders, escaped braces, and
// a plural group made of ".one" and ".other".
constexpr CatalogEntry kEnglish[] = {
    {"a.close", "Close"}, {"a.page", "{start}–{end} of {total}"}, {"a.set", "{{x}}"},
    {"a.count.one", "{count} row"}, {"a.count.other", "{count} rows"},
};
// Same keys in the same order as the English rows. Only the order of placeholders within "a.page"
// differs, which is allowed.
constexpr CatalogEntry kGood[] = {
    {"a.close", "Schließen"}, {"a.page", "{total} 件中 {start}–{end} 件"}, {"a.set", "{{x}}"},
    {"a.count.one", "{count} Zeile"}, {"a.count.other", "{count} Zeilen"},
};

// Nine tables over the same rows except German, which is `german`.
std::vector<std::string> check_with_german(std::span<const CatalogEntry> german) {
    std::vector<LanguageTable> tables;
    // Starts at 1 because byte 0 is English, which is passed to the checker separately as the
    // reference.
    for (int byte = 1; byte <= 9; ++byte) {
        const auto language = static_cast<UiLanguage>(byte);
        // The span type is spelt out so that both branches of the conditional have the same type.
        tables.push_back({language == UiLanguage::German ? german : std::span<const CatalogEntry>(kGood), language});
    }
    return check_text_set(kEnglish, tables);
}

TEST(TextSetCheck, AcceptsReorderedPlaceholders) {
    EXPECT_EQ(check_with_german(kGood), std::vector<std::string>{});
}

TEST(TextSetCheck, NamesEachFaultByLanguageAndKey) {
    // Leaves out the last row, so no later row is shifted and the missing key is the single fault.
    constexpr CatalogEntry kMissing[] = {
        {"a.close", "Schließen"}, {"a.page", "{start}–{end} von {total}"}, {"a.set", "{{x}}"}, {"a.count.one", "{count} Zeile"}};
    constexpr CatalogEntry kExtraPlaceholder[] = {
        {"a.close", "Schließen {name}"}, {"a.page", "{start}–{end} von {total}"}, {"a.set", "{{x}}"},
        {"a.count.one", "{count} Zeile"}, {"a.count.other", "{count} Zeilen"}};
    // One renamed placeholder gives two reports: {total} is now used 0 times where English has 1,
    // and {all} is unknown to English.
    constexpr CatalogEntry kRenamedPlaceholder[] = {
        {"a.close", "Schließen"}, {"a.page", "{start}–{end} von {all}"}, {"a.set", "{{x}}"},
        {"a.count.one", "{count} Zeile"}, {"a.count.other", "{count} Zeilen"}};
    constexpr CatalogEntry kEmpty[] = {
        {"a.close", ""}, {"a.page", "{start}–{end} von {total}"}, {"a.set", "{{x}}"},
        {"a.count.one", "{count} Zeile"}, {"a.count.other", "{count} Zeilen"}};
    // The second "a.close" takes the place of "a.page". That yields the duplicate and a report on
    // the row, counted from 1, but no extra "key is missing" for "a.page".
    constexpr CatalogEntry kDuplicated[] = {
        {"a.close", "Schließen"}, {"a.close", "Zu"}, {"a.set", "{{x}}"},
        {"a.count.one", "{count} Zeile"}, {"a.count.other", "{count} Zeilen"}};
    constexpr CatalogEntry kBraces[] = {
        {"a.close", "Schließen"}, {"a.page", "{start}–{end} von {total}"}, {"a.set", "x}}"},
        {"a.count.one", "{count} Zeile"}, {"a.count.other", "{count} Zeilen"}};
    // 0xC3 announces a two-byte UTF-8 character, and the text ends before its second byte. The
    // escape stands last in the literal because a hex escape would swallow any hex digits after
    // it.
    constexpr CatalogEntry kBadUtf8[] = {
        {"a.close", "Schlie\xC3"}, {"a.page", "{start}–{end} von {total}"}, {"a.set", "{{x}}"},
        {"a.count.one", "{count} Zeile"}, {"a.count.other", "{count} Zeilen"}};
    struct Case {
        const char* name;
        // Borrows one of the arrays above, which live until the test returns.
        std::span<const CatalogEntry> german;
        std::vector<std::string> faults;
    } const cases[] = {
        {"missing key", kMissing, {"de a.count.other: key is missing"}},
        {"extra placeholder", kExtraPlaceholder, {"de a.close: placeholder {name} is not in the English text"}},
        {"renamed placeholder",
         kRenamedPlaceholder,
         {"de a.page: placeholder {total} appears 0 times, English has 1",
          "de a.page: placeholder {all} is not in the English text"}},
        {"empty text", kEmpty, {"de a.close: text is empty"}},
        {"duplicated key", kDuplicated, {"de a.close: key appears twice", "de a.page: row 2 has key \"a.close\" instead"}},
        {"unbalanced braces", kBraces, {"de a.set: escaped braces \"{{\" and \"}}\" differ from the English text"}},
        {"broken UTF-8", kBadUtf8, {"de a.close: text is not valid UTF-8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole list, order included, so the eight good tables must add no report of
        // their own.
        EXPECT_EQ(check_with_german(c.german), c.faults);
    }
}

TEST(TextSetCheck, NamesMissingLanguagesAndPluralGroupsWithoutOther) {
    // The same rows serve as English and as German, which leaves only the plural group and the set
    // of languages to complain about.
    constexpr CatalogEntry kOnlyOne[] = {{"b.count.one", "{count} row"}};
    const LanguageTable tables[] = {{kOnlyOne, UiLanguage::German}, {kOnlyOne, UiLanguage::German}};
    const auto faults = check_text_set(kOnlyOne, tables);
    EXPECT_EQ(faults.front(), "en b.count: plural group has no \".other\" row");
    EXPECT_NE(std::ranges::find(faults, "zh-CN (table): language has no table"), faults.end());
    EXPECT_NE(std::ranges::find(faults, "de (table): language has more than one table"), faults.end());
    // One report for the English plural group, eight for the languages other than German that have
    // no table, and one for the second German table: ten in all.
    EXPECT_EQ(faults.size(), 1u + 8u + 1u);
}

TEST(KitTexts, TheBuiltInTablePassesTheStructuralCheck) {
    const KitContext context;
    EXPECT_EQ(check_text_catalog(kit_text_catalog(context)), std::vector<std::string>{});
}

TEST(KitTexts, EveryCjkCharacterIsInTheFontAtlas) {
    const KitContext context;
    EXPECT_EQ(check_cjk_glyphs(kit_text_catalog(context)), std::vector<std::string>{});
}

TEST(KitTexts, EveryLanguageHasItsOwnTexts) {
    // Texts for which a translation equal to the English one would be a sign of a gap. A key added
    // here must differ from English in all nine languages.
    constexpr std::array kSample = {"action.cancel", "menu.file", "settings.title", "roll.snap_hint", "edit.discard"};
    for (int byte = 1; byte <= 9; ++byte) {
        for (const char* key : kSample) {
            SCOPED_TRACE(std::to_string(byte) + " " + key);
            // A missing translation falls back to the English text and so fails here; a misspelt
            // sample key fails too, because both lookups then return the key.
            EXPECT_NE(lookup_kit_text(static_cast<UiLanguage>(byte), key), lookup_kit_text(UiLanguage::English, key));
        }
    }
}

}  // namespace
}  // namespace kavri::testing
