// The file commands that save, open and set up dialogs.
#include "app/state/files/file_commands.hpp"
#include "build_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "state/files/file_commands_fixture.hpp"

namespace app::testing {
namespace {

namespace fs = std::filesystem;

// One parked import meets a cancelled save and then a successful one. It has to survive the first
// and be started by the second.
TEST_F(FileCommandsTest, AParkedCommandWaitsForTheSaveAndRunsAfterIt) {
    edit(engine::edit::SetProjectName{"Song"});
    ASSERT_TRUE(dirty());
    // The test writes no take here, because it only looks at the import being started and does not
    // wait for its outcome.
    const fs::path take = folder_ / "other.wav";
    apply(action::RunFileCommand{ImportAudio{take}});
    ASSERT_TRUE(state_->pending_command.has_value());
    EXPECT_TRUE(state_->ui.close_confirm_open);
    EXPECT_EQ(state_->progress_phase, kIdlePhase);

    // Save first on a never-saved project: the save dialog, here cancelled.
    apply(action::ResolvePending{true});
    // No answer was queued, so the scripted dialog reports a cancel. The command stays parked and
    // the edit stays unsaved.
    ASSERT_EQ(script_->asked.size(), 1u);
    EXPECT_EQ(script_->asked[0].mode, platform::FileDialogMode::Save);
    EXPECT_EQ(script_->asked[0].file_name, "Song.melvane");
    EXPECT_TRUE(state_->pending_command.has_value());
    EXPECT_EQ(state_->progress_phase, kIdlePhase);
    EXPECT_TRUE(dirty());

    // Chosen without an extension; the save has to write song.melvane.
    answer(folder_ / "song");
    apply(action::ResolvePending{true});
    EXPECT_TRUE(fs::is_regular_file(folder_ / "song.melvane"));
    EXPECT_FALSE(dirty());
    EXPECT_FALSE(state_->pending_command.has_value());
    EXPECT_EQ(state_->progress_phase, 1) << "the parked import runs after the save";
    // Checked while the import has only been started, so an entry here would mean the path was
    // added too early.
    EXPECT_EQ(std::count(state_->recent_paths.begin(), state_->recent_paths.end(), take), 0)
        << "the take joins the recent files once it has opened";
}

TEST_F(FileCommandsTest, KeepEditingDropsTheParkedCommand) {
    // The bundle has to be real: opening checks the file before it parks the command, and a
    // missing one would end in a notice instead.
    answer(folder_ / "x");
    apply(action::SaveAs{});  // a project to open
    // Forgets the request made by SaveAs, so that the last check sees only dialogs opened after
    // this point.
    script_->asked.clear();
    edit(engine::edit::SetProjectName{"Song"});
    apply(action::RunFileCommand{OpenProject{folder_ / "x.melvane"}});
    ASSERT_TRUE(state_->pending_command.has_value());
    apply(action::KeepEditing{});
    EXPECT_FALSE(state_->pending_command.has_value());
    // A late answer to the unsaved-changes question must find nothing to run. If the command were
    // still parked, the open job would start here and the phase would leave idle.
    apply(action::ResolvePending{false});
    EXPECT_EQ(state_->progress_phase, kIdlePhase);
    EXPECT_TRUE(script_->asked.empty());
}

// With unsaved edits, a project that cannot open says so at once instead of
// asking first whether to discard the edits.
TEST_F(FileCommandsTest, OpenProjectChecksTheFileBeforeAskingToDiscard) {
    // Saved first, because this is the one case below that must pass the check and be parked.
    answer(folder_ / "good");
    apply(action::SaveAs{});
    std::ofstream(folder_ / "notes.melvane") << "not a bundle\n";
    // Begins with the signature of a ZIP entry but has no archive behind it, so a check of the
    // first bytes alone would accept it.
    std::ofstream(folder_ / "cut.melvane") << "PK\x03\x04 cut short";
    // The edit comes after the save, since saving clears the dirty flag and a clean session would
    // have nothing to ask about.
    edit(engine::edit::SetProjectName{"Song"});
    ASSERT_TRUE(dirty());
    struct Case {
        const char* name;
        fs::path path;
        std::string notice;  // empty: parked behind the unsaved-changes dialog
    };
    const Case cases[] = {
        {"a text file", folder_ / "notes.melvane", "notes.melvane is not a Melvane project"},
        {"a cut archive", folder_ / "cut.melvane", "cut.melvane is not a Melvane project"},
        {"a missing file", folder_ / "absent.melvane", "absent.melvane was not found"},
        {"a project", folder_ / "good.melvane", ""},
    };
    // The valid project comes last because the loop does not clear pending_command: once parked,
    // the command would still be there in a following case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state_->notice = {};
        state_->ui.close_confirm_open = false;
        apply(action::RunFileCommand{OpenProject{c.path}});
        // An empty expected notice marks the parked case, so one comparison covers both outcomes:
        // a notice without a dialog, or a dialog without a notice.
        EXPECT_EQ(state_->pending_command.has_value(), c.notice.empty());
        EXPECT_EQ(state_->ui.close_confirm_open, c.notice.empty());
        EXPECT_EQ(notice_text(), c.notice);
        if (!c.notice.empty()) {
            EXPECT_EQ(notice_kind(), NoticeKind::Error);
            EXPECT_FALSE(state_->notice.notice->detail.empty());
        }
        // Whether refused or parked, no job has started and the edits are still there.
        EXPECT_EQ(state_->progress_phase, kIdlePhase);
        EXPECT_TRUE(dirty());
    }
}

TEST_F(FileCommandsTest, SaveAddsTheExtensionOnlyToANameWithout) {
    struct Case {
        const char* name;
        fs::path chosen;
        fs::path written;
    };
    // take.v2 turns into take.melvane, not take.v2.melvane: a foreign extension is replaced. The
    // first and third cases therefore write the same file. For the third, the notice and the front
    // of the recent files show that the save happened, since the second case left both naming the
    // file in b.
    const Case cases[] = {
        {"bare name", folder_ / "take", folder_ / "take.melvane"},
        {"with the extension", folder_ / "b" / "take.melvane", folder_ / "b" / "take.melvane"},
        {"another extension becomes the project's", folder_ / "take.v2", folder_ / "take.melvane"},
    };
    // Made here because the second case saves into a subfolder.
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
    // Copied before the host moves into the state; afterwards the test has no pointer of its own
    // to the host.
    const auto stores = host->stores;
    state_->plugin_host = std::move(host);
    // One answer for two saves: only the first save may ask for a path.
    answer(folder_ / "take");
    apply(action::Save{});
    const fs::path path = folder_ / "take.melvane";
    ASSERT_TRUE(fs::is_regular_file(path));
    const auto first_size = fs::file_size(path);

    // The longer name is there to change the size of the bundle, which is how the test sees that
    // the file was written again.
    edit(engine::edit::SetProjectName{"A much longer project name than before"});
    apply(action::Save{});
    EXPECT_EQ(script_->asked.size(), 1u) << "a saved project saves to its file without a dialog";
    EXPECT_FALSE(dirty());
    EXPECT_NE(fs::file_size(path), first_size);
    EXPECT_EQ(notice_text(), "Saved " + path.string());
    EXPECT_EQ(*stores, 2) << "the open editors' states are stored before every save";
}

TEST_F(FileCommandsTest, DialogFailuresAreErrorNoticesAndNothingElse) {
    // Pushed directly because answer() can only script a path or a cancel, not a dialog that fails
    // to open.
    script_->answers.emplace_back(std::unexpected(platform::IoError::other("no display")));
    apply(action::ChooseFile{FileDialogKind::VocalAudio});
    EXPECT_EQ(notice_kind(), NoticeKind::Error);
    EXPECT_EQ(notice_text(), "file dialog unavailable: no display");
    EXPECT_EQ(state_->progress_phase, kIdlePhase);
}

// With no answers queued each dialog is cancelled, so only the recorded request matters and no job
// may start.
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
        // Compares the whole list, so a second filter, a missing extension or another order of the
        // extensions fails.
        EXPECT_EQ(script_->asked[0].filters, std::vector<platform::FileDialogFilter>{c.filter});
        EXPECT_TRUE(script_->asked[0].file_name.empty());
        EXPECT_EQ(state_->progress_phase, kIdlePhase);
    }
}

