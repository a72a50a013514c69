/*
 * Checks how the app's preferences are read from a key-value store, written back to it and located
 * on disk. The fixture gives a test its own temporary directory, and store_with fills a store
 * there, which is then attached to a headless UI context and read through load_preferences. The
 * expected record and its optional warning are compared as a pair, because a bad value has to fall
 * back to a default without disturbing its neighbours. The language is treated apart, since it can
 * also come from an environment variable.
 */
#include "app/state/preferences/app_preferences.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kavri/i18n/language_choice.hpp"
#include "kavri/i18n/language_state.hpp"
#include "kavri/testing/headless_context.hpp"
#include "scoped_environment.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;
using kavri::UiLanguage;

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "melvane-prefs-XXXXXX").string();
        // mkdtemp replaces the trailing X's inside the buffer it is given, so pattern has to be a
        // writable string and dir_ may only be taken from it afterwards. A fatal failure in SetUp
        // keeps the test body from running.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A store holding `values` (key, text) and, when given, the recent paths.
    kavri::PersistedStore store_with(const std::vector<std::pair<std::string, std::string>>& values,
                                     const std::optional<std::vector<std::string>>& recent = std::nullopt) {
        auto store = kavri::PersistedStore::open(dir_ / "preferences.json");
        for (const auto& [key, value] : values) store.set_string(key, value);
        // With no list given the key stays unset, which is a different input from a stored empty
        // list.
        if (recent) store.set_string_list(kRecentKey, *recent);
        return store;
    }

    fs::path dir_;
};

TEST_F(PreferencesTest, ReadsEachStoredKeyOnItsOwn) {
    // The same three paths twice: as the record holds them for the comparison, and as plain
    // strings for the store.
    const RecentPaths three{"/takes/one.wav", "/takes/two.wav", "/projects/song.melvane"};
    const std::vector<std::string> three_texts{"/takes/one.wav", "/takes/two.wav", "/projects/song.melvane"};
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> values;
        std::optional<std::vector<std::string>> recent;
        Appearance appearance;
        Accent accent;
        RecentPaths recent_paths;
        // Holds the full expected text, or nullopt when the load must stay silent. In the cases
        // below the unknown appearance "neon" warns, while the unknown accent "pink" falls back to
        // Orange without a word.
        std::optional<std::string> warning;
    } const cases[] = {
        {"nothing stored", {}, std::nullopt, Appearance::Dark, Accent::Orange, {}, std::nullopt},
        {"system", {{"melvane.appearance", "system"}}, std::nullopt, Appearance::System, Accent::Orange, {},
         std::nullopt},
        {"light", {{"melvane.appearance", "light"}, {"melvane.accent", "blue"}}, std::nullopt, Appearance::Light,
         Accent::Blue, {}, std::nullopt},
        {"dark", {{"melvane.appearance", "dark"}, {"melvane.accent", "graphite"}}, std::nullopt, Appearance::Dark,
         Accent::Graphite, {}, std::nullopt},
        {"an unknown appearance loses only itself",
         {{"melvane.appearance", "neon"}, {"melvane.accent", "teal"}}, three_texts, Appearance::Dark, Accent::Teal,
         three, "Unrecognized saved appearance preference: neon"},
        {"an unknown accent", {{"melvane.accent", "pink"}}, std::nullopt, Appearance::Dark, Accent::Orange, {},
         std::nullopt},
        {"recent paths: repeats fall away, newest first",
         {},
         std::vector<std::string>{"/a.wav", "/b.wav", "/a.wav", ""},
         Appearance::Dark,
         Accent::Orange,
         {"/a.wav", "/b.wav"},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kavri::testing::HeadlessContext headless;
        headless.kit().attach_persisted(store_with(c.values, c.recent));
        // The language text is passed in, so the result does not depend on the environment the
        // tests run in.
        const LoadedPreferences loaded = load_preferences(headless.kit(), std::string("en"));
        EXPECT_EQ(loaded.preferences.appearance, c.appearance);
        EXPECT_EQ(loaded.preferences.accent, c.accent);
        EXPECT_EQ(loaded.preferences.recent_paths, c.recent_paths);
        EXPECT_EQ(loaded.warning, c.warning);
    }
}

