// The editing session's files: opening a project file into a session,
// saving it, and importing audio files as linked assets.

#include "engine/session/session_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/import/asset_importer.hpp"
#include "fixtures/sung_take.hpp"
#include "project/project_file_fixtures.hpp"
#include "session/session_fixtures.hpp"

namespace engine::testing {
namespace {

// Ignores the path and returns an Io error whose text is "hash failed". Handed to
// save_session_project, it makes the check of the published file fail without touching the file
// itself.
PublishedFileCheck failing_check() {
    return [](const fs::path&) -> std::expected<SourceIdentity, SessionError> {
        return std::unexpected(SessionError{SessionError::Io{platform::IoError::other("hash failed")}});
    };
}

class SessionFileTest : public ::testing::Test {
protected:
    // Writes a project file straight from a state, with no session involved, so a test picks the
    // stored revision freely. Passing a Recovery makes the file an autosave. value() throws if the
    // save fails, which ends the test before it can use a missing file.
    fs::path saved_at(std::uint64_t revision, std::optional<Recovery> recovery = std::nullopt) {
        SaveRequest request = save_to(folder_ / "song.melvane", true);
        request.recovery = std::move(recovery);
        return save_project_file(two_analysis_state(), revision, request).value().path;
    }

    ProjectFolder folder_;
};

// A default Recovery is enough to mark the file as an autosave. Both ways in, loading the file and
// reopening it as a session, have to refuse it with the same words, so neither can be used to get
// round recovery.
TEST_F(SessionFileTest, AnAutosaveOpensOnlyThroughRecovery) {
    const fs::path path = saved_at(4, Recovery{});
    for (const auto& message : {load_project_file(path).error().message(), reopen_project_session(path).error().message()}) {
        EXPECT_EQ(message, "use recovery to open an autosave file");
    }
}

TEST_F(SessionFileTest, EachReopenIsACleanSessionOfItsOwnAtTheFileRevision) {
    const fs::path path = saved_at(9);
    auto first = reopen_project_session(path);
    auto second = reopen_project_session(path);
    ASSERT_TRUE(first) << first.error().message();
    ASSERT_TRUE(second) << second.error().message();
    // Two sessions from one file must have different ids, because results computed for a session
    // carry its id and are refused by any other.
    EXPECT_NE(first->session_id, second->session_id);
    const SessionSnapshot snapshot = snapshot_editing_session(*first);
    // The revision comes out of the file, where saved_at put 9; a newly made session would start
    // at 0. The undo history does not come back, so there is nothing to undo.
    EXPECT_EQ(snapshot.revision, 9u);
    EXPECT_FALSE(snapshot.dirty);
    EXPECT_FALSE(snapshot.can_undo);
    ASSERT_TRUE(snapshot.saved_file);
    // The session records the path, the stored revision and the hash of the bytes on disk. A later
    // save needs this record to know its destination and to notice a file that changed in between.
    EXPECT_EQ(*snapshot.saved_file, (SavedFile{path, 9, sha256sum(path)}));
    EXPECT_EQ(snapshot.analyses.size(), 2u);
}

TEST_F(SessionFileTest, SavingMakesTheSessionCleanAndTheNextSaveGoesToTheSameFile) {
    EditingSession session = open_session();
    // A session that has never been saved has no file of its own, so a save without a path has
    // nowhere to go and is refused.
    EXPECT_EQ(save_session_project(session, std::nullopt, false).error().message(), "project needs a save destination");

    // The gesture key is here so that the save has one to clear. With it gone, a later edit
    // carrying the same key cannot count as part of the gesture from before the save.
    ASSERT_TRUE(apply_edit_batch(session, gain_batch(-3.0f, gesture_key(1))));
    // The path has no extension and the file lands at take.melvane. The returned path is the one
    // to use from here on, not the one asked for.
    auto path = save_session_project(session, folder_ / "take", false);
    ASSERT_TRUE(path) << path.error().message();
    EXPECT_EQ(*path, folder_ / "take.melvane");
    EXPECT_FALSE(snapshot_editing_session(session).dirty);
    EXPECT_FALSE(session.gesture);
    EXPECT_EQ(session.saved_file, (SavedFile{*path, session.revision, sha256sum(*path)}));

    ASSERT_TRUE(apply_edit_batch(session, gain_batch(-6.0f)));
    EXPECT_TRUE(snapshot_editing_session(session).dirty);
    // With no path given the save goes to the recorded file. The false flag is enough because the
    // bytes there still have the hash recorded by the first save.
    ASSERT_TRUE(save_session_project(session, std::nullopt, false));
    // Reads the file back from disk, so the check covers what was written and not just what the
    // session remembers.
    EXPECT_EQ(open_project_file(*path).value().file.revision, session.revision);
}

TEST_F(SessionFileTest, AFileChangedBehindTheSessionIsNotReplacedAndTheSessionStaysAsItWas) {
    EditingSession session = open_session();
    const fs::path path = save_session_project(session, folder_ / "take.melvane", false).value();
    // Gives the session an unsaved change, so the refused save had something to write.
    ASSERT_TRUE(apply_edit_batch(session, gain_batch(-3.0f)));
    write_text(path, "another program's bytes");
    // Taken after the edit and after the outside write, so the comparison below covers the save
    // call alone.
    const SessionImage before = image_of(session);
    auto saved = save_session_project(session, std::nullopt, false);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), "project file at " + path.string() + " changed after it was opened");
    EXPECT_EQ(image_of(session), before);
    // The refusal has to come before anything is written: the other program's bytes are still
    // there in full.
    EXPECT_EQ(read_text(path), "another program's bytes");
    // The same call with the last argument true goes through, so replacing a changed file takes an
    // explicit request.
    EXPECT_TRUE(save_session_project(session, std::nullopt, true).has_value());
}

