#pragma once
// The appearance preferences kept in the kit's persisted store between runs
// ("melvane.appearance", "melvane.accent", "melvane.recent"; the kit keeps
// "kavri.language.selection" beside them), and the UI language of the run.
//
// [UI thread]

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/state/notices/recent_paths.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/persisted_store.hpp"
#include "kavri/ui_language.hpp"

namespace app {

inline constexpr std::string_view kAppearanceKey = "melvane.appearance";
inline constexpr std::string_view kAccentKey = "melvane.accent";
inline constexpr std::string_view kRecentKey = "melvane.recent";
// A locale tag ("de-DE") that sets the UI language for the run.
inline constexpr const char* kLanguageVariable = "MELVANE_LANGUAGE";

enum class Appearance : std::uint8_t { System = 0, Light = 1, Dark = 2 };
enum class Accent : std::uint8_t { Blue = 0, Teal = 1, Orange = 2, Graphite = 3 };

// "system", "light", "dark"; "blue", "teal", "orange", "graphite".
std::string_view appearance_word(Appearance appearance);
std::string_view accent_word(Accent accent);

struct AppPreferences {
    RecentPaths recent_paths;
    Appearance appearance = Appearance::Dark;
    Accent accent = Accent::Orange;
    kavri::UiLanguage ui_language = kavri::UiLanguage::English;

    friend bool operator==(const AppPreferences&, const AppPreferences&) = default;
};

struct LoadedPreferences {
    AppPreferences preferences;
    // "Unrecognized saved appearance preference: <word>" when the stored
    // appearance is none of the three (the default is then used); shown as
    // the first notice.
    std::optional<std::string> warning;
};

// Chooses the UI language (`language_tag`, the value of MELVANE_LANGUAGE, when
// given and valid UTF-8: its language, English when it names none, active for
// this run only; else the kit's start-up choice, made active and persisted)
// and reads each stored key on its own: a missing store gives the defaults,
// an unknown word the key's default.
LoadedPreferences load_preferences(kavri::KitContext& context, const std::optional<std::string>& language_tag);
// The same with MELVANE_LANGUAGE read from the environment.
LoadedPreferences load_preferences(kavri::KitContext& context);

// Writes the three keys (the recent paths as a list of texts); saving the
// store is the shell's business.
void store_preferences(kavri::PersistedStore& store, const AppPreferences& preferences);

// The application's configuration folder: "Quelor Software/Melvane" in the
// roaming data folder; none when the user has no home. Not created here.
std::optional<std::filesystem::path> app_config_folder();
// "preferences.json" in app_config_folder().
std::optional<std::filesystem::path> preferences_path();

}  // namespace app
