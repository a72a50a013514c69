// The file commands that export and record: stems read by peer tools, the
// insert frozen for an export, and microphone takes.
#include "app/state/files/file_commands.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/plugins/companion_discovery.hpp"
#include "engine/plugins/track_insert_ops.hpp"
#include "language_case.hpp"
#include "state/files/file_commands_fixture.hpp"
#include "state/plugin_glue/companion_host_fixture.hpp"

namespace app::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(FileCommandsTest, ExportedStemsAreReadByRealPeers) {
    // Two added voices and the lead give the three files expected below.
    add_voices(2);
    edit(engine::edit::SetProjectName{"Song"});
    const fs::path out = folder_ / "stems";
    fs::create_directories(out);
    state_->ui.export_scope = 2;
    state_->ui.export_encoding = 3;
    state_->ui.export_sample_rate = 22050;
    state_->ui.export_open = true;
    // Appending an empty path adds the separator. The stems must still land inside the folder,
    // with names made from the project's.
    answer(out / "");  // a folder answer with a trailing separator
    apply(action::Export{});
    EXPECT_FALSE(state_->ui.export_open);
    // Checked before finish_jobs: the export is under way at this point, and its notice is read
    // after the jobs are done.
    EXPECT_EQ(state_->progress_phase, 4);
    finish_jobs();
    EXPECT_EQ(notice_kind(), NoticeKind::Success) << notice_text();
    for (const char* name : {"Song-lead.flac", "Song-harmony-1.flac", "Song-harmony-2.flac"}) {
        SCOPED_TRACE(name);
        const fs::path file = out / name;
        ASSERT_TRUE(fs::is_regular_file(file));
        // flac -t decodes the whole file and fails on damage, and soxi reads the rate from the
        // header. grep -x wants the full line, so 220500 would not pass for 22050.
        EXPECT_EQ(std::system(("flac -s -t '" + file.string() + "'").c_str()), 0);
        EXPECT_EQ(std::system(("soxi -r '" + file.string() + "' | grep -qx 22050").c_str()), 0);
    }
}

// Whether nothing may create a file in `folder`.
bool refuses_new_files(const fs::path& folder) {
    const fs::path probe = folder / "probe";
    // Creates a file for real instead of reading the permission bits, which say nothing about what
    // root can do.
    std::ofstream out(probe);
    if (!out) return true;
    out.close();
    fs::remove(probe);
    return false;
}

// A folder that refuses new files: read-only, and for a user whom that does
// not stop (root) made immutable as well. Restored when dropped.
class RefusingFolder {
public:
    explicit RefusingFolder(fs::path folder) : folder_(std::move(folder)) {
        fs::create_directories(folder_);
        // Replaces all the bits, so the write bit is gone for the owner as well as for the others.
        fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
        if (!refuses_new_files(folder_)) {
            // Recorded only when chattr succeeded, so that the destructor undoes no more than was
            // done.
            immutable_ = std::system(("chattr +i '" + folder_.string() + "' 2>/dev/null").c_str()) == 0;
        }
    }
    ~RefusingFolder() {
        // The immutable flag has to go first, because the permissions of an immutable folder
        // cannot be changed.
        if (immutable_) (void)std::system(("chattr -i '" + folder_.string() + "'").c_str());
        fs::permissions(folder_, fs::perms::owner_all);
    }
    // A copy would restore the folder when it is dropped, while the original still counts on its
    // refusing.
    RefusingFolder(const RefusingFolder&) = delete;
    RefusingFolder& operator=(const RefusingFolder&) = delete;
    // Probes again on each call, as the constructor may have failed to lock the folder, for
    // example where chattr is not supported.
    bool refuses() const { return refuses_new_files(folder_); }

private:
    fs::path folder_;
    bool immutable_ = false;
};

