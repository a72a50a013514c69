/*
 * Drops cached artifacts when a project closes, while keeping those the next project still uses.
 * Entries belong to owners, one for each asset fingerprint and one for the project id. Owners of
 * the next project are reopened first, and then the closed project's owners that it does not share
 * are closed and erased.
 */
#include "engine/service/project_caches.hpp"

#include <algorithm>

#include "engine/cache/artifact_key.hpp"

namespace engine {

namespace {

// Closed first: a put still under way either lands before the erasure or is
// refused after it.
void release_owner(const EngineService& engine, const ArtifactKey& owner) {
    engine.caches().pool.close_owner(owner);
    engine.caches().erase_owned(owner);
    engine.pitch_tracks().erase_owned(owner);
    engine.note_sequences().erase_owned(owner);
    engine.spectra().erase_owned(owner);
}

// A null project holds nothing, so closing without a successor releases every asset.
bool holds_fingerprint(const Project* project, const AssetFingerprint& fingerprint) {
    return project != nullptr && std::ranges::any_of(project->assets, [&](const AudioAsset& asset) {
               return asset.fingerprint == fingerprint;
           });
}

}  // namespace

void release_closed_project(const EngineService& engine, const Project& closed, const Project* next) {
    // An owner closed by an earlier release refuses puts, so a project that is opened again needs
    // its owners reopened before it can cache anything.
    if (next != nullptr) {
        for (const AudioAsset& asset : next->assets) {
            engine.caches().pool.reopen_owner(asset_cache_owner(asset.fingerprint));
        }
        engine.caches().pool.reopen_owner(project_cache_owner(next->id));
    }
    for (const AudioAsset& asset : closed.assets) {
        // If the closed project has assets A and B and the next has B and C, only A is released.
        if (!holds_fingerprint(next, asset.fingerprint)) release_owner(engine, asset_cache_owner(asset.fingerprint));
    }
    // Reopening the same project keeps its project-level entries.
    if (next == nullptr || next->id != closed.id) release_owner(engine, project_cache_owner(closed.id));
}

std::size_t cached_entries_owned(const EngineService& engine, const ArtifactKey& owner) {
    const ArtifactCacheSet& c = engine.caches();
    return c.decoded_audio.count_owned(owner) + c.rendered_audio.count_owned(owner) +
           c.prepared_sources.count_owned(owner) + c.lead_attacks.count_owned(owner) +
           c.voice_attacks.count_owned(owner) + c.voice_origins.count_owned(owner) + c.attacks.count_owned(owner) +
           c.voice_inputs.count_owned(owner) + c.lead_synthesis.count_owned(owner) +
           c.lead_origins.count_owned(owner) + c.mix_origins.count_owned(owner) +
           engine.pitch_tracks().count_owned(owner) + engine.note_sequences().count_owned(owner) +
           engine.spectra().count_owned(owner);
}

}  // namespace engine
