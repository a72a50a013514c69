#pragma once
// What every factory request does first: registers how editor state is built
// (once per process) and reads the theme from settings.json, keeping the
// first result for the editor.

#include <optional>

#include "sorvint/plugin/abi/theme_choice.hpp"

namespace sorvint {

// [any-thread] Concurrent first callers wait for the one that fills the cell.
void plugin_startup();

// settings_load, then theme_choice_from_settings with its appearance and
// accent; the default (dark, graphite) on any failure.
ThemeChoice load_theme_choice();

// The theme kept by the first plugin_startup; nothing before it ran.
std::optional<ThemeChoice> startup_theme_choice() noexcept;

// Whether an editor-state constructor is registered: none exists yet, so
// createView answers null.
bool editor_state_registered() noexcept;

}  // namespace sorvint
