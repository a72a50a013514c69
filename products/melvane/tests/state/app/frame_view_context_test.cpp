// What the frame update hands the views: the companion insert, the output
// levels, the recording and the output's failure, and the road back from a
// failed output to a playing one.

#include "app/state/frame_update.hpp"

#include "app/state/jobs/job_bodies.hpp"
#include "app/views/shell/start_status_notice.hpp"
#include "audio_device/hosts/null_output_host.hpp"
#include "state/app/app_fixtures.hpp"
#include "state/files/file_commands_fixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace app {
namespace {

using namespace std::chrono_literals;
using testing::AppFixture;
using testing::FileCommandsTest;
using testing::silent_render;

// What one pass of the views saw.
struct SeenView {
    // recording_views fills this struct by position, so the order of the fields has to match the
    // order of its initializer list.
    CompanionInsert companion;
    std::optional<std::string> audio_error;
    std::string status_text;
    bool audio_retry = false;
    bool playing = false;
    float output_left = 0.0f;
    float output_right = 0.0f;
    bool recording = false;
    double recording_seconds = 0.0;
    float input_level = 0.0f;
};

MainWindowViews recording_views(std::shared_ptr<SeenView> seen) {
    return [seen](kavri::KitContext&, const ViewContext& view, ViewState& state) {
        *seen = SeenView{view.companion,
                         view.audio_error,
                         views::status_left_text(view, state, kavri::UiLanguage::English),
                         view.audio_retry,
                         view.playing,
                         view.output_left,
                         view.output_right,
                         view.recording,
                         view.recording_seconds,
                         view.input_level};
        // No actions come back from the views, so whatever the tests see change comes from their
        // own calls, the frame update or the devices.
        return AppActionList{};
    };
}

// A host whose insert list the test writes.
class ScriptedInserts final : public PluginHostLink {
public:
    explicit ScriptedInserts(engine::TrackInsertsView view) : view_(std::move(view)) {}
    void sync_track_inserts(const engine::Project&) override {}
    engine::TrackFxOutcome run_track_fx(engine::EditingSession&, const engine::TrackFxCommand&, float) override {
        return {};
    }
    // Answered from the same scripted view as inserts(), so the two cannot contradict each other.
    bool is_scan_running() const override { return view_.discovery_running; }
    std::shared_ptr<engine::InsertRegistry> render_inserts() override { return nullptr; }
    std::expected<std::shared_ptr<engine::InsertRegistry>, std::string> export_inserts(
        std::span<const engine::TrackId>) override {
        return nullptr;
    }
    void store_open_editor_states(engine::EditingSession&) override {}
    void shutdown() override {}
    bool poll(const engine::Project&) override { return false; }
    // Hands out a copy, so an edit to view_ shows up the next time the host is asked.
    engine::TrackInsertsView inserts() const override { return view_; }

