#pragma once
// The file commands over the demo take, with a dialog that answers from a
// script and the scripted capture back end in place of the microphone.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "actions/handler_fixtures.hpp"
#include "app/state/files/file_commands.hpp"
#include "app/state/files/file_dialogs.hpp"
#include "capture/testing/scripted_capture.hpp"
#include "engine/edits/edit_op.hpp"
#include "state/files/scripted_dialogs.hpp"

namespace app::testing {

// A host whose scan and export capture the test sets.
class StandInHost final : public PluginHostLink {
public:
    bool scanning = false;
    std::optional<std::string> capture_error;
    // The counters are shared pointers so that a test can copy one, give the host away and still
    // read the count.
    std::shared_ptr<int> captures = std::make_shared<int>(0);
    std::shared_ptr<int> stores = std::make_shared<int>(0);
    void sync_track_inserts(const engine::Project&) override {}
    engine::TrackFxOutcome run_track_fx(engine::EditingSession&, const engine::TrackFxCommand&, float) override {
        return {};
    }
    bool is_scan_running() const override { return scanning; }
    std::shared_ptr<engine::InsertRegistry> render_inserts() override { return nullptr; }
    std::expected<std::shared_ptr<engine::InsertRegistry>, std::string> export_inserts(
        std::span<const engine::TrackId>) override {
        // Counted before the error check, so a refused capture counts as well.
        ++*captures;
        if (capture_error) return std::unexpected(*capture_error);
        return nullptr;
    }
    void store_open_editor_states(engine::EditingSession&) override { ++*stores; }
    void shutdown() override {}
    bool poll(const engine::Project&) override { return false; }
};

class FileCommandsTest : public HandlerFixture {
protected:
    void SetUp() override {
        HandlerFixture::SetUp();
        // Must follow the base SetUp. recordings() builds its path from this same folder.
        environment_.set("XDG_DATA_HOME", (folder_ / "data").string());
        state_->file_dialogs = std::make_unique<ScriptedDialogs>(script_);
        state_->capture_backend = backend_;
    }
    void TearDown() override {
        engine::drop_microphone_recorder(state_->recorder);
        HandlerFixture::TearDown();
    }

    // An empty path scripts a cancelled dialog. A failing dialog has to be pushed onto
    // script_->answers directly.
    void answer(std::optional<std::filesystem::path> path) { script_->answers.emplace_back(std::move(path)); }
    // A failed ASSERT leaves only this helper; the calling test runs on.
    void edit(engine::EditOp op) {
        ASSERT_TRUE(engine::apply_edit_batch(state_->session, {std::nullopt, {std::move(op)}, std::nullopt}));
    }
    bool dirty() const { return read_session_status(state_->session).dirty; }
    std::string notice_text() const { return state_->notice.notice ? state_->notice.notice->text : ""; }
    // Info also stands for no notice at all, so check the text too.
    NoticeKind notice_kind() const { return state_->notice.notice ? state_->notice.notice->kind : NoticeKind::Info; }
    std::filesystem::path recordings() const { return folder_ / "data" / "Quelor Software" / "Melvane" / "Recordings"; }
    void add_voices(std::size_t count) {
        std::vector<pitch::VoiceSpec> voices;
        for (std::size_t i = 0; i < count; ++i) {
            pitch::VoiceSpec voice;
            // Two voices get the ids 7 and 8 and the fixed values 3 and 4; tests rely on these
            // ids.
            voice.id = 7 + i;
            voice.asset = clip().asset.uuid;
            voice.mode.value = pitch::VoiceMode::Fixed{static_cast<std::int8_t>(3 + i)};
            voices.push_back(voice);
        }
        edit(engine::edit::SetVoices{voices, state_->selected_clip});
    }
    // Frames until the running job has reported.
    void finish_jobs() {
        ASSERT_TRUE(frames_until(*state_, [&] { return state_->progress_phase == kIdlePhase; }));
    }

    std::shared_ptr<ScriptedDialogs::Script> script_ = std::make_shared<ScriptedDialogs::Script>();
    std::shared_ptr<capture::testing::ScriptedBackend> backend_ = std::make_shared<capture::testing::ScriptedBackend>();
};

}  // namespace app::testing
