#pragma once
// Releasing what the engine caches for a project that is closed or replaced.

#include "engine/model/project.hpp"
#include "engine/service/engine_service.hpp"

namespace engine {

// [any-thread] Drops from every cache of `engine` the entries derived from an
// asset of `closed` whose fingerprint no asset of `next` has (decoded audio,
// analyses, prepared sources, renders), and the mixes of `closed` unless
// `next` is the same project. `next` null: nothing follows. A value still held
// elsewhere lives on with its holder.
void release_closed_project(const EngineService& engine, const Project& closed, const Project* next);

}  // namespace engine
