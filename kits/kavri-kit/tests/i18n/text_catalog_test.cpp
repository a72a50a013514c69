/*
 * Follows a text key from lookup to the finished string, first on small tables made here and then
 * on the kit's built-in catalogue. A lookup tries the table of the active language, then the
 * English entries, and in the end returns the key itself, so a caller gets something to show in
 * each case. Results are views of table text or of the key, which makes lifetimes part of the
 * contract. The last test covers preset headings, which are chosen by label and language instead
 * of by key.
 */
#include "kavri/i18n/text_catalog.hpp"

#include <gtest/gtest.h>

#include <string>

#include "kavri/i18n/kit_texts.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/kit_context.hpp"

namespace kavri {
namespace {

// English holds all three keys; the other tables leave some out on purpose so that the fallback
// has something to do.
constexpr CatalogEntry kEnglish[] = {{"a.close", "Close"}, {"a.open", "Open"}, {"a.rows", "{n} rows"}};
constexpr CatalogEntry kGerman[] = {{"a.close", "Schließen"}, {"a.rows", "{n} Zeilen"}};
// Holds the one key that kGerman lacks. If lookup went on to a second table of the same language,
// "a.open" would give "Öffnen" and not the expected "Open".
constexpr CatalogEntry kGermanAgain[] = {{"a.open", "Öffnen"}};
constexpr CatalogEntry kJapanese[] = {{"a.close", "閉じる"}};
constexpr LanguageTable kLanguages[] = {
    {kJapanese, UiLanguage::Japanese},
    {kGerman, UiLanguage::German},
    {kGermanAgain, UiLanguage::German},  // never consulted: only the first table of a language is
};

// For German "a.open" the first German table misses and English answers "Open"; "a.nowhere" misses
// in both and comes back as the key. Korean has no table here and Unset is no language, so both go
// straight to English.
TEST(TranslateText, FallsBackToEnglishThenToTheKey) {
    struct Case {
        const char* name;
        UiLanguage active;
        const char* key;
        std::string expected;
    } const cases[] = {
        {"a hit in the active language", UiLanguage::German, "a.close", "Schließen"},
        {"a miss falls back to English", UiLanguage::German, "a.open", "Open"},
        {"another language's table", UiLanguage::Japanese, "a.close", "閉じる"},
        {"a language without a table", UiLanguage::Korean, "a.close", "Close"},
        {"unset reads English", UiLanguage::Unset, "a.close", "Close"},
        {"English", UiLanguage::English, "a.close", "Close"},
        {"a key missing everywhere", UiLanguage::German, "a.nowhere", "a.nowhere"},
        {"a prefix is no match", UiLanguage::English, "a.clos", "a.clos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(translate_text(TextCatalog{kEnglish, kLanguages, c.active}, c.key), c.expected);
    }
}

TEST(TranslateText, TheResultBorrowsStaticTextOrTheKey) {
    const TextCatalog catalog{kEnglish, kLanguages, UiLanguage::German};
    // Equal addresses, not just equal characters, prove that the text is handed out from the table
    // without a copy.
    EXPECT_EQ(translate_text(catalog, "a.close").data(), kGerman[0].text.data());
    // The key is a named string because the result may point into it; a temporary key would be
    // gone before the result is used.
    const std::string key = "a.unknown";
    EXPECT_EQ(translate_text(catalog, key).data(), key.data());
    EXPECT_EQ(find_catalog_entry(kEnglish, "a.open"), "Open");
    // Keys have to match in full length: "a.opener" begins with an existing key and still finds
    // nothing.
    EXPECT_EQ(find_catalog_entry(kEnglish, "a.opener"), std::nullopt);
}

TEST(TranslateAndFormat, FillsTheTranslatedTemplateOrTheKey) {
    const TextCatalog catalog{kEnglish, kLanguages, UiLanguage::German};
    const MessageArg args[] = {{"n", "12"}};
    EXPECT_EQ(translate_and_format(catalog, "a.rows", args), "12 Zeilen");
    // An unknown key serves as its own template, so its {n} is filled as well.
    EXPECT_EQ(translate_and_format(catalog, "missing {n}", args), "missing 12");
}

// Unset reads the English text here too, and an unknown key comes back unchanged even in a
// language that has a table.
TEST(KitTexts, TheBuiltInTableInItsLanguages) {
    struct Case {
        UiLanguage language;
        const char* key;
        std::string expected;
    } const cases[] = {
        {UiLanguage::English, "window.close", "Close"},
        {UiLanguage::English, "roll.strip", "1/16 triplet"},
        {UiLanguage::English, "search.placeholder", "Search…"},
        {UiLanguage::German, "window.close", "Schließen"},
        {UiLanguage::Russian, "window.close", "Закрыть"},
        {UiLanguage::Japanese, "page.summary", "{total} 件中 {start}–{end} 件"},
        {UiLanguage::Korean, "page.summary", "전체 {total}개 중 {start}–{end}개"},
        {UiLanguage::Unset, "window.close", "Close"},
        {UiLanguage::French, "no.such.key", "no.such.key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(lookup_kit_text(c.language, c.key), c.expected);
    }
    const KitContext context;
    const auto catalog = kit_text_catalog(context);
    // The number of rows and the first and last key are pinned, so adding or removing a row, or
    // moving one to either end, means changing these lines too.
    EXPECT_EQ(catalog.default_entries.size(), 121u);
    EXPECT_EQ(catalog.default_entries.front().key, "window.close");
    EXPECT_EQ(catalog.default_entries.back().key, "roll.strip");
}

TEST(KitTexts, PageSummaryInEveryLanguage) {
    // Ordered by language byte, 0 for English to 9 for Russian, as the loop below casts the index
    // to the enum.
    const char* const expected[] = {
        "1–20 of 85",     "第 1–20 项，共 85 项", "第 1–20 項，共 85 項", "85 件中 1–20 件", "전체 85개 중 1–20개",
        "1–20 von 85",    "1–20 sur 85",          "1–20 de 85",          "1–20 de 85",       "1–20 из 85",
    };
    const MessageArg args[] = {{"start", "1"}, {"end", "20"}, {"total", "85"}};
    for (int language = 0; language < 10; ++language) {
        SCOPED_TRACE(language);
        // The arguments are given as start, end, total, while Chinese, Japanese and Korean texts
        // place them in another order; names and not positions decide what goes where.
        EXPECT_EQ(format_message(lookup_kit_text(static_cast<UiLanguage>(language), "page.summary"), args),
                  expected[language]);
    }
}

TEST(KitTexts, TheCatalogueFollowsTheActiveLanguage) {
    KitContext context;
    // A context in which no language was set reads English.
    EXPECT_EQ(translate_text(kit_text_catalog(context), "window.close"), "Close");
    set_active_language(context, UiLanguage::French);
    // The catalogue is asked for again after the change, since the active language is held in the
    // catalogue value itself.
    EXPECT_EQ(kit_text_catalog(context).active, UiLanguage::French);
    EXPECT_EQ(translate_text(kit_text_catalog(context), "window.close"), "Fermer");
    EXPECT_EQ(translate_text(kit_text_catalog(context), "window.minimize"), "Réduire");
}

TEST(LocalizePresetCategory, HeadingsByLabelAndLanguage) {
    struct Case {
        const char* label;
        // A plain number instead of the enum, so that a row can also pass 10, one past the last
        // language.
        int language;
        std::string expected;
    } const cases[] = {
        {"Choir", 5, "Chor"},         {"Choir", 6, "Chœur"},     {"Choir", 8, "Coral"},
        {"FX", 1, "创意特效"},         {"R&B", 2, "R&B / 饒舌"},   {"Pop", 3, "ポップ"},
        {"Broadcast", 9, "Эфир"},     {"User", 2, "使用者預設"}, {"Studio", 4, "스튜디오"},
        {"Pop", 5, "Pop"},            // a dash cell
        {"Studio", 6, "Studio"},      // a dash cell
        {"choir", 5, "choir"},        // compared case-sensitively
        {"Ambient", 3, "Ambient"},    // an unknown label
        {"Voice", 0, "Voice"},        // English
        {"Voice", 10, "Voice"},       // not a resolved language
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.language));
        // Whatever has no heading of its own returns the label as given: a dash cell, an unknown
        // or differently cased label, English, or a byte outside the ten languages.
        EXPECT_EQ(localize_preset_category(c.label, static_cast<UiLanguage>(c.language)), c.expected);
    }
}

}  // namespace
}  // namespace kavri