// The notice names the folder the user chose and what to do, not the hidden
// part file the writer tried to make in it.
TEST_F(FileCommandsTest, AnExportIntoAFolderThatRefusesWritesNamesTheFolder) {
    const fs::path out = folder_ / "locked";
    // Dropped at the end of the test body, before the fixture is torn down, so the folder can be
    // written to again by then.
    const RefusingFolder locked(out);
    if (!locked.refuses()) GTEST_SKIP() << "no way to make a folder refuse writes here";
    const LanguageCase cases[] = {
        {"English", kavri::UiLanguage::English,
         "Melvane may not write into the folder " + out.string() + ". Choose another folder, or allow writing there."},
        {"German", kavri::UiLanguage::German,
         "Melvane darf nicht in den Ordner " + out.string() +
             " schreiben. Wählen Sie einen anderen Ordner oder erlauben Sie das Schreiben dort."},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.name);
        state_->ui.ui_language = c.language;
        answer(out / "take.wav");
        apply(action::Export{});
        finish_jobs();
        EXPECT_EQ(notice_kind(), NoticeKind::Error);
        EXPECT_EQ(notice_text(), c.text);
        // A writer that works through a hidden part file would name it in its error, and the user
        // never chose that name.
        EXPECT_EQ(notice_text().find(".part"), std::string::npos);
        ASSERT_TRUE(state_->notice.notice);
        // The translated notice leaves out the technical cause, so the detail keeps it, in the
        // same words for both languages.
        EXPECT_NE(state_->notice.notice->detail.find("I/O error"), std::string::npos) << "the writer's own text";
    }
}

TEST_F(FileCommandsTest, ExportMidiWritesOneStandardMidiFile) {
    // The answer has no extension; the command adds it, and the file is looked for as notes.mid.
    answer(folder_ / "notes");
    apply(action::ExportMidi{});
    ASSERT_EQ(script_->asked.size(), 1u);
    EXPECT_EQ(script_->asked[0].filters, (std::vector<platform::FileDialogFilter>{{"Standard MIDI", {"mid"}}}));
    finish_jobs();
    EXPECT_EQ(notice_kind(), NoticeKind::Success) << notice_text();
    std::ifstream in(folder_ / "notes.mid", std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    // A standard MIDI file begins with the chunk name MThd. The buffer has no closing zero, so the
    // length is given.
    EXPECT_EQ(std::string(magic, 4), "MThd");
}

TEST_F(FileCommandsTest, ExportWaitsForTheScanAndForTheInsertCapture) {
    auto host = std::make_unique<StandInHost>();
    // Moving the unique_ptr hands over the pointer and leaves the object in place, so this
    // reference still steers the host after state_ owns it.
    StandInHost& link = *host;
    state_->plugin_host = std::move(host);

    link.scanning = true;
    apply(action::Export{});
    EXPECT_EQ(notice_kind(), NoticeKind::Warning);
    EXPECT_EQ(notice_text(), "Sorvint is still scanning; please retry export in a moment.");
    // The scan is checked before the insert is captured, so no capture was tried.
    EXPECT_EQ(*link.captures, 0);

    link.scanning = false;
    link.capture_error = "track FX registry unavailable";
    apply(action::Export{});
    EXPECT_EQ(notice_kind(), NoticeKind::Error);
    EXPECT_EQ(notice_text(), "track FX registry unavailable");
    // The second export got as far as the capture and stopped there, before the file dialog.
    EXPECT_EQ(*link.captures, 1);
    EXPECT_TRUE(script_->asked.empty()) << "a failed capture asks for no file";
    EXPECT_EQ(state_->progress_phase, kIdlePhase);
}

// The host with the gain fixture as its companion, attached to `track`.
engine::TrackFxHost host_with_gain_insert(engine::TrackId track) {
    engine::TrackFxHost host = testing::host_with_companion("CompanionGain");
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one.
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
    // The first export runs without the insert and is the measure for the second, which uses the
    // same clip, encoding and rate.
    answer(folder_ / "plain");
    apply(action::Export{});
    finish_jobs();
    ASSERT_TRUE(fs::is_regular_file(folder_ / "plain.wav")) << notice_text();

    engine::TrackFxHost host = host_with_gain_insert(state_->selected_track);
    // Kept before the host is moved into the link, so the test can still reach the registry that
    // the export will lock.
    const std::shared_ptr<engine::FxRegistry> registry = host.registry;
    state_->plugin_host = track_fx_host_link(std::move(host));
    answer(folder_ / "gain");
    apply(action::Export{});
    finish_jobs();
    ASSERT_TRUE(fs::is_regular_file(folder_ / "gain.wav")) << notice_text();
    EXPECT_NE(file_bytes(folder_ / "gain.wav"), file_bytes(folder_ / "plain.wav")) << "the insert shaped the export";

    try {
        // The guard is destroyed while the exception unwinds, and that marks the registry as
        // poisoned. An export has to refuse it from then on instead of reading a state that may be
        // half changed.
        auto guard = registry->lock();
        throw std::runtime_error("holder fails");
    } catch (const std::runtime_error&) {
    }
    const std::size_t asked = script_->asked.size();
    apply(action::Export{});
    EXPECT_EQ(notice_kind(), NoticeKind::Error);
    EXPECT_EQ(notice_text(), "track FX registry unavailable");
    // Compared with the earlier count, because the two good exports have already asked for a file.
    EXPECT_EQ(script_->asked.size(), asked);
    EXPECT_EQ(state_->progress_phase, kIdlePhase);
}

TEST_F(FileCommandsTest, ARecordingIsNamedByItsStartAndImportedWhenLongEnough) {
    // A fixed clock makes the file name predictable: its seconds appear unchanged in
    // vocal-take-1704067200.wav.
    state_->wall_clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1704067200)); };
    capture::testing::ScriptedDevice& mic =
        *backend_->devices[capture::source_index(capture::CaptureSourceKind::Microphone)];
    apply(action::ToggleRecording{});
    ASSERT_TRUE(engine::is_microphone_recording(state_->recorder)) << notice_text();
    EXPECT_EQ(mic.open_times().size(), 1u);
    // 4800 frames of two samples each. The wait below lasts until more than 0.05 s has been
    // counted, so the take is not stopped while it is still too short.
    mic.push(capture::testing::raw_packet(std::vector<float>(2 * 4800, 0.25f), 2));
    ASSERT_TRUE(
        frames_until(*state_, [&] { return engine::read_recording_status(state_->recorder).recorded_seconds > 0.05; }));
    // The same action starts and stops a recording, depending on whether one is running.
    apply(action::ToggleRecording{});
    EXPECT_TRUE(fs::is_regular_file(recordings() / "vocal-take-1704067200.wav"));
    // Not the idle phase: the finished take is already being imported, without a further command.
    EXPECT_EQ(state_->progress_phase, 1) << notice_text();
    // Still one opening, so stopping and importing did not open the microphone again.
    EXPECT_EQ(mic.open_times().size(), 1u);
}