// Puts an integer where text belongs and text where a list belongs. Both fall back to the default
// with no warning, unlike an unknown text under the appearance key, which is reported.
TEST_F(PreferencesTest, AWrongTypeReadsAsAbsent) {
    kavri::testing::HeadlessContext headless;
    auto store = store_with({});
    store.set_integer(kAppearanceKey, 1);
    store.set_string(kRecentKey, "/not/a/list.wav");
    headless.kit().attach_persisted(std::move(store));
    const LoadedPreferences loaded = load_preferences(headless.kit(), std::string("en"));
    EXPECT_EQ(loaded.preferences.appearance, Appearance::Dark);
    EXPECT_TRUE(loaded.preferences.recent_paths.empty());
    EXPECT_FALSE(loaded.warning.has_value());
}

TEST_F(PreferencesTest, WithoutAStoreTheDefaultsHold) {
    kavri::testing::HeadlessContext headless;
    const LoadedPreferences loaded = load_preferences(headless.kit(), std::string("fr_FR.UTF-8"));
    // The fields are given in declaration order: recent paths, appearance, accent, language.
    // French comes from "fr_FR.UTF-8", so the region and encoding parts must not stop the match.
    EXPECT_EQ(loaded.preferences, (AppPreferences{{}, Appearance::Dark, Accent::Orange, UiLanguage::French}));
    EXPECT_FALSE(loaded.warning.has_value());
}

// The store holds "ja" in each case, so Japanese in the result means the variable was passed over.
// The tag "xx" still counts as an override and ends at English, whereas text that is not UTF-8 is
// treated like an unset variable.
TEST_F(PreferencesTest, TheLanguageVariableOverridesTheStoredChoiceForTheRun) {
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        UiLanguage expected;
    } const cases[] = {
        {"a German tag", "de-DE", UiLanguage::German},
        {"a tag of no supported language", "xx", UiLanguage::English},
        {"not UTF-8: the stored choice", std::string("de\xff"), UiLanguage::Japanese},
        {"unset: the stored choice", std::nullopt, UiLanguage::Japanese},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kavri::testing::HeadlessContext headless;
        headless.kit().attach_persisted(store_with({{std::string(kavri::kLanguageSelectionKey), "ja"}}));
        const LoadedPreferences loaded = load_preferences(headless.kit(), c.variable);
        EXPECT_EQ(loaded.preferences.ui_language, c.expected);
        // Loading also has to put the resolved language into the context, not only into the
        // returned record.
        EXPECT_EQ(kavri::read_active_language(headless.kit()), c.expected);
        // The user's own choice outlives the override.
        EXPECT_EQ(kavri::read_language_selection(headless.kit()), "ja");
    }
}

TEST_F(PreferencesTest, TheVariableIsReadFromTheEnvironment) {
    testing::ScopedEnvironment environment;
    environment.set(kLanguageVariable, "ru_RU.UTF-8");
    kavri::testing::HeadlessContext headless;
    // The form without a language argument is the one that looks the variable up, so it has to be
    // set before this call.
    EXPECT_EQ(load_preferences(headless.kit()).preferences.ui_language, UiLanguage::Russian);
}

TEST_F(PreferencesTest, StoreThenLoadGivesTheSameRecord) {
    const AppPreferences saved{{"/takes/new take.wav", "/projects/a.melvane", "/projects/b.melvane"},
                               Appearance::Light,
                               Accent::Teal,
                               UiLanguage::Spanish};
    auto store = store_with({});
    store_preferences(store, saved);
    // The second store below is opened from the path alone, so the values must have reached the
    // file by then. Stopping here keeps a failed write from showing up as a wrong record.
    ASSERT_TRUE(store.save().has_value());

    kavri::testing::HeadlessContext headless;
    headless.kit().attach_persisted(kavri::PersistedStore::open(dir_ / "preferences.json"));
    // Spanish is set on the new context by hand, so this test does not show that store_preferences
    // writes the language. With nullopt as the variable, load_preferences keeps this choice.
    kavri::set_active_language(headless.kit(), UiLanguage::Spanish);
    const LoadedPreferences loaded = load_preferences(headless.kit(), std::nullopt);
    EXPECT_EQ(loaded.preferences, saved);
    EXPECT_FALSE(loaded.warning.has_value());
}

// Needs no PreferencesTest directory, since only the composed path is compared and no store is
// opened.
TEST(PreferencesFolder, LiesInTheRoamingFolder) {
    testing::ScopedEnvironment environment;
    environment.set("XDG_CONFIG_HOME", "/config/of/user");
    EXPECT_EQ(preferences_path(), fs::path("/config/of/user/Quelor Software/Melvane/preferences.json"));
}

}  // namespace
}  // namespace app
