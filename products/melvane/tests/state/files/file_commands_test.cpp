// The file commands over the demo take, with a dialog that answers from a
// script and the scripted capture back end in place of the microphone.
#include "app/state/files/file_commands.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "actions/handler_fixtures.hpp"
#include "app/state/files/file_dialogs.hpp"
#include "capture/testing/scripted_capture.hpp"
#include "state/files/scripted_dialogs.hpp"
#include "engine/edits/edit_op.hpp"
#include "engine/plugins/companion_discovery.hpp"
#include "engine/plugins/track_insert_ops.hpp"
#include "state/plugin_glue/companion_host_fixture.hpp"

namespace app::testing {
namespace {

namespace fs = std::filesystem;

// A host whose scan and export capture the test sets.
class StandInHost final : public PluginHostLink {
public:
    bool scanning = false;
    std::optional<std::string> capture_error;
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
        environment_.set("XDG_DATA_HOME", (folder_ / "data").string());
        state_->file_dialogs = std::make_unique<ScriptedDialogs>(script_);
        state_->capture_backend = backend_;
    }
    void TearDown() override {
        engine::drop_microphone_recorder(state_->recorder);
        HandlerFixture::TearDown();
    }

    void answer(std::optional<fs::path> path) { script_->answers.emplace_back(std::move(path)); }
    void edit(engine::EditOp op) {
        ASSERT_TRUE(engine::apply_edit_batch(state_->session, {std::nullopt, {std::move(op)}, std::nullopt}));
    }
    bool dirty() const { return read_session_status(state_->session).dirty; }
    std::string notice_text() const { return state_->notice.notice ? state_->notice.notice->text : ""; }
    NoticeKind notice_kind() const { return state_->notice.notice ? state_->notice.notice->kind : NoticeKind::Info; }
    fs::path recordings() const { return folder_ / "data" / "Quelor Software" / "Melvane" / "Recordings"; }
    void add_voices(std::size_t count) {
        std::vector<pitch::VoiceSpec> voices;
        for (std::size_t i = 0; i < count; ++i) {
            pitch::VoiceSpec voice;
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

TEST_F(FileCommandsTest, AParkedCommandWaitsForTheSaveAndRunsAfterIt) {
    edit(engine::edit::SetProjectName{"Song"});
    ASSERT_TRUE(dirty());
    const fs::path take = folder_ / "other.wav";
    apply(action::RunFileCommand{ImportAudio{take}});
    ASSERT_TRUE(state_->pending_command.has_value());
    EXPECT_TRUE(state_->ui.close_confirm_open);
    EXPECT_EQ(state_->progress_phase, kIdlePhase);

    // Save first on a never-saved project: the save dialog, here cancelled.
    apply(action::ResolvePending{true});
    ASSERT_EQ(script_->asked.size(), 1u);
    EXPECT_EQ(script_->asked[0].mode, platform::FileDialogMode::Save);
    EXPECT_EQ(script_->asked[0].file_name, "Song.melvane");
    EXPECT_TRUE(state_->pending_command.has_value());
    EXPECT_EQ(state_->progress_phase, kIdlePhase);
    EXPECT_TRUE(dirty());

    answer(folder_ / "song");
    apply(action::ResolvePending{true});
    EXPECT_TRUE(fs::is_regular_file(folder_ / "song.melvane"));
    EXPECT_FALSE(dirty());
    EXPECT_FALSE(state_->pending_command.has_value());
    EXPECT_EQ(state_->progress_phase, 1) << "the parked import runs after the save";
    EXPECT_EQ(state_->recent_paths.front(), take);
}

TEST_F(FileCommandsTest, KeepEditingDropsTheParkedCommand) {
    edit(engine::edit::SetProjectName{"Song"});
    apply(action::RunFileCommand{OpenProject{folder_ / "x.melvane"}});
    ASSERT_TRUE(state_->pending_command.has_value());
    apply(action::KeepEditing{});
    EXPECT_FALSE(state_->pending_command.has_value());
    apply(action::ResolvePending{false});
    EXPECT_EQ(state_->progress_phase, kIdlePhase);
    EXPECT_TRUE(script_->asked.empty());
}

TEST_F(FileCommandsTest, SaveAddsTheExtensionOnlyToANameWithout) {
    struct Case {
        const char* name;
        fs::path chosen;
        fs::path written;
    };
    const Case cases[] = {
        {"bare name", folder_ / "take", folder_ / "take.melvane"},
        {"with the extension", folder_ / "b" / "take.melvane", folder_ / "b" / "take.melvane"},
        {"another extension becomes the project's", folder_ / "take.v2", folder_ / "take.melvane"},
    };
    fs::create_directories(folder_ / "b");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.chosen);
        apply(action::SaveAs{});
        EXPECT_TRUE(fs::is_regular_file(c.written)) << notice_text();
        EXPECT_EQ(notice_kind(), NoticeKind::Success);
        EXPECT_EQ(notice_text(), "Saved " + c.written.string());
        EXPECT_EQ(state_->recent_paths.front(), c.written);
    }
}

TEST_F(FileCommandsTest, SaveReplacesTheBundleSavedBefore) {
    auto host = std::make_unique<StandInHost>();
    const auto stores = host->stores;
    state_->plugin_host = std::move(host);
    answer(folder_ / "take");
    apply(action::Save{});
    const fs::path path = folder_ / "take.melvane";
    ASSERT_TRUE(fs::is_regular_file(path));
    const auto first_size = fs::file_size(path);

    edit(engine::edit::SetProjectName{"A much longer project name than before"});
    apply(action::Save{});
    EXPECT_EQ(script_->asked.size(), 1u) << "a saved project saves to its file without a dialog";
    EXPECT_FALSE(dirty());
    EXPECT_NE(fs::file_size(path), first_size);
    EXPECT_EQ(notice_text(), "Saved " + path.string());
    EXPECT_EQ(*stores, 2) << "the open editors' states are stored before every save";
}

TEST_F(FileCommandsTest, DialogFailuresAreErrorNoticesAndNothingElse) {
    script_->answers.emplace_back(std::unexpected(platform::IoError::other("no display")));
    apply(action::ChooseFile{FileDialogKind::VocalAudio});
    EXPECT_EQ(notice_kind(), NoticeKind::Error);
    EXPECT_EQ(notice_text(), "file dialog unavailable: no display");
    EXPECT_EQ(state_->progress_phase, kIdlePhase);
}

TEST_F(FileCommandsTest, ChooseFileSetsUpEachDialog) {
    struct Case {
        const char* name;
        FileDialogKind kind;
        platform::FileDialogFilter filter;
    };
    const Case cases[] = {
        {"vocal audio", FileDialogKind::VocalAudio, {"Audio", {"wav", "flac", "mp3", "aiff", "aif", "ogg"}}},
        {"project", FileDialogKind::Project, {"Melvane Project", {"melvane"}}},
        {"vocal guide", FileDialogKind::VocalGuide, {"Audio", {"wav", "flac", "mp3", "aiff", "aif", "ogg"}}},
        {"MIDI guide", FileDialogKind::MidiGuide, {"MIDI", {"mid", "midi"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script_->asked.clear();
        apply(action::ChooseFile{c.kind});  // cancelled
        ASSERT_EQ(script_->asked.size(), 1u);
        EXPECT_EQ(script_->asked[0].mode, platform::FileDialogMode::Open);
        EXPECT_EQ(script_->asked[0].filters, std::vector<platform::FileDialogFilter>{c.filter});
        EXPECT_TRUE(script_->asked[0].file_name.empty());
        EXPECT_EQ(state_->progress_phase, kIdlePhase);
    }
}

TEST_F(FileCommandsTest, StemItemsFollowTheEncodingDitherAndCleanName) {
    add_voices(2);
    struct Case {
        const char* name;
        std::string project;
        std::uint8_t encoding;
        std::vector<std::string> files;
        bool dithered;
    };
    const Case cases[] = {
        {"flac 24 with dither", "Song", 4, {"Song-lead.flac", "Song-harmony-1.flac", "Song-harmony-2.flac"}, true},
        {"float wav never dithers", "Song", 2, {"Song-lead.wav", "Song-harmony-1.wav", "Song-harmony-2.wav"}, false},
        {"a climbing name stays inside",
         "../evil",
         0,
         {".._evil-lead.wav", ".._evil-harmony-1.wav", ".._evil-harmony-2.wav"},
         true},
        {"dot dot", "..", 1, {"_-lead.wav", "_-harmony-1.wav", "_-harmony-2.wav"}, true},
        {"empty", "", 3, {"Vocal Take-lead.flac", "Vocal Take-harmony-1.flac", "Vocal Take-harmony-2.flac"}, true},
    };
    const fs::path out = folder_ / "stems";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Project project = this->project();
        project.name = c.project;
        state_->ui.export_scope = 2;
        state_->ui.export_encoding = c.encoding;
        state_->ui.export_dither = true;
        state_->ui.export_sample_rate = 0;
        const auto items = export_items(*state_, project, out);
        ASSERT_EQ(items.size(), c.files.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].path, out / c.files[i]);
            ASSERT_TRUE(items[i].settings);
            EXPECT_EQ(items[i].settings->format.code(), c.encoding);
            EXPECT_EQ(items[i].settings->sample_rate, project.render_settings.sample_rate);
            EXPECT_EQ(items[i].settings->dither,
                      c.dithered ? codec::Dither{codec::TpdfDither{7}} : codec::Dither{codec::NoDither{}});
        }
        EXPECT_TRUE(items[0].render.lead_only);
        EXPECT_EQ(items[1].render.voice, 7u);
        EXPECT_EQ(items[2].render.voice, 8u);
    }
}

TEST_F(FileCommandsTest, ExportedStemsAreReadByRealPeers) {
    add_voices(2);
    edit(engine::edit::SetProjectName{"Song"});
    const fs::path out = folder_ / "stems";
    fs::create_directories(out);
    state_->ui.export_scope = 2;
    state_->ui.export_encoding = 3;
    state_->ui.export_sample_rate = 22050;
    state_->ui.export_open = true;
    answer(out / "");  // a folder answer with a trailing separator
    apply(action::Export{});
    EXPECT_FALSE(state_->ui.export_open);
    EXPECT_EQ(state_->progress_phase, 4);
    finish_jobs();
    EXPECT_EQ(notice_kind(), NoticeKind::Success) << notice_text();
    for (const char* name : {"Song-lead.flac", "Song-harmony-1.flac", "Song-harmony-2.flac"}) {
        SCOPED_TRACE(name);
        const fs::path file = out / name;
        ASSERT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(std::system(("flac -s -t '" + file.string() + "'").c_str()), 0);
        EXPECT_EQ(std::system(("soxi -r '" + file.string() + "' | grep -qx 22050").c_str()), 0);
    }
}

TEST_F(FileCommandsTest, ExportMidiWritesOneStandardMidiFile) {
    answer(folder_ / "notes");
    apply(action::ExportMidi{});
    ASSERT_EQ(script_->asked.size(), 1u);
    EXPECT_EQ(script_->asked[0].filters, (std::vector<platform::FileDialogFilter>{{"Standard MIDI", {"mid"}}}));
    finish_jobs();
    EXPECT_EQ(notice_kind(), NoticeKind::Success) << notice_text();
    std::ifstream in(folder_ / "notes.mid", std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "MThd");
}

TEST_F(FileCommandsTest, ExportWaitsForTheScanAndForTheInsertCapture) {
    auto host = std::make_unique<StandInHost>();
    StandInHost& link = *host;
    state_->plugin_host = std::move(host);

    link.scanning = true;
    apply(action::Export{});
    EXPECT_EQ(notice_kind(), NoticeKind::Warning);
    EXPECT_EQ(notice_text(), "Sorvint is still scanning; please retry export in a moment.");
    EXPECT_EQ(*link.captures, 0);

    link.scanning = false;
    link.capture_error = "track FX registry unavailable";
    apply(action::Export{});
    EXPECT_EQ(notice_kind(), NoticeKind::Error);
    EXPECT_EQ(notice_text(), "track FX registry unavailable");
    EXPECT_EQ(*link.captures, 1);
    EXPECT_TRUE(script_->asked.empty()) << "a failed capture asks for no file";
    EXPECT_EQ(state_->progress_phase, kIdlePhase);
}

// The host with the gain fixture as its companion, attached to `track`.
engine::TrackFxHost host_with_gain_insert(engine::TrackId track) {
    engine::TrackFxHost host = testing::host_with_companion("CompanionGain");
    EXPECT_TRUE(engine::load_companion_into_track(host, track, std::nullopt).has_value());
    return host;
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(FileCommandsTest, ExportPlaysThroughTheFrozenInsertAndStopsOnAPoisonedRegistry) {
    state_->ui.export_encoding = 2;
    state_->ui.export_sample_rate = 22050;
    answer(folder_ / "plain");
    apply(action::Export{});
    finish_jobs();
    ASSERT_TRUE(fs::is_regular_file(folder_ / "plain.wav")) << notice_text();

    engine::TrackFxHost host = host_with_gain_insert(state_->selected_track);
    const std::shared_ptr<engine::FxRegistry> registry = host.registry;
    state_->plugin_host = track_fx_host_link(std::move(host));
    answer(folder_ / "gain");
    apply(action::Export{});
    finish_jobs();
    ASSERT_TRUE(fs::is_regular_file(folder_ / "gain.wav")) << notice_text();
    EXPECT_NE(file_bytes(folder_ / "gain.wav"), file_bytes(folder_ / "plain.wav")) << "the insert shaped the export";

    try {
        auto guard = registry->lock();
        throw std::runtime_error("holder fails");
    } catch (const std::runtime_error&) {
    }
    const std::size_t asked = script_->asked.size();
    apply(action::Export{});
    EXPECT_EQ(notice_kind(), NoticeKind::Error);
    EXPECT_EQ(notice_text(), "track FX registry unavailable");
    EXPECT_EQ(script_->asked.size(), asked);
    EXPECT_EQ(state_->progress_phase, kIdlePhase);
}

TEST_F(FileCommandsTest, ARecordingIsNamedByItsStartAndImportedWhenLongEnough) {
    state_->wall_clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1704067200)); };
    capture::testing::ScriptedDevice& mic =
        *backend_->devices[capture::source_index(capture::CaptureSourceKind::Microphone)];
    apply(action::ToggleRecording{});
    ASSERT_TRUE(engine::is_microphone_recording(state_->recorder)) << notice_text();
    EXPECT_EQ(mic.open_times().size(), 1u);
    mic.push(capture::testing::raw_packet(std::vector<float>(2 * 4800, 0.25f), 2));
    ASSERT_TRUE(
        frames_until(*state_, [&] { return engine::read_recording_status(state_->recorder).recorded_seconds > 0.05; }));
    apply(action::ToggleRecording{});
    EXPECT_TRUE(fs::is_regular_file(recordings() / "vocal-take-1704067200.wav"));
    EXPECT_EQ(state_->progress_phase, 1) << notice_text();
    EXPECT_EQ(mic.open_times().size(), 1u);
}

