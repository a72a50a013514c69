/*
 * Holds process-wide state for the plug-in: a theme choice that plugin_startup fills from the
 * settings, and two function pointers that can each be registered once. The theme sits behind a
 * mutex, and the first value stored stays. Each pointer is swapped in from null and read with an
 * acquire load, so readers take no lock and see null until a registration succeeds.
 */
#include "sorvint/plugin/abi/plugin_startup.hpp"

#include <atomic>
#include <mutex>

#include "sorvint/state/settings.hpp"

namespace sorvint {

namespace {

std::mutex startup_mutex;
std::optional<ThemeChoice> startup_theme;
std::atomic<EditorAppConstructor> editor_constructor{nullptr};
std::atomic<EditorViewMaker> view_maker{nullptr};

}  // namespace

ThemeChoice load_theme_choice() {
    const auto settings = settings_load();
    if (!settings) return ThemeChoice{};
    return theme_choice_from_settings(settings->appearance.appearance, settings->appearance.accent);
}

void plugin_startup() {
    // Loaded before the lock is taken, so startup_theme_choice never waits on the settings.
    const ThemeChoice loaded = load_theme_choice();
    std::lock_guard lock(startup_mutex);
    if (!startup_theme) startup_theme = loaded;
}

std::optional<ThemeChoice> startup_theme_choice() noexcept {
    std::lock_guard lock(startup_mutex);
    return startup_theme;
}

bool register_editor_state(EditorAppConstructor constructor) noexcept {
    if (constructor == nullptr) return false;
    EditorAppConstructor none = nullptr;
    // Succeeds only from null: a second call returns false and leaves the first constructor in
    // place.
    return editor_constructor.compare_exchange_strong(none, constructor, std::memory_order_acq_rel);
}

EditorAppConstructor registered_editor_state() noexcept { return editor_constructor.load(std::memory_order_acquire); }

bool editor_state_registered() noexcept { return registered_editor_state() != nullptr; }

bool register_editor_view_maker(EditorViewMaker maker) noexcept {
    if (maker == nullptr) return false;
    EditorViewMaker none = nullptr;
    return view_maker.compare_exchange_strong(none, maker, std::memory_order_acq_rel);
}

EditorViewMaker registered_editor_view_maker() noexcept { return view_maker.load(std::memory_order_acquire); }

}  // namespace sorvint
