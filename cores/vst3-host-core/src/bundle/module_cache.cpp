/*
 * Shares one ModuleHandle among callers that ask one cache for the same module file. The cache
 * holds weak references, so the callers' handles decide how long a module lives. A lookup resolves
 * the bundle path to a file, tries the cache, loads without the lock, then checks again before
 * storing.
 */
#include "vst3host/bundle/module_cache.hpp"

#include <utility>

#include "vst3host/bundle/module_file.hpp"

namespace vst3host {

namespace fs = std::filesystem;

std::size_t ModuleCache::entry_count() {
    auto entries = entries_.lock();
    return entries->size();
}

std::unique_ptr<ModuleCache> new_module_cache() { return std::make_unique<ModuleCache>(); }

std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> get_or_load_module(ModuleCache& cache,
                                                                                const fs::path& path) {
    auto module_file = resolve_module_file(path);
    if (!module_file) return std::unexpected(std::move(module_file.error()));
    // Keyed by the resolved file, so a bundle path and the path of the module inside it can share
    // an entry.
    const std::string key = module_registry_key(*module_file).native();
    {
        auto entries = cache.entries_.lock();
        if (!entries.poisoned()) {
            const auto it = entries->find(key);
            if (it != entries->end()) {
                if (auto live = it->second.lock()) return live;
            }
        }
    }

    // Loaded without the cache lock; a handle that loses the race below is
    // dropped after the lock is released.
    auto module = load_bundle_module(*module_file);
    if (!module) return std::unexpected(std::move(module.error()));
    auto fresh = std::make_shared<ModuleHandle>(std::move(*module));

    auto entries = cache.entries_.lock();
    // A poisoned map is neither read nor written: the caller still gets a working handle, only not
    // a cached one.
    if (entries.poisoned()) return fresh;
    const auto it = entries->find(key);
    if (it != entries->end()) {
        // Another thread stored a live handle during the load; its handle wins, so both callers
        // share one.
        if (auto live = it->second.lock()) return live;
    }
    // Expired entries are swept before each insertion, which keeps the map from growing with every
    // module ever loaded.
    std::erase_if(*entries, [](const auto& entry) { return entry.second.expired(); });
    (*entries)[key] = fresh;
    return fresh;
}

// Expects the module file itself, not a bundle folder, and gives each caller its own handle. The
// SharedModule beneath can still be shared through the module registry.
std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> load_module_uncached(const fs::path& module_file) {
    auto module = load_shared_module(module_file);
    if (!module) return std::unexpected(std::move(module.error()));
    return std::make_shared<ModuleHandle>(std::move(*module));
}

}  // namespace vst3host