TEST_F(FileCommandsTest, ATooShortRecordingIsAWarning) {
    apply(action::ToggleRecording{});
    ASSERT_TRUE(engine::is_microphone_recording(state_->recorder)) << notice_text();
    apply(action::ToggleRecording{});
    EXPECT_EQ(notice_kind(), NoticeKind::Warning);
    EXPECT_EQ(notice_text(), "Recording was too short to analyze.");
    EXPECT_EQ(state_->progress_phase, kIdlePhase);
}

TEST_F(FileCommandsTest, ARecordingThatEndsByItselfIsReportedByTheFrame) {
    capture::testing::ScriptedDevice& mic =
        *backend_->devices[capture::source_index(capture::CaptureSourceKind::Microphone)];
    apply(action::ToggleRecording{});
    ASSERT_TRUE(engine::is_microphone_recording(state_->recorder)) << notice_text();
    mic.push(capture::PlatformAudioError::decode("the device broke"));
    ASSERT_TRUE(frames_until(*state_, [&] { return notice_kind() == NoticeKind::Error; }));
    EXPECT_EQ(notice_text(), "invalid input: decode failed: the device broke");
    EXPECT_FALSE(engine::is_microphone_recording(state_->recorder));
    EXPECT_EQ(state_->progress_phase, kIdlePhase);
}

