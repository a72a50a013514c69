// The dialog's state machine on a headless context with real workers against
// the local HTTPS server. Sections: automatic checks; the user's check;
// start-up with a pending release; download and install; the toggle.
#include <gtest/gtest.h>

#include <filesystem>

#include "ui/dialog_fixture.hpp"

namespace update {
namespace {

namespace fs = std::filesystem;
using testing::DialogFixture;
using testing::kStart;
using testing::reply;
using testing::ScriptedResponse;
using testing::TlsServer;

// The 4096 bytes split evenly into pieces of 1024 for the slow and the stalled downloads below.
const std::string kInstaller(4096, 'i');

// ---- automatic checks

TEST(UpdateDialogAutomatic, AFreshInstallChecksOnTheFirstFrameWithoutDrawing) {
    struct Case {
        const char* name;
        bool release;  // the service offers 1.2.0
        // Compared only where release is false; for the other row the test looks for Available and
        // its version.
        UpdatePhase expected;
        bool open;
    } const cases[] = {
        {"a newer release opens the dialog", true, phase::Idle{}, true},
        {"no newer release leaves it closed", false, phase::UpToDate{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogFixture f;
        TlsServer server({reply(c.release ? testing::release_reply("https://dl.test", kInstaller)
                                          : testing::up_to_date_reply())});
        f.use_origin(server.origin());
        // use_origin has just set this to the server's own address, so the override has to come
        // after it. It matches the host named in the scripted release.
        f.settings.endpoints.downloads_base = "https://dl.test/downloads";
        f.frame();
        EXPECT_TRUE(std::holds_alternative<phase::Checking>(f.phase()));
        EXPECT_TRUE(f.headless.drawn().vertices.empty()) << "the dialog is drawn in the frame that starts a check";
        EXPECT_EQ(f.prefs().last_check, kStart);
        // Waiting draws no frames, so the open flag checked below was set without the help of
        // another one.
        const UpdatePhase settled = f.settled_phase();
        if (c.release) {
            ASSERT_TRUE(std::holds_alternative<phase::Available>(settled));
            EXPECT_EQ(std::get<phase::Available>(settled).release.version, "1.2.0");
        } else {
            EXPECT_EQ(settled, c.expected);
        }
        EXPECT_EQ(f.open(), c.open);
        f.frame();
        EXPECT_EQ(f.headless.drawn().vertices.empty(), !c.open);
    }
}

TEST(UpdateDialogAutomatic, ACheckDoneRecentlyWaitsForTheRestOfTheDay) {
    DialogFixture f;
    // The values are the automatic switch, the time of the last check and the pending version.
    // They have to be on disk before the first frame reads them.
    f.write_prefs({true, kStart - 100, std::nullopt});
    f.frame();
    EXPECT_EQ(f.phase(), UpdatePhase{phase::Idle{}});
    ASSERT_TRUE(f.headless.kit().repaint_deadline());
    // The last check was 100 seconds ago, so 86400 - 100 = 86300 seconds remain until the next one
    // is due.
    EXPECT_DOUBLE_EQ(*f.headless.kit().repaint_deadline() - f.headless.kit().now(), 86300.0);
}

TEST(UpdateDialogAutomatic, StartingACheckStampsTheTimeSoNoSecondOneStarts) {
    DialogFixture f;
    // The service accepts but never answers: the check stays under way.
    ScriptedResponse stalled = reply(testing::up_to_date_reply());
    stalled.stall_after = 0;
    // Declared after the fixture, the server is destroyed first, which ends the held connection
    // while the fixture still exists.
    TlsServer server({stalled});
    f.use_origin(server.origin());
    f.frame();
    for (int i = 0; i < 5; ++i) f.frame();
    EXPECT_TRUE(std::holds_alternative<phase::Checking>(f.phase()));
    EXPECT_EQ(f.prefs().last_check, kStart);
    // The worker connects on its own thread, perhaps after the last frame, so this polls for about
    // a second (100 times 10 ms) before the requests are counted.
    for (int i = 0; i < 100 && server.requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(UpdateDialogAutomatic, AnotherInstancesClaimWithinTheDayGivesIdleWithItsTime) {
    DialogFixture f;
    f.write_prefs({true, kStart - 100, std::nullopt});
    f.frame();
    // Another instance claims a check shortly before ours is due.
    const std::uint64_t due = kStart - 100 + kCheckInterval;
    // The first frame has already loaded the older time, so the check looks due at this clock
    // reading. Only a fresh look at the file reveals the claim made 10 seconds earlier, and the
    // state has to end up with that time instead of its own.
    f.write_prefs({true, due - 10, std::nullopt});
    f.clock = due;
    f.frame();
    EXPECT_EQ(f.settled_phase(), UpdatePhase{phase::Idle{}});
    EXPECT_EQ(f.prefs().last_check, due - 10);
}

// ---- the user's check

TEST(UpdateDialogCheck, WithAutomaticChecksOffOnlyTheUsersCheckRuns) {
    DialogFixture f;
    TlsServer server({reply(testing::up_to_date_reply())});
    f.use_origin(server.origin());
    f.write_prefs({false, 0, std::nullopt});
    // Ten intervals past the start a check is long overdue, so the quiet frames show that the
    // switch holds it back and not the clock.
    f.clock = kStart + 10 * kCheckInterval;
    for (int i = 0; i < 5; ++i) f.frame();
    EXPECT_EQ(f.phase(), UpdatePhase{phase::Idle{}});
    EXPECT_TRUE(server.requests().empty());

    f.open_dialog();
    // click aims at the rectangle from the last frame, so the entrance has to finish first or the
    // button could move away from the pointer.
    f.settle();
    ASSERT_TRUE(f.click("Check for updates"));
    EXPECT_EQ(f.settled_phase(), UpdatePhase{phase::UpToDate{}});
    EXPECT_EQ(server.requests().size(), 1u);
    for (int i = 0; i < 5; ++i) f.frame();
    EXPECT_EQ(server.requests().size(), 1u) << "an automatic check followed the user's";
}

// ---- start-up with a pending release

TEST(UpdateDialogStart, APendingReleaseOpensIncompleteAndClosingClearsIt) {
    DialogFixture f;
    // The running version is 0.1.0, so a pending 0.2.0 means that the update never took effect.
    // Automatic checks are off to keep a check from replacing the phase.
    f.write_prefs({false, 0, std::string("0.2.0")});
    f.frame();
    EXPECT_EQ(f.phase(), UpdatePhase{phase::Incomplete{}});
    EXPECT_TRUE(f.open());
    f.settle();
    f.frame({kavri::KeyEvent{kavri::Key::Escape, true, false, kavri::Modifiers::None}});
    EXPECT_FALSE(f.open());
    EXPECT_EQ(f.phase(), UpdatePhase{phase::Idle{}});
    EXPECT_EQ(f.prefs().pending, std::nullopt);
    // State and file are checked separately: a pending version left on disk would bring the
    // message back at the next start.
    ASSERT_TRUE(f.file_prefs());
    EXPECT_EQ(f.file_prefs()->pending, std::nullopt);
}

TEST(UpdateDialogStart, UnreadablePreferencesTurnAutomaticChecksOffAndShowTheReason) {
    DialogFixture f;
    testing::write_file(f.folders.prefs_folder(testing::kProduct) / "updates.json", "{not json");
    f.frame();
    ASSERT_TRUE(std::holds_alternative<phase::Failed>(f.phase()));
    EXPECT_FALSE(std::get<phase::Failed>(f.phase()).message.empty());
    EXPECT_FALSE(f.prefs().automatic);
    // The failure alone does not open the dialog; it is there to read once the user opens it.
    EXPECT_FALSE(f.open());
}

// ---- download and install

class UpdateDialogRelease : public ::testing::Test {
protected:
    // Size and SHA-256 are computed from the bytes, and the URL lies under the downloads base that
    // use_origin derives from the same origin. A server that sends these bytes therefore fulfils
    // the offer.
    Download release(const std::string& origin, const std::string& bytes) const {
        return Download{"1.2.0", "melvane-1.2.0-linux-x64.AppImage", bytes.size(), testing::sha256_text(bytes),
                        origin + "/downloads/melvane/melvane-1.2.0-linux-x64.AppImage", "linux-x64", "x86_64",
                        "appimage"};
    }
    // Puts the dialog into a phase without asking a server. The first frame loads the preferences,
    // so the phase is set after it, and automatic checks are off so that none replaces it. Phase
    // and open flag change under one lock, which is released before settle draws again.
    void open_in(DialogFixture& f, UpdatePhase phase) {
        f.write_prefs({false, 0, std::nullopt});
        f.frame();
        {
            const auto s = f.state();
            const std::scoped_lock lock(s->mutex);
            s->phase = std::move(phase);
            s->open = true;
        }
        f.settle();
    }
};

TEST_F(UpdateDialogRelease, ClosingDuringADownloadKeepsItAndReopeningShowsItsProgress) {
    DialogFixture f;
    ScriptedResponse slow;
    slow.body = kInstaller;
    // Four pieces with three pauses of 150 ms make the download last at least 450 ms, which leaves
    // time to close and reopen the dialog while it runs.
    slow.chunk_bytes = 1024;
    slow.chunk_delay = std::chrono::milliseconds(150);
    TlsServer server({slow});
    f.use_origin(server.origin());
    const Download offered = release(server.origin(), kInstaller);
    open_in(f, phase::Available{offered});
    ASSERT_TRUE(f.click("Download update"));
    EXPECT_TRUE(std::holds_alternative<phase::Downloading>(f.phase()));
    f.frame({kavri::KeyEvent{kavri::Key::Escape, true, false, kavri::Modifiers::None}});
    EXPECT_FALSE(f.open());
    f.frame();
    EXPECT_FALSE(f.node("Downloading")) << "the closed dialog is drawn";
    // Reopened (as the Help-menu entry does) while the download runs: its bar is back.
    f.open_dialog();
    f.frame();
    const auto bar = f.node("Downloading");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->role, kavri::AccessRole::ProgressBar);
    EXPECT_TRUE(std::holds_alternative<phase::Downloading>(f.phase()));

    const UpdatePhase done = f.settled_phase();
    ASSERT_TRUE(std::holds_alternative<phase::Ready>(done)) << done.index();
    const auto& ready = std::get<phase::Ready>(done);
    EXPECT_EQ(ready.release, offered);
    EXPECT_EQ(testing::read_file(ready.installer), kInstaller);
    EXPECT_EQ(ready.error, std::nullopt);
}

TEST_F(UpdateDialogRelease, AFailedHandOverReturnsToReadyWithTheErrorAndWithdrawsPending) {
    DialogFixture f;
    // The root folder is fresh for this test, so the helper is certain to be absent.
    f.settings.installer_helper = f.folders.root() / "no-such-helper";
    // The file sits in the cache folder, and its size and hash match the release, so the hand-over
    // gets as far as starting the helper.
    const fs::path installer = f.folders.cache_folder(testing::kProduct) / "melvane-1.2.0-linux-x64.AppImage";
    testing::write_file(installer, kInstaller);
    const Download saved = release("https://127.0.0.1:9", kInstaller);
    open_in(f, phase::Ready{saved, installer, std::nullopt});
    ASSERT_TRUE(f.click("Install update"));
    const UpdatePhase after = f.settled_phase();
    ASSERT_TRUE(std::holds_alternative<phase::Ready>(after)) << after.index();
    const auto& ready = std::get<phase::Ready>(after);
    EXPECT_EQ(ready.installer, installer);
    ASSERT_TRUE(ready.error);
    EXPECT_NE(ready.error->find("no-such-helper"), std::string::npos) << *ready.error;
    ASSERT_TRUE(f.file_prefs());
    // A version left pending here would make the next start report an incomplete update although
    // no installer ran.
    EXPECT_EQ(f.file_prefs()->pending, std::nullopt);
}

// ---- the toggle

TEST_F(UpdateDialogRelease, AFailedToggleKeepsARunningDownloadAndFailsOtherwise) {
    struct Case {
        const char* name;
        bool downloading;
    } const cases[] = {{"during a download the phase stays", true}, {"in Idle the failure shows", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogFixture f;
        ScriptedResponse stalled;
        stalled.body = kInstaller;
        // The body stops at 1024 of 4096 bytes, so the download neither completes nor fails at
        // once and the toggle is clicked while it is under way.
        stalled.stall_after = 1024;
        TlsServer server({stalled});
        f.use_origin(server.origin());
        if (c.downloading) {
            open_in(f, phase::Available{release(server.origin(), kInstaller)});
            ASSERT_TRUE(f.click("Download update"));
        } else {
            open_in(f, phase::Idle{});
        }
        // The preferences file turns unreadable: the toggle's transaction fails.
        testing::write_file(f.folders.prefs_folder(testing::kProduct) / "updates.json", "{not json");
        // open_in has already loaded a valid file, so the damage is first met by the toggle and
        // not at start-up. These frames also bring the current controls into the node list.
        f.settle(3);
        ASSERT_TRUE(f.click("Automatically check for updates"));
        if (c.downloading) {
            EXPECT_TRUE(std::holds_alternative<phase::Downloading>(f.phase())) << f.phase().index();
        } else {
            EXPECT_TRUE(std::holds_alternative<phase::Failed>(f.phase())) << f.phase().index();
        }
        // open_in starts with the switch off and the click asks for on; since the change could not
        // be saved, it has to stay off in both cases.
        EXPECT_FALSE(f.prefs().automatic);
    }
}

}  // namespace
}  // namespace update
