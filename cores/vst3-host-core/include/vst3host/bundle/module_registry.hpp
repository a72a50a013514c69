#pragma once
// The process's map from module registry key to the live SharedModule, and
// the module load lock.

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "vst3host/poisonable_mutex.hpp"

namespace vst3host {

class SharedModule;

// [any-thread] The lock held for the whole of a module load and of a
// module's teardown; taken before the registry's own lock.
std::mutex& module_load_lock();

// [any-thread] Notified, under the load lock, when a module's teardown has
// finished. A load that finds its key's module dead but its entry still
// present waits on it: that teardown has begun (the last reference is gone)
// but has not yet taken the load lock, and the library must be finalised
// before it is initialised again.
std::condition_variable& module_teardown_finished();

// Weak references only: the registry never keeps a module alive. A poisoned
// registry lock turns lookups into misses and insertions into no-ops.
class ModuleRegistry {
public:
    // [any-thread] The one registry of the process, made on first use.
    static ModuleRegistry& instance();

    // [any-thread] The live module registered under `key`; none when absent,
    // dead or poisoned. Runs no module code.
    std::shared_ptr<SharedModule> find(const std::filesystem::path& key);
    // [any-thread] Whether `key` has an entry whose module has died; false
    // when poisoned.
    bool holds_dead_entry(const std::filesystem::path& key);
    // [any-thread] Registers `module` under its key, replacing a stale entry.
    void insert(const std::shared_ptr<SharedModule>& module);
    // [any-thread] Removes the entry of `key` when it no longer reaches a live
    // module; a newer live module of the key stays.
    void remove_dead(const std::filesystem::path& key);
    // [any-thread] Entries held, live or dead.
    std::size_t entry_count();

private:
    ModuleRegistry() = default;

    PoisonableMutex<std::unordered_map<std::string, std::weak_ptr<SharedModule>>> entries_;
};

}  // namespace vst3host
