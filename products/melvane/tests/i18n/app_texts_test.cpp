/*
 * Checks the application's message catalogue from two sides. The tables are tested for structure,
 * for glyphs in the fonts and for filled placeholders; the code is tested by scanning its source
 * files for literal keys and looking each one up in the English table. The kit's checkers return a
 * list of problems, so comparing with an empty list makes a failure print what is wrong. The last
 * test covers how the language stored in a kit context picks the table.
 */
#include "app/i18n/app_texts.hpp"
#include "build_paths.hpp"

#include <gtest/gtest.h>

#include <array>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/window/main_window.hpp"
#include "kavri/i18n/dialog_texts.hpp"
#include "kavri/i18n/kit_texts.hpp"
#include "kavri/i18n/language_state.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/testing/shipped_texts.hpp"
#include "kavri/testing/text_set_check.hpp"
#include "views/workspace/stage_tools.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;
using kavri::UiLanguage;

// Written out by hand and without `Unset`: a new language is covered by the glyph and placeholder
// loops only once it is added here.
constexpr UiLanguage kAllLanguages[] = {
    UiLanguage::English, UiLanguage::SimplifiedChinese, UiLanguage::TraditionalChinese, UiLanguage::Japanese,
    UiLanguage::Korean,  UiLanguage::German,            UiLanguage::French,             UiLanguage::Spanish,
    UiLanguage::Portuguese, UiLanguage::Russian,
};

// The message keys a source text looks up: the literal key given to a
// catalogue lookup ("translate_text(catalog, \"notice.saved\")").
std::set<std::string> looked_up_keys(const std::string& source) {
    // Static, so the pattern is compiled once and not for each source file. `[^;"]*?` may cross
    // line breaks but stops at a semicolon or a quote, so only the first string literal of the
    // same statement can match, and a key needs at least one dot. The `re` delimiter is needed
    // because the pattern itself contains `)"`.
    static const std::regex lookup(
        R"re((translate_text|translate_and_format)\s*\([^;"]*?"([a-z][a-z0-9_]*(\.[a-z0-9_]+)+)")re");
    std::set<std::string> keys;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), lookup); it != std::sregex_iterator(); ++it) {
        keys.insert((*it)[2].str());
    }
    return keys;
}

TEST(AppTexts, EveryLanguagePassesTheStructuralCheck) {
    EXPECT_EQ(kavri::testing::check_text_catalog(app_text_catalog(UiLanguage::English)), std::vector<std::string>{});
}

TEST(AppTexts, EveryCjkCharacterIsInTheFontAtlas) {
    EXPECT_EQ(kavri::testing::check_cjk_glyphs(app_text_catalog(UiLanguage::English)), std::vector<std::string>{});
}

// The window's fonts carry every text the application ships, its kits'
// and its workspace's plug-in menu included, in every language: not "?".
TEST(AppTexts, EveryShippedTextHasAGlyphInTheWindowsFonts) {
    kavri::testing::ShippedTexts texts;
    texts.add(app_text_catalog(UiLanguage::English));
    std::vector<std::string> keys;  // the rows borrow them
    // All keys are made before any row borrows one: a later `push_back` could move the strings and
    // leave the rows dangling. Names such as "fx.0" only number the menu's texts, which have no
    // catalogue keys here.
    for (std::size_t i = 0; i < views::kFxTextCount; ++i) keys.push_back("fx." + std::to_string(i));
    for (const UiLanguage language : kAllLanguages) {
        const views::FxMenuTexts menu = views::fx_menu_texts("fx", {}, language);
        std::vector<kavri::CatalogEntry> rows;
        // Indexing `keys` this way relies on the menu having no more than `kFxTextCount` texts.
        for (std::size_t i = 0; i < menu.texts.size(); ++i) rows.push_back({keys[i], menu.texts[i]});
        texts.add(language, rows);
    }
    EXPECT_EQ(kavri::testing::missing_glyphs(main_window_font_options(), texts.tables()), std::vector<std::string>{});
}

TEST(AppTexts, TheKeyCollectorFindsLookups) {
    const std::string sample =
        "auto a = kavri::translate_text(catalog, \"notice.saved\");\n"
        "auto b = translate_and_format(texts, \"notice.exported_many\", args);\n"
        "auto c = translate_text(catalog, key);  // not a literal\n"
        "auto d = \"menu.file\";\n";
    // The third call has no literal, and its semicolon keeps the search from running on to
    // "menu.file" in the next line. Without this test a broken pattern that finds nothing would
    // let the next test pass.
    EXPECT_EQ(looked_up_keys(sample), (std::set<std::string>{"notice.saved", "notice.exported_many"}));
}

TEST(AppTexts, EveryKeyTheCodeLooksUpIsInTheEnglishTable) {
    const kavri::TextCatalog catalog = app_text_catalog(UiLanguage::English);
    for (const char* folder : {"src", "include"}) {
        // Throws when the folder is missing, so a wrong source path fails the test instead of
        // scanning nothing.
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(build_paths::kAppSourceDir) / folder)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path());
            const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            for (const std::string& key : looked_up_keys(source)) {
                // EXPECT, so that one run lists all missing keys with their files. Keys built at
                // run time are not seen, and table entries that no code uses are not reported.
                EXPECT_TRUE(kavri::find_catalog_entry(catalog.default_entries, key).has_value())
                    << key << " (" << entry.path().string() << ")";
            }
        }
    }
}

TEST(AppTexts, PlaceholdersAreFilledInEveryLanguage) {
    // Both messages get both arguments and each takes the one it names; the exact English
    // sentences at the end show that the spare one leaves no trace.
    const std::vector<kavri::MessageArg> args{{"count", "7"}, {"path", "/takes/lead take.wav"}};
    const kavri::TextCatalog english = app_text_catalog(UiLanguage::English);
    for (const UiLanguage language : kAllLanguages) {
        SCOPED_TRACE(static_cast<int>(language));
        const kavri::TextCatalog catalog = app_text_catalog(language);
        const std::string many = kavri::translate_and_format(catalog, "notice.exported_many", args);
        const std::string saved = kavri::translate_and_format(catalog, "notice.saved", args);
        EXPECT_NE(many.find('7'), std::string::npos) << many;
        EXPECT_NE(saved.find("/takes/lead take.wav"), std::string::npos) << saved;
        // A brace left in either text means a placeholder whose name matches no argument, such as
        // a misspelt one in a translation.
        EXPECT_EQ((many + saved).find('{'), std::string::npos) << many << saved;
        if (language != UiLanguage::English) {
            // The language's own text, not the English fallback.
            EXPECT_NE(many, kavri::translate_and_format(english, "notice.exported_many", args));
        }
    }
    EXPECT_EQ(kavri::translate_and_format(english, "notice.exported_many", args), "Exported 7 studio files");
    EXPECT_EQ(kavri::translate_and_format(english, "notice.saved", args), "Saved /takes/lead take.wav");
}

TEST(AppTexts, TheContextsActiveLanguageChoosesTheTable) {
    kavri::testing::HeadlessContext headless;
    kavri::store_active_language(headless.kit(), UiLanguage::German);
    EXPECT_EQ(kavri::translate_text(app_text_catalog(headless.kit()), "menu.file"), "Datei");
    // Set after German on the same context, so "File" shows that `Unset` falls back to English and
    // that the earlier choice does not linger.
    kavri::store_active_language(headless.kit(), UiLanguage::Unset);
    EXPECT_EQ(kavri::translate_text(app_text_catalog(headless.kit()), "menu.file"), "File");
}

}  // namespace
}  // namespace app
