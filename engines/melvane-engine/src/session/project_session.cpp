/*
 * Session import and save calls wrapped for callers that work with EngineFault instead of
 * SessionError, plus removal of the save lock next to a session's file. Import and save hand the
 * session to the session-level functions, which do the changing; the code here only translates
 * their errors.
 */
#include "engine/session/project_session.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "engine/project/project_file.hpp"
#include "engine/service/engine_service.hpp"
#include "engine/session/session_file.hpp"

namespace engine {

std::expected<AssetId, EngineFault> import_project_clip(const EngineService& engine, EditingSession& session,
                                                        const std::filesystem::path& path,
                                                        const concurrency::CancelToken& token) {
    auto imported = import_audio_clip(session, path, engine.config(), token);
    if (imported) return imported->asset;
    // Cancellation is picked out first and becomes EngineFault::cancelled(); other errors go
    // through to_engine_fault.
    if (std::holds_alternative<SessionError::Cancelled>(imported.error().value)) {
        return std::unexpected(EngineFault::cancelled());
    }
    return std::unexpected(to_engine_fault(std::move(imported.error())));
}

std::expected<std::filesystem::path, EngineFault> save_session_to_current_path(EditingSession& session) {
    // With no destination, a session that has no saved_file fails with SaveDestination.
    auto saved = save_session_project(session, std::nullopt, false);
    if (!saved) return std::unexpected(to_engine_fault(std::move(saved.error())));
    return *std::move(saved);
}

void remove_session_save_lock(const EditingSession& session) noexcept {
    try {
        // A session without saved_file has no path, so there is nothing to remove.
        if (session.saved_file) (void)remove_project_save_lock(session.saved_file->path);
    } catch (const std::exception&) {
        // Allocation failure: the lock file stays behind, nothing else is lost.
    }
}

}  // namespace engine