// The check runs after the new file is in place, so its failure reports an error although the
// bytes are already on disk. The session must record them all the same; otherwise it would have no
// destination for the next save, or would take its own file for a foreign one.
TEST_F(SessionFileTest, AFailedRehashKeepsTheWrittenIdentitySoTheNextSaveIsAllowed) {
    EditingSession session = open_session();
    const fs::path path = folder_ / "rehash.melvane";
    auto saved = save_session_project(session, path, false, failing_check());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), "hash failed");
    EXPECT_EQ(session.saved_file, (SavedFile{path, session.revision, sha256sum(path)}));
    // Still dirty although the recorded revision equals the current one, so dirtiness cannot be
    // worked out by comparing those two numbers.
    EXPECT_TRUE(snapshot_editing_session(session).dirty);
    auto again = save_session_project(session, std::nullopt, false);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_FALSE(snapshot_editing_session(session).dirty);
}

class ImportTest : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp also keeps the test body from running, so the bodies may dereference
    // session_ without checking it. The take is copied into the test's folder because one test
    // overwrites a byte of it.
    void SetUp() override {
        if (!engine_test::sung_take()) GTEST_SKIP() << "the sung take could not be made";
        take_ = folder_ / "take.wav";
        fs::copy_file(engine_test::sung_take()->wav, take_);
        session_.emplace(create_project_session("Import", engine_test::kTakeRate).value());
    }
    // Reads config_ and take_ at the time of the call, so a test can change the limit or the file
    // between two imports.
    std::expected<ImportedClip, SessionError> import(
        const concurrency::CancelToken& token = concurrency::new_cancel_token()) {
        return import_audio_clip(*session_, take_, config_, token);
    }

    ProjectFolder folder_;
    fs::path take_;
    EngineConfig config_ = default_engine_config();
    // Optional because the session is created in SetUp, after the skip check, and because a test
    // can emplace a new one halfway through.
    std::optional<EditingSession> session_;
};

