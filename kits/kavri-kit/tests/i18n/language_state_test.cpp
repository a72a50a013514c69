/*
 * Checks how a chosen UI language is stored, read back and applied at the next start. A choice
 * travels as a locale tag through a KitContext into the JSON store attached to it, and a second
 * context opened on the saved file must then arrive at the same language. Stored values of the
 * wrong type and files that do not parse count as no selection and do not hinder a later save.
 * Without a store the choice lives in the context alone.
 */
#include "kavri/i18n/language_state.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kavri/i18n/language_choice.hpp"
#include "kavri/kit_context.hpp"

namespace kavri {
namespace {

namespace fs = std::filesystem;

// The position in the array is also the enum value, so reordering either one breaks this test:
// index 2 is "zh-Hant", index 5 is "de".
TEST(LanguageState, SelectionTagsAreTheTableOfTen) {
    const char* const expected[] = {"en", "zh-CN", "zh-Hant", "ja", "ko", "de", "fr", "es", "pt", "ru"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(language_selection_tag(static_cast<UiLanguage>(i)), expected[i]);
        // Every stored tag reads back as its own language.
        EXPECT_EQ(static_cast<int>(language_from_locale_tag(expected[i])), i);
    }
    EXPECT_EQ(language_selection_tag(UiLanguage::Unset), std::nullopt);
}

TEST(LanguageState, StoredFilesReadAndWriteAsExpected) {
    // The process id keeps test runs going on at the same time out of each other's folder;
    // remove_all clears what an earlier process with the same id left.
    const fs::path folder = fs::temp_directory_path() / ("kavri-language-state-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "preferences.json";

    struct Case {
        const char* name;
        const char* bytes;            // the file before the start
        std::optional<std::string> selection;  // what is read
        const char* kept_key;         // another key the save keeps (null: none)
    } const cases[] = {
        {"a stored number", R"({"melvane.accent": 3, "kavri.language.selection": 7})", std::nullopt,
         "melvane.accent"},
        {"a stored list", R"({"kavri.language.selection": ["de"], "melvane.appearance": 1})", std::nullopt,
         "melvane.appearance"},
        {"a file that does not parse", R"({"kavri.language.selection": "de")", std::nullopt, nullptr},
        {"a stored tag", R"({"melvane.recent": [], "kavri.language.selection": "ja"})", "ja", "melvane.recent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // file before the store opens it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        {
            // The inner scope ends this context and its store before the file is read back.
            KitContext context;
            context.attach_persisted(PersistedStore::open(file));
            EXPECT_EQ(read_language_selection(context), c.selection);
            persist_language_selection(context, UiLanguage::TraditionalChinese);
            EXPECT_EQ(read_language_selection(context), "zh-Hant");
            ASSERT_TRUE(context.persisted()->save().has_value());
        }
        std::ifstream in(file, std::ios::binary);
        const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(saved.find("kavri.language.active"), std::string::npos);
        if (c.kept_key != nullptr) {
            EXPECT_NE(saved.find(c.kept_key), std::string::npos) << saved;
        }

        // A second start: the stored "zh-Hant" (2) must win over the system locale de_DE, which
        // would give 5.
        KitContext next;
        next.attach_persisted(PersistedStore::open(file));
        init_ui_language(next, std::vector<std::string>{"de_DE"});
        EXPECT_EQ(static_cast<int>(read_active_language(next)), 2);
    }
    fs::remove_all(folder);
}

TEST(LanguageState, WithoutAStoreOnlyTheActiveByteIsWritten) {
    KitContext context;
    persist_language_selection(context, UiLanguage::Russian);
    EXPECT_EQ(read_language_selection(context), std::nullopt);
    EXPECT_EQ(read_language_setting(context), UiLanguage::Russian);
    // Unset clears the earlier Russian, and the setting then resolves to English instead of
    // reporting Unset.
    persist_language_selection(context, UiLanguage::Unset);
    EXPECT_EQ(read_language_setting(context), UiLanguage::English);
}

}  // namespace
}  // namespace kavri
