#include "engine/service/project_caches.hpp"

#include <algorithm>

#include "engine/cache/artifact_key.hpp"

namespace engine {

namespace {

void erase_owner_everywhere(const EngineService& engine, const ArtifactKey& owner) {
    engine.caches().erase_owned(owner);
    engine.pitch_tracks().erase_owned(owner);
    engine.note_sequences().erase_owned(owner);
    engine.spectra().erase_owned(owner);
}

bool holds_fingerprint(const Project* project, const AssetFingerprint& fingerprint) {
    return project != nullptr && std::ranges::any_of(project->assets, [&](const AudioAsset& asset) {
               return asset.fingerprint == fingerprint;
           });
}

}  // namespace

void release_closed_project(const EngineService& engine, const Project& closed, const Project* next) {
    for (const AudioAsset& asset : closed.assets) {
        if (!holds_fingerprint(next, asset.fingerprint)) {
            erase_owner_everywhere(engine, asset_cache_owner(asset.fingerprint));
        }
    }
    if (next == nullptr || next->id != closed.id) erase_owner_everywhere(engine, project_cache_owner(closed.id));
}

}  // namespace engine
