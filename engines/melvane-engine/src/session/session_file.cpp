/*
 * Loads project files into sessions, saves sessions back to disk and imports audio as project
 * assets. After a load or a successful save, `state` and `baseline` point to the same object.
 * `saved_file` carries the record of the last opened or written file into the next save request.
 * Import links and checks the audio first, then edits a WorkingCopy that is committed and
 * published as a revision.
 */
#include "engine/session/session_file.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/edits/working_copy.hpp"
#include "engine/import/asset_importer.hpp"
#include "engine/project/source_link.hpp"

namespace engine {

std::expected<SessionCore, SessionError> load_project_file(const std::filesystem::path& path) {
    auto opened = open_project_file(path);
    if (!opened) return std::unexpected(std::move(opened.error()));
    // A file that opens with recovery data is refused here, so no session is built from it.
    if (opened->recovery) return std::unexpected(SessionError{SessionError::RecoveryRequired{}});
    SessionCore core;
    core.state = std::make_shared<const ProjectState>(std::move(opened->state));
    core.revision = opened->file.revision;
    core.baseline = core.state;
    core.saved_file = std::move(opened->file);
    return core;
}

std::expected<EditingSession, SessionError> reopen_project_session(const std::filesystem::path& path) {
    auto core = load_project_file(path);
    if (!core) return std::unexpected(std::move(core.error()));
    return open_project_session(std::move(*core));
}

std::expected<std::filesystem::path, SessionError> save_session_project(
    EditingSession& session, const std::optional<std::filesystem::path>& destination, bool save_as,
    const PublishedFileCheck& published_check) {
    SaveRequest request;
    if (destination) {
        request.destination = *destination;
    } else if (session.saved_file) {
        request.destination = session.saved_file->path;
    } else {
        return std::unexpected(SessionError{SessionError::SaveDestination{}});
    }
    // The record of the last opened or written file goes along even when the caller names another
    // destination.
    request.opened = session.saved_file;
    request.save_as = save_as;
    request.published_check = published_check;
    auto saved = save_project_file(*session.state, session.revision, request);
    if (!saved) {
        // A failed save can still report a file it wrote. The session adopts that record so the
        // next request's `opened` describes it, while `baseline` and `gesture` stay as they were
        // because the save did not succeed.
        if (saved.error().written) session.saved_file = std::move(saved.error().written);
        return std::unexpected(std::move(saved.error().error));
    }
    // Copied out before the next line moves the record into the session.
    std::filesystem::path path = saved->path;
    session.saved_file = std::move(*saved);
    session.baseline = session.state;
    session.gesture.reset();
    return path;
}

// Counts 4 bytes per sample, so 1000 stereo frames take 8000 bytes. A channel count of 0 is
// treated as 1, which also keeps the division below away from zero.
std::expected<void, SessionError> check_take_fits(const AudioAsset& asset, const EngineConfig& config) {
    const std::uint64_t channels = std::max<std::uint64_t>(asset.channels, 1);
    // 128 bits, because a large frame count times channels times 4 could wrap in 64 bits and slip
    // under the limit.
    const unsigned __int128 bytes = static_cast<unsigned __int128>(asset.source_frames) * channels * 4;
    if (bytes <= config.pcm_import_limit_bytes || asset.sample_rate == 0) return {};
    // The limit is turned into frames: 8,000,000 bytes in stereo allow 1,000,000 frames.
    const auto [take_seconds, longest_seconds] =
        too_long_seconds(asset.source_frames, config.pcm_import_limit_bytes / (channels * 4), asset.sample_rate);
    return std::unexpected(SessionError{SessionError::TakeTooLong{take_seconds, longest_seconds}});
}

std::expected<ImportedClip, SessionError> import_audio_clip(EditingSession& session, const std::filesystem::path& path,
                                                            const EngineConfig& config,
                                                            const concurrency::CancelToken& token) {
    // Linking and the size check run before the working copy exists, so a failure in either leaves
    // the session untouched.
    auto linked = link_audio_asset(path, import_decode_limits(config), config.packet_frame_capacity, token);
    if (!linked) return std::unexpected(std::move(linked.error()));
    if (auto fits = check_take_fits(*linked, config); !fits) return std::unexpected(std::move(fits.error()));
    WorkingCopy copy(*session.state);
    AssetId id = linked->id;
    const AudioAsset* same = nullptr;
    for (const AudioAsset& asset : copy.project().assets) {
        // Path and fingerprint must both match. The same bytes at another path, or changed bytes
        // at the same path, become a new asset.
        if (asset.path == linked->path && asset.fingerprint == linked->fingerprint) {
            same = &asset;
            break;
        }
    }
    if (same != nullptr) {
        // Importing a file again returns the id the project already holds, so clips refer to one
        // asset; the freshly linked one is dropped.
        id = same->id;
    } else {
        copy.project_mut().assets.push_back(std::move(*linked));
    }
    auto outcome = commit_project_revision(session, std::move(copy), std::nullopt);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return ImportedClip{publish_session_revision(session, std::move(*outcome)), id};
}

}  // namespace engine
