/*
 * Offers a track's insert to the renderer in two forms: playback works on the live registry shared
 * with the host, export on snapshots captured beforehand. Each form does the work of its own path
 * and answers the other path with an empty optional.
 */
#include "engine/plugins/insert_registries.hpp"

namespace engine {

bool PlaybackInsertRegistry::is_track_insert_enabled(const TrackId& track) {
    return engine::is_track_insert_enabled(*registry_, track);
}

std::optional<pcm::AudioBuffer> PlaybackInsertRegistry::run_offline_insert_chain(const TrackId& track,
                                                                                 const pcm::AudioBuffer& stereo) {
    return engine::run_offline_insert_chain(*registry_, track, stereo);
}

std::expected<std::optional<pcm::AudioBuffer>, EngineFault> PlaybackInsertRegistry::export_through_insert(
    const TrackId&, const pcm::AudioBuffer&) {
    // An empty optional inside a successful result: no output, but no error either.
    return std::nullopt;
}

bool ExportInsertRegistry::is_track_insert_enabled(const TrackId& track) {
    const std::lock_guard lock(mutex_);
    // Bypass needs no test here, since the capture leaves bypassed tracks out.
    return snapshots_.contains(track);
}

std::optional<pcm::AudioBuffer> ExportInsertRegistry::run_offline_insert_chain(const TrackId&,
                                                                               const pcm::AudioBuffer&) {
    return std::nullopt;
}

std::expected<std::optional<pcm::AudioBuffer>, EngineFault> ExportInsertRegistry::export_through_insert(
    const TrackId& track, const pcm::AudioBuffer& stereo) {
    // Held for the whole bounce because the export also rewrites the track's snapshot, so exports
    // through one registry run one after another.
    const std::lock_guard lock(mutex_);
    auto exported = engine::export_through_insert(snapshots_, track, stereo);
    if (!exported) return std::unexpected(EngineFault{EngineFault::Io{platform::IoError::other(exported.error())}});
    return std::move(*exported);
}

std::shared_ptr<InsertRegistry> playback_insert_registry(const TrackFxHost& host) {
    // Shares the registry rather than copying it, so later loads and bypass changes reach
    // playback.
    return std::make_shared<PlaybackInsertRegistry>(clone_fx_registry(host));
}

std::expected<std::shared_ptr<InsertRegistry>, std::string> capture_export_inserts(const TrackFxHost& host,
                                                                                   std::span<const TrackId> tracks) {
    auto snapshots = capture_inserts_for_export(*clone_fx_registry(host), tracks);
    if (!snapshots) return std::unexpected(std::move(snapshots.error()));
    return std::make_shared<ExportInsertRegistry>(std::move(*snapshots));
}

}  // namespace engine
