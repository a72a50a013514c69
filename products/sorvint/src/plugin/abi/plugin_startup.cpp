#include "sorvint/plugin/abi/plugin_startup.hpp"

#include <mutex>

#include "sorvint/state/settings.hpp"

namespace sorvint {

namespace {

std::mutex startup_mutex;
std::optional<ThemeChoice> startup_theme;

}  // namespace

ThemeChoice load_theme_choice() {
    const auto settings = settings_load();
    if (!settings) return ThemeChoice{};
    return theme_choice_from_settings(settings->appearance.appearance, settings->appearance.accent);
}

void plugin_startup() {
    const ThemeChoice loaded = load_theme_choice();
    std::lock_guard lock(startup_mutex);
    if (!startup_theme) startup_theme = loaded;
}

std::optional<ThemeChoice> startup_theme_choice() noexcept {
    std::lock_guard lock(startup_mutex);
    return startup_theme;
}

bool editor_state_registered() noexcept { return false; }

}  // namespace sorvint
