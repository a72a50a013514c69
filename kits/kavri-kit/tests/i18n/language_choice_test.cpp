/*
 * Checks how the interface language is settled at start-up and changed afterwards. Locale tags are
 * mapped to a language, a list of tags yields the first that maps, and the start-up fixture
 * combines this with a preferences file. A stored selection goes before the environment, and
 * English is the last resort. Each start builds a new KitContext over the same file, so a choice
 * has to be saved to reach the next one.
 */
#include "kavri/i18n/language_choice.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kavri/i18n/language_state.hpp"
#include "kavri/kit_context.hpp"

namespace kavri {
namespace {

namespace fs = std::filesystem;

constexpr UiLanguage L(int value) { return static_cast<UiLanguage>(value); }

// Expected numbers are UiLanguage bytes from 0 to 9, with 10 for a tag that maps to no language.
// Outer spaces, including U+3000 and U+00A0, letter case and a suffix after a dot or @ do not
// count. For Chinese, zh-yue-HK skips yue and takes HK, giving 2, whereas zh-Hans-TW is settled by
// Hans, giving 1. A malformed tag is refused as a whole, so "en-" gives 10 although "en" gives 0.
TEST(LanguageFromLocaleTag, MapsTagsToTheTenLanguages) {
    struct Case {
        std::string tag;
        int expected;
    } const cases[] = {
        {"en", 0},
        {"en_US.UTF-8", 0},
        {"de_DE@euro", 5},
        {"de_DE.UTF-8", 5},
        {"C", 0},
        {"c.UTF-8", 0},
        {"POSIX", 0},
        {" fr-CA ", 6},
        {"\u3000ja-JP\u00A0", 3},
        {"zh", 1},
        {"zh-CN", 1},
        {"zh-SG", 1},
        {"zh-Hans", 1},
        {"zh-Hant", 2},
        {"zh_TW", 2},
        {"zh-HK", 2},
        {"zh-MO", 2},
        {"zh-Hant-CN", 2},
        {"zh-Hans-TW", 1},  // only the subtag after the extensions counts
        {"zh-Latn", 10},
        {"zh-yue-HK", 2},   // extension subtags skipped
        {"zh-419", 1},
        {"pt-BR", 8},
        {"ru", 9},
        {"KO_kr", 4},
        {"es-ES", 7},
        {"eng", 10},
        {"jpn", 10},
        {"it-IT", 10},
        {"", 10},
        {"   ", 10},
        {"en--US", 10},
        {"en-", 10},
        {"-en", 10},
        {"en-US_POSIX1234", 10},  // a subtag of nine characters
        {"en-US\u00e9", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(static_cast<int>(language_from_locale_tag(c.tag)), c.expected);
    }
}

TEST(FirstSupportedLanguage, TakesTheFirstTagThatMaps) {
    struct Case {
        const char* name;
        std::vector<std::string> tags;
        int expected;
    } const cases[] = {
        {"empty list", {}, 10},
        {"only unsupported", {"it-IT", "nl", "xx"}, 10},
        {"first supported wins", {"it-IT", "de-CH", "fr"}, 5},
        {"malformed entries skipped", {"en--US", "zh_TW.UTF-8"}, 2},
        {"English first", {"en_GB", "ja"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<int>(first_supported_language(c.tags)), c.expected);
    }
}

class LanguageStartUp : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep the folders of tests running in parallel apart;
        // the removal that follows clears what an earlier process with the same id may have left
        // behind.
        folder_ = fs::temp_directory_path() / ("kavri-language-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path preferences() const { return folder_ / "preferences.json"; }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a start opens it. Opening truncates the file, so a case does not see the bytes of the one
    // before.
    void write_preferences(const std::string& bytes) const { std::ofstream(preferences(), std::ios::binary) << bytes; }
    std::unique_ptr<KitContext> started(const std::vector<std::string>& environment) const {
        auto context = std::make_unique<KitContext>();
        // The store has to be attached before init_ui_language runs, because the stored selection
        // is read from it.
        context->attach_persisted(PersistedStore::open(preferences()));
        init_ui_language(*context, environment);
        return context;
    }

    const std::vector<std::string> german_{"de_DE.UTF-8"};
    fs::path folder_;
};

TEST_F(LanguageStartUp, NothingStoredTakesTheEnvironmentAndPersistsNothing) {
    const auto context = started(german_);
    EXPECT_EQ(read_active_language(*context), UiLanguage::German);
    EXPECT_EQ(read_language_selection(*context), std::nullopt);
    // The environment's language becomes active without being stored, so a later start follows the
    // environment as it is then.
    EXPECT_EQ(context->persisted()->serialized().find("kavri.language"), std::string::npos);
}

// Here "xx" names no language and 5 is not a string, so both count as no selection. The
// environment decides next, and with "it" and "nl" nothing is left but English.
TEST_F(LanguageStartUp, AStoredSelectionWinsAndAnUnknownOneFallsBack) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> environment;
        UiLanguage expected;
    } const cases[] = {
        {"stored fr over German", R"({"kavri.language.selection": "fr"})", german_, UiLanguage::French},
        {"stored xx falls back to the environment", R"({"kavri.language.selection": "xx"})", german_,
         UiLanguage::German},
        {"stored xx on an English system", R"({"kavri.language.selection": "xx"})", {"en_US.UTF-8"},
         UiLanguage::English},
        {"nothing usable anywhere", R"({"kavri.language.selection": "xx"})", {"it", "nl"}, UiLanguage::English},
        {"a stored number reads as none", R"({"kavri.language.selection": 5})", {"ja_JP"}, UiLanguage::Japanese},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_preferences(c.file);
        EXPECT_EQ(read_active_language(*started(c.environment)), c.expected);
    }
}

TEST_F(LanguageStartUp, AChoiceIsPersistedReadBackAtTheNextStartAndRepaintsAtOnce) {
    {
        const auto context = started(german_);
        // No repaint may be due before the choice, or the deadline found afterwards would not show
        // that the choice asked for it.
        ASSERT_EQ(context->repaint_deadline(), std::nullopt);
        set_active_language(*context, L(2));
        EXPECT_EQ(read_active_language(*context), UiLanguage::TraditionalChinese);
        EXPECT_EQ(context->persisted()->get_string("kavri.language.selection"), "zh-Hant");
        ASSERT_TRUE(context->repaint_deadline().has_value());
        EXPECT_LE(*context->repaint_deadline(), context->now());
        // The save is explicit and the block ends the first context, so the second start can know
        // the choice from the file alone; it must win over the German environment passed again.
        ASSERT_TRUE(context->persisted()->save().has_value());
    }
    EXPECT_EQ(read_active_language(*started(german_)), UiLanguage::TraditionalChinese);
}

TEST(ActiveLanguage, UnsetBeforeAnythingIsStoredReadsAsEnglish) {
    KitContext context;
    // The two readers differ on an empty context: the setting reports Unset as it is, while the
    // active language turns it into English.
    EXPECT_EQ(read_language_setting(context), UiLanguage::Unset);
    EXPECT_EQ(read_active_language(context), UiLanguage::English);
    store_active_language(context, UiLanguage::Korean);
    EXPECT_EQ(read_language_setting(context), UiLanguage::Korean);
}

TEST(ActiveLanguage, OnlyTheTwoChineseLanguagesCountAsChinese) {
    struct Case {
        UiLanguage stored;  // Unset: nothing stored
        bool chinese;
    } const cases[] = {
        {UiLanguage::Unset, false},      {UiLanguage::English, false},  {UiLanguage::SimplifiedChinese, true},
        {UiLanguage::TraditionalChinese, true}, {UiLanguage::Japanese, false}, {UiLanguage::Korean, false},
        {UiLanguage::German, false},     {UiLanguage::French, false},   {UiLanguage::Spanish, false},
        {UiLanguage::Portuguese, false}, {UiLanguage::Russian, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stored));
        // A fresh context for each case keeps a stored language from reaching the next one and
        // leaves the Unset case with nothing stored.
        KitContext context;
        if (c.stored != UiLanguage::Unset) store_active_language(context, c.stored);
        EXPECT_EQ(language_is_chinese(context), c.chinese);
    }
}

}  // namespace
}  // namespace kavri