    // Public because a test rewrites it after the host has been moved into the state, through a
    // cast back to this type.
    engine::TrackInsertsView view_;
};

vst3host::PluginPresetInfo preset(std::string name) {
    vst3host::PluginPresetInfo info;
    info.name = std::move(name);
    return info;
}

class ViewContextTest : public FileCommandsTest {};

TEST_F(ViewContextTest, CarriesTheCompanionInsertTheLevelsAndTheRecording) {
    engine::TrackInsertsView inserts;
    inserts.companion_available = true;
    // Named differently from the presets of the row below, so the checks can tell which of the two
    // lists reached the view.
    inserts.presets = {preset("Catalogue A")};
    engine::TrackInsertView row;
    row.plugin_name = "Sorvint";
    row.presets = {preset("Warm"), preset("Bright")};
    row.current_preset = "Bright";
    row.bypassed = true;
    // Keyed by the selected track, as the companion the view receives is the one of that track.
    inserts.inserts.emplace(state_->selected_track, row);
    state_->plugin_host = std::make_unique<ScriptedInserts>(inserts);
    auto seen = std::make_shared<SeenView>();
    state_->views = recording_views(seen);

    apply(action::ToggleRecording{});
    ASSERT_TRUE(engine::is_microphone_recording(state_->recorder)) << notice_text();
    capture::testing::ScriptedDevice& mic =
        *backend_->devices[capture::source_index(capture::CaptureSourceKind::Microphone)];
    // 9600 samples over 2 channels are 4800 frames, which is the 0.1 s expected below. The
    // constant 0.5 is also the expected input level.
    mic.push(capture::testing::raw_packet(std::vector<float>(2 * 4800, 0.5f), 2));
    // Waits for a threshold between nothing and the packet's full 0.1 s; the exact length is
    // checked afterwards.
    ASSERT_TRUE(frames_until(*state_, [&] { return seen->recording_seconds > 0.05; }));
    {
        // As the controller writes them while playing (the recording paused playback).
        std::lock_guard guard(state_->audio.status->lock);
        // Two different values, so swapped channels would fail, and both exact in binary, so
        // EXPECT_EQ is enough. The guard's block ends before the next frame, so the lock is not
        // held while that frame runs.
        state_->audio.status->status.meter_left = 0.25f;
        state_->audio.status->status.meter_right = 0.75f;
    }
    frame(*state_);

    EXPECT_EQ(seen->companion.track, state_->selected_track);
    EXPECT_TRUE(seen->companion.available);
    EXPECT_TRUE(seen->companion.loaded);
    EXPECT_TRUE(seen->companion.bypassed);
    EXPECT_FALSE(seen->companion.editor_open);
    EXPECT_EQ(seen->companion.current_preset, "Bright");
    EXPECT_EQ(seen->companion.presets, (std::vector<std::string>{"Warm", "Bright"}));
    EXPECT_EQ(seen->output_left, 0.25f);
    EXPECT_EQ(seen->output_right, 0.75f);
    EXPECT_TRUE(seen->recording);
    EXPECT_DOUBLE_EQ(seen->recording_seconds, 0.1);
    EXPECT_FLOAT_EQ(seen->input_level, 0.5f);
    // The status line shows the same 0.1 s with two decimals, as 00:00.10.
    EXPECT_EQ(seen->status_text, "Recording microphone… · 00:00.10");

    // Without an insert on the track: the catalogue's presets, nothing loaded.
    static_cast<ScriptedInserts&>(*state_->plugin_host).view_.inserts.clear();
    // The action that started the recording also ends it, so the next frame shows both changes: no
    // recording and no insert.
    apply(action::ToggleRecording{});
    frame(*state_);
    EXPECT_FALSE(seen->recording);
    EXPECT_FALSE(seen->companion.loaded);
    EXPECT_TRUE(seen->companion.available);
    EXPECT_EQ(seen->companion.presets, (std::vector<std::string>{"Catalogue A"}));
}

TEST_F(ViewContextTest, ADiscoveryFailureIsShownOnceAsAWarning) {
    engine::TrackInsertsView inserts;
    inserts.discovery_status = "Sorvint.vst3: the probe timed out";
    state_->plugin_host = std::make_unique<ScriptedInserts>(inserts);
    frame(*state_);
    EXPECT_EQ(notice_kind(), NoticeKind::Warning);
    EXPECT_EQ(notice_text(), "Sorvint.vst3: the probe timed out");
    // Clears only the notice; the host goes on reporting the same text. Without this, a warning
    // still standing from the first frame would look like one raised again.
    state_->notice.notice.reset();
    frame(*state_);
    EXPECT_FALSE(state_->notice.notice);  // the same failure is not repeated
}

// The application over a null output that plays in real time and can be
// made to fail.
class OutputFailure : public AppFixture {
protected:
    // The wake callback counts into a shared counter it co-owns, so a call from another thread
    // does not depend on the fixture's members.
    void SetUp() override {
        AppStartup s = startup();
        s.work_folder = unwritable_folder();
        s.playback = engine::PlaybackEnvironment{host_};
        state_ = build(std::move(s));
        ASSERT_TRUE(state_);
        state_->views = recording_views(seen_);
        ui_.kit().set_wake([wakes = wakes_] { wakes->fetch_add(1); });
    }
    void TearDown() override {
        // The callback goes first, so wakes during the exit are no longer counted. state_ is null
        // when SetUp stopped at its assertion, as TearDown runs even then.
        ui_.kit().set_wake({});
        if (state_) {
            EXPECT_EQ(on_app_exit(*state_, ui_.kit()), 0u);
        }
    }
    // A one-second render, as a finished render job hands it over.
    void post_render() {
        // Stamped with the hub's current generation and render sequence, so the result belongs to
        // the present project state and not to an earlier request.
        post_job_result(state_->job_hub.sender, [] {},
                        RenderFinished{true, state_->job_hub.generation, state_->job_hub.render_sequence, 1,
                                       std::nullopt, testing::silent_live_render(1.0)});
    }
    // Frames 20 ms apart for a while: how often the audio thread woke the window.
    int wakes_over_frames(int count) {
        // Starts from zero so that only wakes within these frames count. Ten frames span at least
        // 200 ms, long enough for a wake every 20 ms to show up several times.
        wakes_->store(0);
        for (int i = 0; i < count; ++i) {
            frame(*state_);
            std::this_thread::sleep_for(20ms);
        }
        return wakes_->load();
    }
    // Goes through the application's action and not straight to the audio link, since opening the
    // device again after a failure is part of what is tested.
    void play() { apply_app_action(*state_, ui_.kit(), action::TransportPlay{}); }

