#pragma once
// The editing-session file entries of the application's jobs and commands, on
// the engine: importing a take into a session, saving to the current path.
// [session's thread]

#include <expected>
#include <filesystem>

#include "engine/model/project.hpp"
#include "engine/service/engine_fault.hpp"
#include "engine/session/editing_session.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

class EngineService;

// import_audio_clip within the engine's configured import limits; the id of
// the asset appended (or of the equal one already there). Errors: its
// SessionError as the Project fault, Cancelled as Cancelled.
[[nodiscard]] std::expected<AssetId, EngineFault> import_project_clip(const EngineService& engine,
                                                                      EditingSession& session,
                                                                      const std::filesystem::path& path,
                                                                      const concurrency::CancelToken& token);

// save_session_project to the session's saved file; returns the path written.
// Errors: Project with SaveDestination when the session was never saved or
// opened from a file, or save_project_file's error.
[[nodiscard]] std::expected<std::filesystem::path, EngineFault> save_session_to_current_path(EditingSession& session);

// The session is being closed: remove_project_save_lock of its saved file,
// when it has one; a failure is dropped (the lock file is only left behind).
void remove_session_save_lock(const EditingSession& session) noexcept;

}  // namespace engine
