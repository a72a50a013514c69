#pragma once
// The sung take copied into a folder of its own, imported into a new
// session, then one edit batch that adds a track with one clip of it. Test
// code only.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "../fixtures/sung_take.hpp"
#include "engine/import/asset_importer.hpp"
#include "engine/model/project_creation.hpp"
#include "engine/service/engine_service.hpp"
#include "engine/session/editing_session.hpp"
#include "engine/session/session_file.hpp"

namespace engine_test {

class SessionTake {
public:
    // `source` (the sung take unless given) imported as the clip's asset.
    explicit SessionTake(const std::optional<std::filesystem::path>& source = std::nullopt);
    ~SessionTake();
    SessionTake(const SessionTake&) = delete;
    SessionTake& operator=(const SessionTake&) = delete;

    bool ready() const { return ready_; }
    const engine::AudioAsset& asset() const { return session->state->project->assets.front(); }

    std::shared_ptr<const engine::EngineService> engine(const engine::EngineConfig& with) const;
    std::shared_ptr<const engine::EngineService> engine() const { return engine(config); }

    // Without a runtime: the configured library is a missing file.
    engine::EngineConfig config = engine::default_engine_config();
    std::optional<engine::EditingSession> session;
    engine::TrackId track_id;
    engine::ClipId clip_id;

private:
    std::filesystem::path folder_;
    bool ready_ = false;
};

#define SESSION_TAKE(name)                                                              \
    if (!::engine_test::sung_take()) GTEST_SKIP() << "the sung take could not be made"; \
    ::engine_test::SessionTake name;                                                    \
    ASSERT_TRUE(name.ready())

}  // namespace engine_test
