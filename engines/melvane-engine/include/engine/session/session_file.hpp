#pragma once
// The editing session's files: opening a project file into a session,
// saving a session's current state, and importing an audio file into the
// session's project as a linked asset. [session's thread]

#include <expected>
#include <filesystem>
#include <optional>

#include "engine/model/project.hpp"
#include "engine/model/session_error.hpp"
#include "engine/project/project_file.hpp"
#include "engine/service/engine_config.hpp"
#include "engine/session/editing_session.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

// The session core of a project file: the document's revision, its state as
// the current one and as the baseline (clean), the file's identity as the
// saved file, an empty history. Errors: RecoveryRequired for an autosave,
// which opens nothing; those of open_project_file.
[[nodiscard]] std::expected<SessionCore, SessionError> load_project_file(const std::filesystem::path& path);

// load_project_file, then open_project_session: every call a new session id.
[[nodiscard]] std::expected<EditingSession, SessionError> reopen_project_session(const std::filesystem::path& path);

// Saves the current state at the current revision to `destination`, or to
// the saved file's path when none is given, with no recovery block. On
// success the written identity becomes the saved file, the current state the
// baseline and the gesture is cleared; the written path is returned. On
// failure nothing changes, except that a destination already replaced by the
// new bytes gives the session their identity as its saved file (it stays
// dirty). Errors: SaveDestination with neither path; those of
// save_project_file. `published_check` as in SaveRequest.
[[nodiscard]] std::expected<std::filesystem::path, SessionError> save_session_project(
    EditingSession& session, const std::optional<std::filesystem::path>& destination, bool save_as,
    const PublishedFileCheck& published_check = {});

struct ImportedClip {
    CommitOutcome outcome;
    AssetId asset;  // the asset appended, or the equal one already there
};

// TakeTooLong when the asset's decoded samples (4 bytes each) exceed
// pcm_import_limit_bytes: the take could be linked but never decoded.
[[nodiscard]] std::expected<void, SessionError> check_take_fits(const AudioAsset& asset, const EngineConfig& config);

// Links the audio file at `path` within the configuration's import limits
// and appends it to the project as the next revision. A file already linked
// at the same canonical path with the same identity is reused: no new
// revision, the same id. Errors: those of link_audio_asset (Cancelled
// included), check_take_fits and of the commit; the session is then unchanged.
[[nodiscard]] std::expected<ImportedClip, SessionError> import_audio_clip(EditingSession& session,
                                                                          const std::filesystem::path& path,
                                                                          const EngineConfig& config,
                                                                          const concurrency::CancelToken& token);

}  // namespace engine
