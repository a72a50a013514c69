/*
 * Loads and stores the user's preferences and settles the interface language. Loading chooses the
 * language first, because that works without a store, and then reads appearance, accent and recent
 * paths from the store if there is one. A missing key leaves the default in place. Storing writes
 * the same three keys but not the language, which goes through the toolkit's own language
 * functions.
 */
#include "app/state/preferences/app_preferences.hpp"

#include <array>
#include <ranges>

#include "kavri/i18n/language_choice.hpp"
#include "kavri/i18n/language_state.hpp"
#include "platform/environment.hpp"
#include "platform/known_folders.hpp"
#include "platform/process.hpp"

namespace app {

namespace {

// A word's index is its enum value in both directions, so "light" stands for value 1. Words and
// enum must keep the same order, or saved words change their meaning.
constexpr std::array<std::string_view, 3> kAppearanceWords = {"system", "light", "dark"};
constexpr std::array<std::string_view, 4> kAccentWords = {"blue", "teal", "orange", "graphite"};
constexpr std::string_view kAppearanceWarning = "Unrecognized saved appearance preference: ";

// The match is exact, including case: "dark" gives index 2, "Dark" gives nothing.
template <class Enum, std::size_t N>
std::optional<Enum> from_word(const std::array<std::string_view, N>& words, std::string_view word) {
    for (std::size_t i = 0; i < N; ++i) {
        if (words[i] == word) return static_cast<Enum>(i);
    }
    return std::nullopt;
}

kavri::UiLanguage choose_language(kavri::KitContext& context, const std::optional<std::string>& tag) {
    kavri::init_ui_language(context);
    // A tag that the lossy conversion alters is not valid UTF-8 and is passed over as if none had
    // been given.
    if (tag && platform::utf8_lossy(*tag) == *tag) {
        kavri::UiLanguage language = kavri::language_from_locale_tag(*tag);
        // A readable tag without a matching language leads to English, not to the stored choice.
        if (language == kavri::UiLanguage::Unset) language = kavri::UiLanguage::English;
        // For this run: the user's stored choice stays as it is.
        kavri::store_active_language(context, language);
        return language;
    }
    const kavri::UiLanguage language = kavri::read_active_language(context);
    kavri::set_active_language(context, language);
    return language;
}

}  // namespace

std::string_view appearance_word(Appearance appearance) {
    // at() throws for a value that has no word instead of reading past the array.
    return kAppearanceWords.at(static_cast<std::size_t>(appearance));
}
std::string_view accent_word(Accent accent) { return kAccentWords.at(static_cast<std::size_t>(accent)); }

LoadedPreferences load_preferences(kavri::KitContext& context, const std::optional<std::string>& language_tag) {
    LoadedPreferences loaded;
    AppPreferences& preferences = loaded.preferences;
    preferences.ui_language = choose_language(context, language_tag);
    const kavri::PersistedStore* store = context.persisted();
    if (store == nullptr) return loaded;

    // Each key on its own: one bad word does not lose the others.
    if (const auto word = store->get_string(kAppearanceKey)) {
        if (const auto appearance = from_word<Appearance>(kAppearanceWords, *word)) {
            preferences.appearance = *appearance;
        } else {
            // The default appearance stays in force, and the warning carries the rejected word.
            loaded.warning = std::string(kAppearanceWarning) + *word;
        }
    }
    if (const auto word = store->get_string(kAccentKey)) {
        // An unknown accent word falls back to orange without a warning.
        preferences.accent = from_word<Accent>(kAccentWords, *word).value_or(Accent::Orange);
    }
    if (const auto texts = store->get_string_list(kRecentKey)) {
        // Oldest first, so that the newest ends in front; duplicates and extras fall away.
        for (const std::string& text : *texts | std::views::reverse) {
            // A stored list a, b, c is pushed as c, b, a and so comes out as a, b, c again.
            if (!text.empty()) push_recent_path(preferences.recent_paths, text);
        }
    }
    return loaded;
}

LoadedPreferences load_preferences(kavri::KitContext& context) {
    return load_preferences(context, platform::environment_variable(kLanguageVariable));
}

void store_preferences(kavri::PersistedStore& store, const AppPreferences& preferences) {
    store.set_string(kAppearanceKey, appearance_word(preferences.appearance));
    store.set_string(kAccentKey, accent_word(preferences.accent));
    std::vector<std::string> texts;
    texts.reserve(preferences.recent_paths.size());
    // Written newest first, the order that loading relies on.
    for (const auto& path : preferences.recent_paths) texts.push_back(path.string());
    store.set_string_list(kRecentKey, texts);
}

// Builds the path without creating the folder; without a roaming folder there is no result, and
// preferences_path passes that on.
std::optional<std::filesystem::path> app_config_folder() {
    const auto roaming = platform::roaming_data_folder();
    if (!roaming) return std::nullopt;
    return *roaming / "Quelor Software" / "Melvane";
}

std::optional<std::filesystem::path> preferences_path() {
    const auto folder = app_config_folder();
    if (!folder) return std::nullopt;
    return *folder / "preferences.json";
}

}  // namespace app
