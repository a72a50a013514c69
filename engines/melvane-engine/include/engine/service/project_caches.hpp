#pragma once
// Releasing what the engine caches for a project that is closed or replaced.

#include <cstddef>

#include "engine/cache/artifact_key.hpp"
#include "engine/model/project.hpp"
#include "engine/service/engine_service.hpp"

namespace engine {

// [any-thread] Drops from every cache of `engine` the entries derived from an
// asset of `closed` whose fingerprint no asset of `next` has (decoded audio,
// analyses, prepared sources, renders), and the mixes of `closed` unless
// `next` is the same project. `next` null: nothing follows. A value still held
// elsewhere lives on with its holder. The caches then refuse every value put
// for what was dropped (a render of `closed` still running stores nothing)
// until a later call names a project holding it as `next`.
void release_closed_project(const EngineService& engine, const Project& closed, const Project* next);

// [any-thread] The entries every cache of `engine` holds for `owner`, for
// tests and benchmarks.
std::size_t cached_entries_owned(const EngineService& engine, const ArtifactKey& owner);

}  // namespace engine
