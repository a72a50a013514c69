/*
 * Builds the demo session: makes sure the demo vocal file is in the work folder, creates a
 * project, imports the file and hands over to build_take_session. The first step that fails ends
 * the build with its error.
 */
#include "app/state/analysis/demo_session.hpp"

#include "app/state/analysis/take_session.hpp"

#include "engine/demo/demo_vocal.hpp"
#include "engine/session/project_session.hpp"

#include <string>
#include <utility>

namespace app {

std::expected<LoadedSession, engine::EngineFault> build_demo_session(const engine::EngineService& engine,
                                                                     const std::filesystem::path& work_folder,
                                                                     const concurrency::CancelToken& token) {
    auto demo_file = engine::ensure_demo_vocal_file(work_folder);
    if (!demo_file) return std::unexpected(std::move(demo_file.error()));

    auto session = engine::create_project_session(std::string(kDemoProjectName), kDemoProjectRate);
    if (!session) return std::unexpected(engine::to_engine_fault(std::move(session.error())));

    // The import has to come first, because build_take_session looks the asset up in this
    // session's project and fails with the text below when it is not there.
    auto asset = engine::import_project_clip(engine, *session, *demo_file, token);
    if (!asset) return std::unexpected(std::move(asset.error()));

    const LinkedTake take{*asset, *demo_file, std::string(kDemoClipName), "demo asset missing after import"};
    // The null sink means that the demo's analysis reports no progress.
    return build_take_session(engine, *std::move(session), take, token, nullptr);
}

}  // namespace app
