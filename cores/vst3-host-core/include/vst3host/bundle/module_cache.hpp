#pragma once
// The plug-in host service's own cache of module handles: instances made
// from one module file share one handle while any of them lives.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

#include "vst3host/bundle/shared_module.hpp"
#include "vst3host/host_error.hpp"
#include "vst3host/poisonable_mutex.hpp"

namespace vst3host {

// Owns one strong reference to a SharedModule; processors made from it hold
// the handle, so the module lives as long as any of them.
class ModuleHandle {
public:
    explicit ModuleHandle(std::shared_ptr<SharedModule> module) : module_(std::move(module)) {}

    const SharedModule& module() const { return *module_; }
    const std::shared_ptr<SharedModule>& shared_module() const { return module_; }

private:
    std::shared_ptr<SharedModule> module_;
};

// Module registry key -> weak reference to a handle, under one lock that is
// never held while a module loads. A poisoned lock counts as a miss and
// stores nothing.
class ModuleCache {
public:
    // [any-thread] Entries held, live or dead.
    std::size_t entry_count();

private:
    friend std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> get_or_load_module(
        ModuleCache& cache, const std::filesystem::path& path);

    PoisonableMutex<std::unordered_map<std::string, std::weak_ptr<ModuleHandle>>> entries_;
};

// An empty cache, one per plug-in host service.
std::unique_ptr<ModuleCache> new_module_cache();

// [any-thread] The live handle of the module file of `path` (a bundle or a
// module file), or a new one loaded with load_bundle_module. Two callers
// loading at once both load; the second to finish returns the first's handle.
// Inserting also drops every dead entry. Errors of resolving and loading are
// returned unchanged, and leave the cache as it was.
[[nodiscard]] std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> get_or_load_module(
    ModuleCache& cache, const std::filesystem::path& path);

// [any-thread] load_shared_module of `module_file` in a new handle, without a
// cache (the probe child's single module).
[[nodiscard]] std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> load_module_uncached(
    const std::filesystem::path& module_file);

}  // namespace vst3host
