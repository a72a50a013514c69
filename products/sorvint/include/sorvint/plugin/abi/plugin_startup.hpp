#pragma once
// What every factory request does first: reads the theme from settings.json,
// keeping the first result for the editor. How editors and their views are
// built comes from functions the module's entry registers, so that this
// layer reaches the editor's shell only through them.

#include <optional>

#include "sorvint/plugin/state/editor_app.hpp"
#include "sorvint/state/theme_choice.hpp"
#include "vst3/view.h"

namespace sorvint {

struct ComponentObject;

// Makes the editor view of `component` whose editor `constructor` builds;
// null when it cannot. [main-thread]
using EditorViewMaker = Vst3IPlugView* (*)(const ComponentObject& component, EditorAppConstructor constructor);

// [any-thread] Concurrent first callers wait for the one that fills the cell.
void plugin_startup();

// settings_load, then theme_choice_from_settings with its appearance and
// accent; the default (dark, graphite) on any failure.
ThemeChoice load_theme_choice();

// The theme kept by the first plugin_startup; nothing before it ran.
std::optional<ThemeChoice> startup_theme_choice() noexcept;

// [any-thread] Registers how editors are built, once per process: the first
// registration stays (also among concurrent callers); false for a later one
// or a null constructor.
bool register_editor_state(EditorAppConstructor constructor) noexcept;
// The registered constructor; null before any registration.
EditorAppConstructor registered_editor_state() noexcept;
// Whether an editor-state constructor is registered; createView answers
// null until one is.
bool editor_state_registered() noexcept;

// [any-thread] Registers how editor views are made, once per process, as
// register_editor_state does; createView answers null until one is.
bool register_editor_view_maker(EditorViewMaker maker) noexcept;
// The registered maker; null before any registration.
EditorViewMaker registered_editor_view_maker() noexcept;

}  // namespace sorvint
