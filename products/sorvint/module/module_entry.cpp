// The module's only exports. Loading and unloading do nothing; every factory
// request registers the shell's editor and its views, runs the plug-in
// start-up and returns a new factory.

#include "sorvint/plugin/abi/plugin_factory.hpp"
#include "sorvint/plugin/abi/plugin_startup.hpp"
#include "sorvint/shell/editor/editor_view.hpp"

#define SORVINT_EXPORT extern "C" __attribute__((visibility("default")))

SORVINT_EXPORT Vst3IPluginFactory* GetPluginFactory() noexcept {
    sorvint::register_editor_state(sorvint::editor_state_new);
    sorvint::register_editor_view_maker(sorvint::create_editor_view);
    return sorvint::plugin_factory_new();
}

SORVINT_EXPORT bool ModuleEntry(void*) noexcept { return true; }

SORVINT_EXPORT bool ModuleExit() noexcept { return true; }