TEST_F(FileCommandsTest, ATooShortRecordingIsAWarning) {
    apply(action::ToggleRecording{});
    ASSERT_TRUE(engine::is_microphone_recording(state_->recorder)) << notice_text();
    // Stopped at once, with no packet pushed, so the take holds no sound to work on. That is a
    // warning and not an error, and the phase goes back to idle.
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
    // The device delivers an error in place of sound. No second toggle follows, so it is the frame
    // that has to notice the end, report it and leave the recorder stopped.
    mic.push(capture::PlatformAudioError::decode("the device broke"));
    ASSERT_TRUE(frames_until(*state_, [&] { return notice_kind() == NoticeKind::Error; }));
    // The device's own words come last, behind the prefixes added on the way up.
    EXPECT_EQ(notice_text(), "invalid input: decode failed: the device broke");
    EXPECT_FALSE(engine::is_microphone_recording(state_->recorder));
    EXPECT_EQ(state_->progress_phase, kIdlePhase);
}

TEST_F(FileCommandsTest, OnlyTheRecordActionStartsACapture) {
    capture::testing::ScriptedDevice& mic =
        *backend_->devices[capture::source_index(capture::CaptureSourceKind::Microphone)];
    // Plain frames, an undo and a project path that was never created must leave the devices
    // alone, since opening one starts to listen to the user.
    for (int i = 0; i < 3; ++i) frame(*state_);
    apply(action::Undo{});
    apply(action::RunFileCommand{OpenProject{folder_ / "none.melvane"}});
    // open_times holds one entry for each opening, so an empty list rules out even a brief one.
    // The system source is checked as well as the microphone.
    EXPECT_TRUE(mic.open_times().empty());
    EXPECT_TRUE(backend_->devices[capture::source_index(capture::CaptureSourceKind::System)]->open_times().empty());
}

}  // namespace
}  // namespace app::testing