    // Declared before state_, so it is destroyed after it. The tests also keep this handle to
    // refuse starts and raise errors on the host the application plays through.
    std::shared_ptr<audio_device::NullOutputHost> host_ = std::make_shared<audio_device::NullOutputHost>([] {
        audio_device::NullHostConfig config;
        config.pace = audio_device::NullPace::RealTime;
        return config;
    }());
    std::shared_ptr<SeenView> seen_ = std::make_shared<SeenView>();
    std::shared_ptr<std::atomic<int>> wakes_ = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<AppState> state_;
};

TEST_F(OutputFailure, AFailedStartIsShownAndTheNextPlayTriesTheDeviceAgain) {
    // Set before the render arrives, so the very first attempt to start the output is refused.
    host_->set_start_refusal("the sound server is gone");
    post_render();
    ASSERT_TRUE(frames_until(*state_, [&] { return seen_->audio_error.has_value(); }));
    EXPECT_NE(seen_->status_text.find("could not start the output stream: the sound server is gone"),
              std::string::npos)
        << seen_->status_text;
    EXPECT_TRUE(seen_->audio_retry);
    EXPECT_FALSE(is_audio_loaded(state_->audio));
    EXPECT_EQ(wakes_over_frames(10), 0);

    // Still no device: the play claims nothing and the failure stays.
    play();
    ASSERT_TRUE(frames_until(*state_, [&] { return !read_playback_status(state_->audio).playing; }));
    EXPECT_TRUE(seen_->audio_error);

    host_->set_start_refusal(std::nullopt);
    play();
    // Waits for the loaded preview as well as the playing flag, since the flag alone would not
    // show that the render reached the new output.
    ASSERT_TRUE(frames_until(*state_, [&] { return seen_->playing && is_audio_loaded(state_->audio); }));
    EXPECT_TRUE(host_->wait_for_frames(4096, 5000ms));
    // The wait above did not look at the error, so one more frame brings seen_ up to date before
    // it is checked.
    frame(*state_);
    EXPECT_EQ(seen_->audio_error, std::nullopt);
    EXPECT_FALSE(seen_->audio_retry);
}

TEST_F(OutputFailure, AStreamThatFailsWhilePlayingStopsAndTheNextPlayOpensANewOne) {
    post_render();
    ASSERT_TRUE(frames_until(*state_, [&] { return is_audio_loaded(state_->audio); }));
    play();
    // The stream has to be delivering frames before the fault is raised, otherwise this would test
    // a failed start and not a failure during playback.
    ASSERT_TRUE(host_->wait_for_frames(2048, 5000ms));
    host_->raise_stream_error(audio_device::StreamFault::DeviceNotAvailable);
    ASSERT_TRUE(frames_until(*state_, [&] { return seen_->audio_error && !seen_->playing; }));
    EXPECT_EQ(seen_->status_text, "audio output device is no longer available");
    EXPECT_EQ(seen_->output_left, 0.0f);
    EXPECT_EQ(wakes_over_frames(10), 0);  // no 20-ms polling of a dead stream

    play();
    ASSERT_TRUE(frames_until(*state_, [&] { return seen_->playing && !seen_->audio_error; }));
    EXPECT_TRUE(host_->wait_for_frames(2048, 5000ms));
    // One stream for the first load and one for the play after the fault; a larger count would
    // mean that the device was opened more often than asked.
    EXPECT_EQ(host_->builds().size(), 2u);
}

}  // namespace
}  // namespace app
