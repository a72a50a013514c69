#pragma once
// Typed UI memory: a map from (widget id, value type) to one copied value.
// Temporary only: it lives in the kit context and is never saved.
//
// [any-thread] Every operation takes one exclusive lock for its whole
// read-decide-write step. The lock is not re-entrant: the step given to
// update() must not call back into the memory.

#include <any>
#include <cstdint>
#include <mutex>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "kavri/kit_id.hpp"

namespace kavri {

class KitMemory {
public:
    // A copy of the value of type T under `id`; none when absent.
    template <class T>
    std::optional<T> read(KitId id) const {
        const std::scoped_lock lock(mutex_);
        const auto it = values_.find(Key{id, typeid(T)});
        if (it == values_.end()) {
            return std::nullopt;
        }
        return std::any_cast<const T&>(it->second);
    }

    // Stores `value`, replacing an earlier value of the same type under `id`.
    template <class T>
    void write(KitId id, T value) {
        const std::scoped_lock lock(mutex_);
        values_.insert_or_assign(Key{id, typeid(T)}, std::any(std::move(value)));
    }

    // The stored value, removed; none when absent.
    template <class T>
    std::optional<T> take(KitId id) {
        const std::scoped_lock lock(mutex_);
        const auto it = values_.find(Key{id, typeid(T)});
        if (it == values_.end()) {
            return std::nullopt;
        }
        std::optional<T> value(std::any_cast<T&&>(std::move(it->second)));
        values_.erase(it);
        return value;
    }

    template <class T>
    void clear(KitId id) {
        const std::scoped_lock lock(mutex_);
        values_.erase(Key{id, typeid(T)});
    }

    // Reads the value (or `fallback`), lets `step` change it and stores it
    // back, in one locked step; returns what `step` returns.
    template <class T, class Step>
    auto update(KitId id, T fallback, Step&& step) {
        const std::scoped_lock lock(mutex_);
        auto [it, inserted] = values_.try_emplace(Key{id, typeid(T)});
        if (inserted) {
            it->second = std::move(fallback);
        }
        return std::forward<Step>(step)(std::any_cast<T&>(it->second));
    }

    // Removes every value.
    void clear_all() {
        const std::scoped_lock lock(mutex_);
        values_.clear();
    }

private:
    struct Key {
        KitId id;
        std::type_index type;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return static_cast<std::size_t>(k.id.value() ^ (k.type.hash_code() * 0x9E3779B97F4A7C15ull));
        }
    };

    mutable std::mutex mutex_;
    std::unordered_map<Key, std::any, KeyHash> values_;
};

// The appearance timeline of a surface (a modal's entrance, a sheet's). Each
// surface kind has a record type of its own shaped like this one.
struct EntranceRecord {
    double start_time = 0.0;      // seconds of the frame clock
    std::uint64_t last_pass = 0;  // pass number of the last drawing
};

// The start of a looping animation.
struct CycleStart {
    double start_time = 0.0;
};

// The entrance start under `id`: kept when the surface was drawn in the
// previous pass or this one, otherwise `now`; stored back with this pass.
template <class Record = EntranceRecord>
double entrance_start_time(KitMemory& memory, KitId id, double now, std::uint64_t pass) {
    return memory.update(id, Record{now, 0}, [&](Record& r) {
        // A new record already starts now; the saturating "+ 1" keeps the largest pass drawn.
        if (!(r.last_pass == UINT64_MAX || r.last_pass + 1 >= pass)) {
            r.start_time = now;
        }
        r.last_pass = pass;
        return r.start_time;
    });
}

// The stored cycle start when it is not later than `now`, otherwise `now`;
// stored back and returned.
inline double cycle_start_time(KitMemory& memory, KitId id, double now) {
    return memory.update(id, CycleStart{now}, [&](CycleStart& c) {
        if (!(c.start_time <= now)) {
            c.start_time = now;
        }
        return c.start_time;
    });
}

}  // namespace kavri
