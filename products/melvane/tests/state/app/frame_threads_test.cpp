// The frame update on a headless context while real import, render and
// export jobs post from their threads and the audio thread plays, for
// ThreadSanitizer: actions are queued as the views would queue them.

#include "app/state/frame_update.hpp"

#include "state/app/app_fixtures.hpp"
#include "state/files/scripted_dialogs.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::AppFixture;
using testing::ScriptedDialogs;
using testing::stand_in_views;

class FrameThreads : public AppFixture {
protected:
    std::string notice_text() const { return state_->notice.notice ? state_->notice.notice->text : ""; }
    std::string project_name() const { return read_session_status(state_->session).project->name; }
    std::size_t note_count() const { return state_->clip_correction ? state_->clip_correction->notes.size() : 0; }
    NoteId first_note() const { return state_->clip_correction->notes.front().id; }

    // Frames until `done` holds, counting them.
    bool frames_counted_until(const std::function<bool()>& done) {
        return frames_until(*state_, [&] {
            ++frames_;
            return done();
        });
    }

    std::unique_ptr<AppState> state_;
    std::shared_ptr<ScriptedDialogs::Script> script_ = std::make_shared<ScriptedDialogs::Script>();
    // What the views queue on a given pass.
    std::map<int, AppActionList> queued_;
    int pass_ = 0;
    int frames_ = 0;
};

TEST_F(FrameThreads, FramesRunWhileImportRenderAndExportJobsPostAndActionsQueue) {
    SUNG_TAKE(first, folder_ / "first.wav", 44100, 1);
    SUNG_TAKE(second, folder_ / "second.wav", 48000, 1);
    state_ = build(startup(*first));
    ASSERT_TRUE(state_);
    state_->file_dialogs = std::make_unique<ScriptedDialogs>(script_);
    // A second import, queued on the first pass that sees the first one
    // running, supersedes it.
    bool second_queued = false;
    state_->views = stand_in_views([&](ViewState&) {
        AppActionList actions;
        const auto found = queued_.find(pass_++);
        if (found != queued_.end()) actions = std::move(found->second);
        if (!second_queued && state_->progress_phase != kIdlePhase && note_count() == 0) {
            actions.push_back(action::RunFileCommand{ImportAudio{*second}});
            second_queued = true;
        }
        return actions;
    });

    ASSERT_TRUE(frames_counted_until([&] { return note_count() >= 3 && state_->progress_phase == kIdlePhase; }))
        << notice_text();
    EXPECT_TRUE(second_queued) << "the first import was never seen running";
    EXPECT_EQ(project_name(), "second") << "the superseded import's result is dropped";
    EXPECT_TRUE(notice_text().starts_with("Analyzed second")) << notice_text();

    // Edits that start renders, the transport against the audio thread, and
    // exports, each a few passes apart so that their jobs overlap.
    const NoteId note = first_note();
    script_->answers.emplace_back(folder_ / "mix.wav");
    script_->answers.emplace_back(folder_ / "take.mid");
    const int at = pass_;
    queued_[at + 1].push_back(action::SetNotePitch{{note, 100.0f, true}});
    queued_[at + 2].push_back(action::SetNotePitch{{note, 200.0f, false}});
    queued_[at + 2].push_back(action::TransportPlay{});
    queued_[at + 3].push_back(action::Export{});
    queued_[at + 4].push_back(action::SetNoteGain{{note, -3.0f, false}});
    queued_[at + 5].push_back(action::TransportSeek{1.0});
    queued_[at + 6].push_back(action::ExportMidi{});
    queued_[at + 7].push_back(action::Undo{});
    queued_[at + 9].push_back(action::Redo{});
    queued_[at + 12].push_back(action::TransportPause{});
    queued_[at + 14].push_back(action::TransportTogglePlay{0.5});
    ASSERT_TRUE(frames_counted_until([&] {
        return frames_ >= 300 && fs::exists(folder_ / "mix.wav") && fs::exists(folder_ / "take.mid") &&
               state_->progress_phase == kIdlePhase;
    })) << notice_text();
    EXPECT_EQ(script_->asked.size(), 2u);
    EXPECT_FLOAT_EQ(state_->clip_correction->notes.front().manual_cents, 200.0f) << "the undo took back only the gain";
    EXPECT_TRUE(is_audio_loaded(state_->audio));
    on_app_exit(*state_, ui_.kit());
}

}  // namespace
}  // namespace app