TEST_F(FileCommandsTest, OnlyTheRecordActionStartsACapture) {
    capture::testing::ScriptedDevice& mic =
        *backend_->devices[capture::source_index(capture::CaptureSourceKind::Microphone)];
    for (int i = 0; i < 3; ++i) frame(*state_);
    apply(action::Undo{});
    apply(action::RunFileCommand{OpenProject{folder_ / "none.melvane"}});
    EXPECT_TRUE(mic.open_times().empty());
    EXPECT_TRUE(backend_->devices[capture::source_index(capture::CaptureSourceKind::System)]->open_times().empty());
}

TEST(FileCommandSources, OneFileMakesCaptureConsents) {
    std::vector<std::string> makers;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(MELVANE_APP_SOURCE_DIR) / "src")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (text.find("create_capture_consent") != std::string::npos) makers.push_back(entry.path().filename());
    }
    EXPECT_EQ(makers, std::vector<std::string>{"file_commands.cpp"});
}

TEST(TakeFileName, SecondsSince1970) {
    using std::chrono::seconds;
    using std::chrono::system_clock;
    EXPECT_EQ(take_file_name(system_clock::time_point(seconds(1704067200))), "vocal-take-1704067200.wav");
    EXPECT_EQ(take_file_name(system_clock::time_point(seconds(-5))), "vocal-take-0.wav");
}

}  // namespace
}  // namespace app::testing
