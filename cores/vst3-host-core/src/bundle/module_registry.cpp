/*
 * Holds the process-wide table of loaded modules, along with the lock and condition variable that
 * order loading against teardown. Entries are weak: an expired one means the module's last owner
 * is gone but its destructor has not yet removed the entry.
 */
#include "vst3host/bundle/module_registry.hpp"

#include "vst3host/bundle/shared_module.hpp"

namespace vst3host {

std::mutex& module_load_lock() {
    static std::mutex lock;
    return lock;
}

// Waited on with module_load_lock() and notified by the SharedModule destructor once its entry is
// gone.
std::condition_variable& module_teardown_finished() {
    static std::condition_variable finished;
    return finished;
}

ModuleRegistry& ModuleRegistry::instance() {
    static ModuleRegistry registry;
    return registry;
}

std::shared_ptr<SharedModule> ModuleRegistry::find(const std::filesystem::path& key) {
    auto entries = entries_.lock();
    // A poisoned table counts as empty, so callers load the module instead of failing.
    if (entries.poisoned()) return nullptr;
    const auto it = entries->find(key.native());
    return it == entries->end() ? nullptr : it->second.lock();
}

bool ModuleRegistry::holds_dead_entry(const std::filesystem::path& key) {
    auto entries = entries_.lock();
    if (entries.poisoned()) return false;
    const auto it = entries->find(key.native());
    return it != entries->end() && it->second.expired();
}

void ModuleRegistry::insert(const std::shared_ptr<SharedModule>& module) {
    auto entries = entries_.lock();
    if (entries.poisoned()) return;
    (*entries)[module->key().native()] = module;
}

void ModuleRegistry::remove_dead(const std::filesystem::path& key) {
    auto entries = entries_.lock();
    const auto it = entries->find(key.native());
    // Only an expired entry goes: a copy that was never registered may be torn down while a live
    // one is listed under the same key.
    if (it != entries->end() && it->second.expired()) entries->erase(it);
}

std::size_t ModuleRegistry::entry_count() {
    auto entries = entries_.lock();
    // Counts expired entries too, until they are removed.
    return entries->size();
}

}  // namespace vst3host