TEST_F(ImportTest, AnImportIsTheNextRevisionAndEarlierSnapshotsStayAsTheyWere) {
    const SessionSnapshot before = snapshot_project_session(*session_);
    auto imported = import();
    ASSERT_TRUE(imported) << imported.error().message();
    EXPECT_EQ(imported->outcome.revision, before.revision + 1);
    EXPECT_TRUE(imported->outcome.changes.changed_assets.contains(imported->asset));
    EXPECT_TRUE(before.project->assets.empty());
    EXPECT_EQ(before.token.lock(), nullptr);  // its revision has been superseded
    const SessionSnapshot after = snapshot_project_session(*session_);
    ASSERT_EQ(after.project->assets.size(), 1u);
    EXPECT_EQ(after.project->assets[0].id, imported->asset);
    // The asset points at the file where it lies; the import links the take and makes no copy of
    // it.
    EXPECT_EQ(after.project->assets[0].path, take_);
    EXPECT_EQ(after.project->assets[0].fingerprint.sha256, sha256sum(take_));
    EXPECT_TRUE(before.project->assets.empty());
}

TEST_F(ImportTest, TheSameFileOnceAndAChangedFileAgain) {
    const ImportedClip first = import().value();
    const ImportedClip again = import().value();
    EXPECT_EQ(again.asset, first.asset);
    // Equal revisions mean that nothing was committed: the second import finds the asset it
    // already has and returns its id.
    EXPECT_EQ(again.outcome.revision, again.outcome.previous_revision);
    EXPECT_EQ(session_->state->project->assets.size(), 1u);

    {
        // Opening for both reading and writing keeps the contents. One byte is then overwritten at
        // the very end, so the length stays the same and the change shows in the hash alone. The
        // enclosing block closes the file, which flushes the byte before the next import reads it.
        std::fstream file(take_, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(-1, std::ios::end);
        file.put('\x01');
    }
    const ImportedClip changed = import().value();
    EXPECT_NE(changed.asset, first.asset);
    // One above the first import, which also proves that the repeated import in between used no
    // revision.
    EXPECT_EQ(changed.outcome.revision, first.outcome.revision + 1);
    ASSERT_EQ(session_->state->project->assets.size(), 2u);
    EXPECT_NE(session_->state->project->assets[0].fingerprint, session_->state->project->assets[1].fingerprint);
}

TEST_F(ImportTest, ACancelledImportChangesNothing) {
    const SessionImage before = image_of(*session_);
    const auto token = concurrency::new_cancel_token();
    // Cancelled before the import starts. The error must be the Cancelled alternative itself, so
    // callers can tell it from a failure without reading the message.
    token.cancel();
    auto imported = import(token);
    ASSERT_FALSE(imported);
    EXPECT_TRUE(std::holds_alternative<SessionError::Cancelled>(imported.error().value)) << imported.error().message();
    EXPECT_EQ(image_of(*session_), before);
}

TEST_F(ImportTest, ATakeWhoseSamplesExceedTheImportLimitIsRefusedWithItsLength) {
    // Four bytes for each frame. A limit of exactly this size still admits the take, and one that
    // is four bytes smaller, a single frame, refuses it.
    const std::uint64_t fitting = 4 * engine_test::kTakeFrames;
    config_.pcm_import_limit_bytes = fitting;
    EXPECT_TRUE(import());
    // The first import left the take in the session, and a known file is answered with its
    // existing asset. A new session makes the next call a first import again.
    session_.emplace(create_project_session("Import", engine_test::kTakeRate).value());
    const SessionImage before = image_of(*session_);
    config_.pcm_import_limit_bytes = fitting - 4;
    auto refused = import();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "this take lasts 3 s, longer than the 2 s that fit in memory");
    EXPECT_EQ(image_of(*session_), before);
}

}  // namespace
}  // namespace engine::testing
