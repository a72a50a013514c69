#pragma once
// The two InsertRegistry forms of the plug-in host: the live FxRegistry for
// the application's render jobs, and an export's frozen snapshots.

#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "engine/plugins/offline_inserts.hpp"
#include "engine/plugins/track_fx_host.hpp"
#include "engine/render/insert_pass.hpp"

namespace engine {

// The FxRegistry seen as an InsertRegistry: the render path; its export path
// answers success with nothing.
class PlaybackInsertRegistry final : public InsertRegistry {
public:
    explicit PlaybackInsertRegistry(std::shared_ptr<FxRegistry> registry) : registry_(std::move(registry)) {}

    bool is_track_insert_enabled(const TrackId& track) override;
    std::optional<pcm::AudioBuffer> run_offline_insert_chain(const TrackId& track,
                                                             const pcm::AudioBuffer& stereo) override;
    std::expected<std::optional<pcm::AudioBuffer>, EngineFault> export_through_insert(
        const TrackId& track, const pcm::AudioBuffer& stereo) override;

private:
    std::shared_ptr<FxRegistry> registry_;  // never null
};

// One export's snapshots: a track is enabled when it has one; no offline
// chain; the export path's error texts become Io faults with the same text.
class ExportInsertRegistry final : public InsertRegistry {
public:
    explicit ExportInsertRegistry(InsertSnapshotMap snapshots) : snapshots_(std::move(snapshots)) {}

    bool is_track_insert_enabled(const TrackId& track) override;
    std::optional<pcm::AudioBuffer> run_offline_insert_chain(const TrackId& track,
                                                             const pcm::AudioBuffer& stereo) override;
    std::expected<std::optional<pcm::AudioBuffer>, EngineFault> export_through_insert(
        const TrackId& track, const pcm::AudioBuffer& stereo) override;

private:
    std::mutex mutex_;
    InsertSnapshotMap snapshots_;
};

// [any-thread] The host's registry for a render job.
std::shared_ptr<InsertRegistry> playback_insert_registry(const TrackFxHost& host);

// [UI-thread] The inserts of `tracks` frozen for an export job; the errors of
// capture_inserts_for_export.
[[nodiscard]] std::expected<std::shared_ptr<InsertRegistry>, std::string> capture_export_inserts(
    const TrackFxHost& host, std::span<const TrackId> tracks);

}  // namespace engine
