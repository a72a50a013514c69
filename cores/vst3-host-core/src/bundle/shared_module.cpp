/*
 * Loads a module's library, runs its entry function, obtains its factory and undoes all of that
 * when the last owner lets go. load_shared_module returns the live copy from the registry if there
 * is one; otherwise it loads under the process-wide load lock. The destructor takes the same lock,
 * so a load and a teardown never overlap, and a load that finds a half-dead module waits for its
 * teardown to finish.
 */
#include "vst3host/bundle/shared_module.hpp"

#include <mutex>
#include <utility>

#include "platform_layout.hpp"
#include "vst3host/bundle/module_file.hpp"
#include "vst3host/bundle/module_registry.hpp"

namespace vst3host {

namespace fs = std::filesystem;

namespace {

// Module code runs behind these guards: an exception thrown by a module
// counts as the call failing and never unwinds through the host.
#ifdef _WIN32
using ModuleEntryFn = bool (*)();
// The entry function takes no argument on Windows; the second parameter keeps the call the same on
// each platform.
bool call_module_entry(void* entry, void*) noexcept {
    try {
        return reinterpret_cast<ModuleEntryFn>(entry)();
    } catch (...) {
        return false;
    }
}
#else
using ModuleEntryFn = bool (*)(void*);
// Outside Windows the entry function receives the native library handle.
bool call_module_entry(void* entry, void* library_handle) noexcept {
    try {
        return reinterpret_cast<ModuleEntryFn>(entry)(library_handle);
    } catch (...) {
        return false;
    }
}
#endif
using ModuleExitFn = bool (*)();

// Calls ModuleExit when the library exports it; its result does not matter.
void call_module_exit(const platform::DynamicLibrary& library) noexcept {
    try {
        if (auto exit = library.symbol(detail::kModuleExitName)) reinterpret_cast<ModuleExitFn>(*exit)();
    } catch (...) {
    }
}

Vst3IPluginFactory* call_get_plugin_factory(void* entry) noexcept {
    try {
        return reinterpret_cast<Vst3GetPluginFactory>(entry)();
    } catch (...) {
        return nullptr;
    }
}

void release_factory(Vst3IPluginFactory* factory) noexcept {
    try {
        factory->vtbl->release(factory);
    } catch (...) {
    }
}

}  // namespace

SharedModule::SharedModule(fs::path module_path, fs::path key, Vst3IPluginFactory* factory,
                           std::shared_ptr<platform::DynamicLibrary> library, bool initialized)
    : module_path_(std::move(module_path)),
      key_(std::move(key)),
      factory_(factory),
      library_(std::move(library)),
      initialized_(initialized) {}

// The order matters: the factory's code lives in the library, so it is released before the exit
// function runs and before the library reference is dropped. The registry entry goes last, since a
// waiting loader takes its absence as leave to load the file again.
SharedModule::~SharedModule() {
    const std::lock_guard load(module_load_lock());
    release_factory(factory_);
    if (initialized_) call_module_exit(*library_);
    library_.reset();
    ModuleRegistry::instance().remove_dead(key_);
    module_teardown_finished().notify_all();
}

std::expected<std::shared_ptr<SharedModule>, Vst3HostError> load_shared_module(const fs::path& module_path) {
    fs::path key = module_registry_key(module_path);
    ModuleRegistry& registry = ModuleRegistry::instance();
    // Fast path without the load lock, for a module that is already live.
    if (auto live = registry.find(key)) return live;

    std::unique_lock load(module_load_lock());
    for (;;) {
        // Another thread may have finished loading it while this one waited.
        if (auto live = registry.find(key)) return live;
        // An expired entry means a destructor is still to run or waiting for the lock held here.
        // Loading now could bring the library in again before its exit function has run.
        if (!registry.holds_dead_entry(key)) break;
        // Waiting gives up the load lock, which the destructor needs; the loop then checks both
        // conditions again.
        module_teardown_finished().wait(load);
    }

    auto opened = platform::DynamicLibrary::open(module_path);
    if (!opened) return std::unexpected(Vst3HostError::library_load_failed(module_path, std::move(opened.error())));
    auto library = std::make_shared<platform::DynamicLibrary>(std::move(*opened));

    bool initialized = false;
    // The entry function is optional. Without one, initialized stays false and the exit function
    // is not called later either.
    if (auto entry = library->symbol(detail::kModuleEntryName)) {
        if (!call_module_entry(*entry, library->native_handle())) {
            // A false result and a thrown exception both end here. The exit function is not
            // called, because the entry did not succeed.
            return std::unexpected(Vst3HostError::library_load_failed(module_path, "InitDll returned false"));
        }
        initialized = true;
    }

    Vst3IPluginFactory* factory = nullptr;
    if (auto get_factory = library->symbol(detail::kFactoryEntryName)) {
        factory = call_get_plugin_factory(*get_factory);
    }
    if (factory == nullptr) {
        // No SharedModule exists yet to do this, so the successful entry call is balanced here
        // before the library goes.
        if (initialized) call_module_exit(*library);
        return std::unexpected(Vst3HostError::factory_export_missing(module_path));
    }

    std::shared_ptr<SharedModule> module(
        new SharedModule(module_path, std::move(key), factory, std::move(library), initialized));
    // A registry that cannot take the entry leaves this copy unshared; the
    // load itself stands.
    try {
        // Still under the load lock, so a thread waiting to load the same file finds this entry
        // when its turn comes.
        registry.insert(module);
    } catch (...) {
    }
    return module;
}

std::expected<std::shared_ptr<SharedModule>, Vst3HostError> load_bundle_module(const fs::path& path) {
    auto module_file = resolve_module_file(path);
    if (!module_file) return std::unexpected(std::move(module_file.error()));
    return load_shared_module(*module_file);
}

}  // namespace vst3host