// Each kind of file's dialog opens where the last one of that kind was
// chosen; a kind never used yet opens at the most recent file.
TEST_F(FileCommandsTest, DialogsStartInTheFolderLastUsedForTheirKind) {
    // A recent file left by the fixture would give the first dialog a start folder, and the empty
    // case could not be seen.
    state_->recent_paths.clear();
    fs::create_directories(folder_ / "projects");
    fs::create_directories(folder_ / "midi");
    apply(action::ChooseFile{FileDialogKind::Project});  // cancelled
    ASSERT_EQ(script_->asked.size(), 1u);
    EXPECT_TRUE(script_->asked[0].start_folder.empty()) << "nothing chosen and nothing recent yet";

    // Saving a project sets the folder for project dialogs, and exporting MIDI sets the one for
    // MIDI guides. Opening and writing the same kind share one folder.
    answer(folder_ / "projects" / "song");
    apply(action::SaveAs{});
    answer(folder_ / "midi" / "notes");
    apply(action::ExportMidi{});
    script_->asked.clear();
    struct Case {
        const char* name;
        FileDialogKind kind;
        fs::path folder;
    };
    // No take was chosen yet, so that dialog falls back to the most recent file. This is the saved
    // project and not the later MIDI export, which shows that the export did not join the recent
    // files.
    const Case cases[] = {
        {"a project opens where one was saved", FileDialogKind::Project, folder_ / "projects"},
        {"a MIDI guide where MIDI was exported", FileDialogKind::MidiGuide, folder_ / "midi"},
        {"a take at the most recent file", FileDialogKind::VocalAudio, folder_ / "projects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script_->asked.clear();
        apply(action::ChooseFile{c.kind});  // cancelled: the folder stays
        ASSERT_EQ(script_->asked.size(), 1u);
        EXPECT_EQ(script_->asked[0].start_folder, c.folder);
    }
    // A folder answer is itself the folder.
    state_->ui.export_scope = 2;
    // With this scope the export asks for a folder, and the answer is remembered as it is. For a
    // file answer such as midi/notes the parent folder was remembered.
    answer(folder_ / "stems");
    fs::create_directories(folder_ / "stems");
    apply(action::Export{});
    // The first export has to end before the second is asked for, so that no job is running when
    // its dialog is due.
    finish_jobs();
    script_->asked.clear();
    apply(action::Export{});  // cancelled
    ASSERT_EQ(script_->asked.size(), 1u);
    EXPECT_EQ(script_->asked[0].start_folder, folder_ / "stems");
}

TEST_F(FileCommandsTest, StemItemsFollowTheEncodingDitherAndCleanName) {
    // Gives the voices 7 and 8, which become harmony 1 and harmony 2 in the file names.
    add_voices(2);
    struct Case {
        const char* name;
        std::string project;
        std::uint8_t encoding;
        std::vector<std::string> files;
        bool dithered;
    };
    // The project name becomes part of a file name, so it must not act as a path. In ../evil the
    // slash turns into an underscore, giving the single name .._evil; a bare .. turns into one
    // underscore; an empty name falls back to Vocal Take. The encoding picks the extension: codes
    // 0 to 2 give wav, 3 and 4 give flac.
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
        // A renamed copy is enough, because export_items takes the project as an argument; the
        // session keeps its own name.
        engine::Project project = this->project();
        project.name = c.project;
        state_->ui.export_scope = 2;
        state_->ui.export_encoding = c.encoding;
        // Asked for in each case, so a missing dither can only come from the encoding.
        state_->ui.export_dither = true;
        // Zero stands for the project's own sample rate, as the check on the settings below shows.
        state_->ui.export_sample_rate = 0;
        const auto items = export_items(*state_, project, out);
        // Must be fatal, since the loop indexes the expected files by the position of the item.
        ASSERT_EQ(items.size(), c.files.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].path, out / c.files[i]);
            ASSERT_TRUE(items[i].settings);
            EXPECT_EQ(items[i].settings->format.code(), c.encoding);
            EXPECT_EQ(items[i].settings->sample_rate, project.render_settings.sample_rate);
            EXPECT_EQ(items[i].settings->dither,
                      c.dithered ? codec::Dither{codec::TpdfDither{7}} : codec::Dither{codec::NoDither{}});
        }
        // The lead comes first and the voices follow in project order, which ties each file name
        // to what is rendered into it.
        EXPECT_TRUE(items[0].render.lead_only);
        EXPECT_EQ(items[1].render.voice, 7u);
        EXPECT_EQ(items[2].render.voice, 8u);
    }
}

// Keeps the creation of capture consents in one place by searching the sources themselves, so a
// second caller fails the test without being run.
TEST(FileCommandSources, OneFileMakesCaptureConsents) {
    std::vector<std::string> makers;
    // A plain text search of each regular file below src: a mention in a comment or a declaration
    // in a header counts as much as a call.
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(build_paths::kAppSourceDir) / "src")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (text.find("create_capture_consent") != std::string::npos) makers.push_back(entry.path().filename());
    }
    // Compares file names without their folders. An empty result fails too, so renaming the
    // function cannot make the test pass by finding nothing.
    EXPECT_EQ(makers, std::vector<std::string>{"file_commands.cpp"});
}

TEST(TakeFileName, SecondsSince1970) {
    using std::chrono::seconds;
    using std::chrono::system_clock;
    // The seconds go into the name unchanged, without a calendar date or a time zone.
    EXPECT_EQ(take_file_name(system_clock::time_point(seconds(1704067200))), "vocal-take-1704067200.wav");
    // A clock set before 1970 is held at zero, so the name never carries a minus sign.
    EXPECT_EQ(take_file_name(system_clock::time_point(seconds(-5))), "vocal-take-0.wav");
}

}  // namespace
}  // namespace app::testing
