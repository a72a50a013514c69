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
    explicit SessionTake(const std::optional<std::filesystem::path>& source = std::nullopt) {
        static std::atomic<int> serial = 0;
        folder_ = std::filesystem::temp_directory_path() /
                  ("session-take-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(folder_);
        const std::filesystem::path take = folder_ / "take.wav";
        std::filesystem::copy_file(source ? *source : sung_take()->wav, take);
        config.onnx_runtime_path = folder_ / "no-runtime.so.1";

        auto created = engine::create_project_session("Take", kTakeRate);
        EXPECT_TRUE(created) << created.error().message();
        if (!created) return;
        session.emplace(*std::move(created));
        auto imported = engine::import_audio_clip(*session, take, config, concurrency::new_cancel_token());
        EXPECT_TRUE(imported) << imported.error().message();
        if (!imported) return;
        const engine::AudioAsset linked = session->state->project->assets.front();

        engine::Track track = engine::create_track("Lead");
        track_id = track.id;
        engine::Clip clip = engine::create_clip(linked, "Take", 0);
        clip_id = clip.id;
        auto added = engine::apply_edit_batch(
            *session, {std::nullopt, {engine::edit::AddTrack{std::move(track)}, engine::edit::AddClip{clip, track_id}},
                       std::nullopt});
        EXPECT_TRUE(added) << added.error().message();
        ready_ = added.has_value();
    }
    ~SessionTake() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    SessionTake(const SessionTake&) = delete;
    SessionTake& operator=(const SessionTake&) = delete;

    bool ready() const { return ready_; }
    const engine::AudioAsset& asset() const { return session->state->project->assets.front(); }

    std::shared_ptr<const engine::EngineService> engine(const engine::EngineConfig& with) const {
        auto built = engine::build_engine(with, engine::default_asset_importer(), 2);
        EXPECT_TRUE(built) << built.error().message();
        return built ? *built : nullptr;
    }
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

#define SESSION_TAKE(name)                                                  \
    if (!::engine_test::sung_take()) GTEST_SKIP() << "the sung take could not be made"; \
    ::engine_test::SessionTake name;                                        \
    ASSERT_TRUE(name.ready())

}  // namespace engine_test
