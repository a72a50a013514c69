/*
 * Builds a throwaway project for analysis tests: a WAV is copied into its own temporary folder,
 * imported into a new session, and placed on a track as one clip by a single edit batch. Each step
 * needs the one before, so a failed step records a test failure and leaves ready_ false. The
 * destructor deletes the folder.
 */
#include "analysis/session_take.hpp"

namespace engine_test {

SessionTake::SessionTake(const std::optional<std::filesystem::path>& source) {
    static std::atomic<int> serial = 0;
    // The process id and the counter together give each instance its own folder, even when several
    // test processes run at once.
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
        *session, {std::nullopt,
                   {engine::edit::AddTrack{std::move(track)}, engine::edit::AddClip{clip, track_id}},
                   std::nullopt});
    EXPECT_TRUE(added) << added.error().message();
    ready_ = added.has_value();
}
SessionTake::~SessionTake() {
    // With an error_code a failed removal is reported here instead of being thrown out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::shared_ptr<const engine::EngineService> SessionTake::engine(const engine::EngineConfig& with) const {
    auto built = engine::build_engine(with, engine::default_asset_importer(), 2);
    EXPECT_TRUE(built) << built.error().message();
    return built ? *built : nullptr;
}

}  // namespace engine_test
