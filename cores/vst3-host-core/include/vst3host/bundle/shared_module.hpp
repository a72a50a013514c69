#pragma once
// A loaded VST3 module, shared by every user in the process: loaded and
// initialised once per module file, finalised and unloaded when its last user
// lets go.
//
// Lock order: the module load lock before the module registry lock. Module
// code (ModuleEntry, GetPluginFactory, the factory's release, ModuleExit) runs
// only under the load lock, so at most one module initialises or finalises at
// a time in the process.

#include <expected>
#include <filesystem>
#include <memory>

#include "platform/dynamic_library.hpp"
#include "vst3/factory.h"
#include "vst3host/host_error.hpp"

namespace vst3host {

class SharedModule {
public:
    SharedModule(const SharedModule&) = delete;
    SharedModule& operator=(const SharedModule&) = delete;
    // Teardown, under the module load lock: releases the factory, calls
    // ModuleExit when ModuleEntry succeeded, drops the library handle (the
    // last holder unloads it) and removes the registry's dead entry of the key.
    ~SharedModule();

    // The module file exactly as it was passed to the loader.
    const std::filesystem::path& module_path() const { return module_path_; }
    // The module registry key (canonical module path).
    const std::filesystem::path& key() const { return key_; }
    // The factory the module returned; this object owns the one reference it
    // received. Never null while the module lives.
    Vst3IPluginFactory* factory() const { return factory_; }
    const std::shared_ptr<platform::DynamicLibrary>& library() const { return library_; }
    // Whether ModuleEntry was exported and returned true (only then is
    // ModuleExit called at the end).
    bool initialized() const { return initialized_; }

private:
    friend std::expected<std::shared_ptr<SharedModule>, Vst3HostError> load_shared_module(
        const std::filesystem::path& module_path);
    SharedModule(std::filesystem::path module_path, std::filesystem::path key, Vst3IPluginFactory* factory,
                 std::shared_ptr<platform::DynamicLibrary> library, bool initialized);

    std::filesystem::path module_path_;
    std::filesystem::path key_;
    Vst3IPluginFactory* factory_;
    std::shared_ptr<platform::DynamicLibrary> library_;
    bool initialized_;
};

// [any-thread] The live module of `module_path`'s key, or a freshly loaded
// one: the library opened by its absolute path, ModuleEntry called when
// exported, the factory taken from GetPluginFactory; a module of the key
// whose teardown has begun is finalised first. Errors: kind 1 (the
// loader's text, or "InitDll returned false", after which the library is
// unloaded without ModuleExit); kind 2 when GetPluginFactory is missing or
// returns null (ModuleExit runs first when ModuleEntry succeeded).
[[nodiscard]] std::expected<std::shared_ptr<SharedModule>, Vst3HostError> load_shared_module(
    const std::filesystem::path& module_path);

// [any-thread] resolve_module_file, then load_shared_module of its result; a
// resolution error is returned unchanged.
[[nodiscard]] std::expected<std::shared_ptr<SharedModule>, Vst3HostError> load_bundle_module(
    const std::filesystem::path& path);

}  // namespace vst3host
