// The editing session's opening, snapshots and their tokens, moving a
// session to another owner, and how states compare.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/model/project_creation.hpp"
#include "engine/session/editing_session.hpp"
#include "session/session_fixtures.hpp"

namespace engine {
namespace {

using namespace engine::testing;

TEST(EditingSession, OpeningChecksTheProjectAndItsAnalyses) {
    struct Case {
        const char* name;
        std::function<void(Project&, std::vector<AnalysisResult>&)> change;
        std::string message;
    };
    // The first case removes the second take but still passes its analysis. The second changes the
    // byte count and leaves the hash alone, so both parts of the fingerprint have to agree. The
    // third shows that a name made of one space is refused too.
    const Case cases[] = {
        {"analysis of an asset the project lacks",
         [](Project& p, std::vector<AnalysisResult>&) { p.assets.pop_back(); },
         "project object does not exist: " + format_id_hyphenated(kOtherTake)},
        {"analysis of another fingerprint",
         [](Project&, std::vector<AnalysisResult>& a) { a[0].fingerprint.encoded_bytes += 1; },
         "invalid project: analysis does not match the original audio asset"},
        {"invalid project", [](Project& p, std::vector<AnalysisResult>&) { p.name = " "; },
         "invalid project: name must contain 1 to 255 UTF-8 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = session_project();
        // Both takes are analysed here, unlike in open_session, because the first case needs an
        // analysis whose asset can be taken away.
        std::vector<AnalysisResult> analyses{session_analysis(kTake), session_analysis(kOtherTake)};
        c.change(project, analyses);
        const auto session = new_project_session(project, analyses);
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error().message(), c.message);
    }
    const auto bad_rate = create_project_session("Untitled", 4000);
    ASSERT_FALSE(bad_rate);
    // Compared with the message create_project gives for the same arguments, so this test need not
    // know its wording. The session's opening must pass that error on unchanged.
    EXPECT_EQ(bad_rate.error().message(), create_project("Untitled", 4000).error().message());
}

TEST(EditingSession, OpeningStartsAtRevisionZeroWithAFreshIdentity) {
    auto first = new_project_session(session_project(), {session_analysis(kTake), session_analysis(kOtherTake)});
    auto second = new_project_session(session_project(), {session_analysis(kTake)});
    ASSERT_TRUE(first) << first.error().message();
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_NE(first->session_id, second->session_id);
    // The upper four bits of byte 6 hold the version in a UUID.
    EXPECT_EQ(first->session_id.bytes[6] >> 4, 4);  // version 4
    EXPECT_EQ(first->revision, 0u);
    EXPECT_FALSE(first->baseline);
    EXPECT_FALSE(first->gesture);
    EXPECT_TRUE(first->history.undo_stack.empty());
    EXPECT_TRUE(first->revision_token);
    EXPECT_EQ(first->state->analyses.size(), 2u);
    EXPECT_EQ(*first->state->analyses.at(kOtherTake), session_analysis(kOtherTake));
}

TEST(EditingSession, OpeningACoreKeepsItsRecords) {
    EditingSession source = worked_session();
    // Copies the records out field by field; the state and the baseline are shared handles. The
    // opened session therefore holds the same objects, and the addresses in its image can match
    // those of the source.
    SessionCore core{source.state, source.revision, source.baseline, source.gesture, source.saved_file, source.history};
    const EditingSession opened = open_project_session(core);
    EXPECT_NE(opened.session_id, source.session_id);
    EXPECT_NE(opened.revision_token, source.revision_token);
    SessionImage expected = image_of(source);
    // The id and the token belong to the new session. Putting its own values into the expected
    // image leaves every other field to be compared strictly.
    expected.session_id = opened.session_id;
    expected.token = opened.revision_token.get();
    EXPECT_TRUE(image_of(opened) == expected);
}

TEST(EditingSession, SnapshotTokensExpireAtTheNextPublishedChange) {
    EditingSession session = open_session();
    const SessionSnapshot snapshot = snapshot_project_session(session);
    ASSERT_FALSE(snapshot.token.expired());
    // The snapshot's token is a weak handle to the one the session owns, so it expires as soon as
    // the session lets go of its token.
    EXPECT_EQ(snapshot.token.lock(), session.revision_token);

    // Neither an empty batch nor a rename to the name already held changes anything, so no
    // revision is published and the token lives on.
    apply_ok(session, batch_of({}));
    ASSERT_TRUE(apply_edit_batch(session, batch_of({edit::RenameTrack{"Lead", kLead}})));
    EXPECT_FALSE(snapshot.token.expired());

    apply_ok(session, gain_batch(-1.0f));
    EXPECT_TRUE(snapshot.token.expired());

    // The order matters, because the redo needs the undo before it. Each takes a new snapshot
    // first, since the token of the previous one has already expired.
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        const SessionSnapshot before = snapshot_project_session(session);
        ASSERT_TRUE(undo ? undo_edit(session) : redo_edit(session));
        EXPECT_TRUE(before.token.expired());
        EXPECT_FALSE(snapshot_project_session(session).token.expired());
    }
}

// Committing and publishing are two steps. After the commit the session holds the new state, but
// earlier snapshots still count as current until the publish replaces the token. Code that calls
// the first must go on to the second.
TEST(EditingSession, ACommitIsPublishedInItsOwnStep) {
    EditingSession session = open_session();
    // A weak handle, since a strong one held by the test would keep the old token from expiring.
    const std::weak_ptr<const RevisionToken> token = session.revision_token;
    WorkingCopy copy(*session.state);
    AudioAsset third = session.state->project->assets[0];
    // The copied asset needs an id of its own to count as a new one; it is also the one id
    // reported as changed.
    third.id = {fixed_uuid("abababab-0000-4000-8000-000000000003")};
    third.path = "/takes/third.wav";
    copy.project_mut().assets.push_back(third);

    const auto committed = commit_project_revision(session, std::move(copy), std::nullopt);
    ASSERT_TRUE(committed) << committed.error().message();
    EXPECT_EQ(committed->revision, 1u);
    EXPECT_EQ(committed->changes.changed_assets, std::set<AssetId>{third.id});
    EXPECT_EQ(session.state->project->assets.size(), 3u);
    EXPECT_FALSE(token.expired());

    const CommitOutcome published = publish_session_revision(session, *committed);
    EXPECT_EQ(published.revision, 1u);
    EXPECT_TRUE(token.expired());

    // An outcome that changed nothing keeps the token.
    const std::weak_ptr<const RevisionToken> current = session.revision_token;
    (void)publish_session_revision(session, CommitOutcome{{}, session.state->project->id, 1, 1});
    EXPECT_FALSE(current.expired());
}

TEST(EditingSession, ASessionMovesToAnotherOwnerWithItsIdentity) {
    // Two copies would share one identity and one token, so the type rules out copying at compile
    // time and a session has a single owner.
    static_assert(!std::is_copy_constructible_v<EditingSession> && !std::is_copy_assignable_v<EditingSession>);
    EditingSession built = open_session();
    apply_ok(built, gain_batch(-1.0f));
    const SessionSnapshot snapshot = snapshot_project_session(built);
    const SessionImage before = image_of(built);

    std::optional<EditingSession> owner;
    // The lambda refers to both locals, so the thread is joined at once, before either is used
    // again or goes out of scope.
    std::thread([&] { owner.emplace(std::move(built)); }).join();
    ASSERT_TRUE(owner);
    // The image holds addresses as well as contents, so equality means the move passed on the same
    // states and the same token. That is also why the snapshot has not expired.
    EXPECT_TRUE(image_of(*owner) == before);
    EXPECT_FALSE(snapshot.token.expired());
    // The new owner can work with the history it was given, and its undo still ends the snapshot
    // taken from the first owner.
    ASSERT_TRUE(undo_edit(*owner));
    EXPECT_TRUE(snapshot.token.expired());
}

TEST(EditingSession, SnapshotsStayAsTheyWere) {
    EditingSession session = open_session();
    apply_ok(session, gain_batch(-1.0f));
    session.saved_file = SavedFile{"/songs/a.melvane", 1, std::string(64, 'f')};
    const SessionSnapshot snapshot = snapshot_editing_session(session);
    // Kept as text, because the pointer alone would not reveal a change made inside the shared
    // project.
    const std::string project_text = pretty_project(*snapshot.project);
    const auto analyses = snapshot.analyses;
    // The snapshot shares the session's project and makes no copy. This holds up because a later
    // edit gives the session another project and leaves the shared one alone.
    EXPECT_EQ(snapshot.project, session.state->project);
    EXPECT_EQ(snapshot.revision, 1u);
    EXPECT_EQ(snapshot.session_id, session.session_id);
    EXPECT_TRUE(snapshot.can_undo);
    EXPECT_FALSE(snapshot.can_redo);

    // The batch, two undos and a redo bring the session to revision 5, while the snapshot must
    // stay at 1. Removing an asset and renaming a clip would both show in the project text if the
    // snapshot followed the session.
    apply_ok(session, batch_of({edit::RemoveAsset{kOtherTake}, edit::RenameClip{"Later", kClip}}));
    ASSERT_TRUE(undo_edit(session));
    ASSERT_TRUE(undo_edit(session));
    ASSERT_TRUE(redo_edit(session));
    // Clears the session's record of its file. The snapshot has its own copy and keeps it.
    session.saved_file.reset();

    EXPECT_EQ(pretty_project(*snapshot.project), project_text);
    EXPECT_EQ(snapshot.analyses, analyses);
    EXPECT_EQ(snapshot.revision, 1u);
    EXPECT_EQ(snapshot.saved_file, (SavedFile{"/songs/a.melvane", 1, std::string(64, 'f')}));
}

TEST(EditingSession, SnapshotAnalysisLookup) {
    const EditingSession session = open_session();
    const SessionSnapshot snapshot = snapshot_project_session(session);
    EXPECT_EQ(snapshot_analysis_for_asset(snapshot, kTake), session.state->analyses.at(kTake));
    // The second take is in the project but has no analysis, and the lookup answers that with a
    // null pointer.
    EXPECT_EQ(snapshot_analysis_for_asset(snapshot, kOtherTake), nullptr);
    std::vector<AssetId> keys;
    for (const auto& [asset, analysis] : snapshot.analyses) keys.push_back(asset);
    EXPECT_EQ(keys, std::vector<AssetId>{kTake});
}

TEST(EditingSession, StatesCompareProjectsByValueAndAnalysesByIdentity) {
    const RevisionState a = edit_state(session_project());
    struct Case {
        const char* name;
        std::function<RevisionState()> other;
        bool equal;
    };
    // An equal copy of the project still compares equal, but an equal copy of an analysis does
    // not. Analyses are matched by their handle, so their contents are never gone through, and
    // code that wants two states to be equal has to share the records.
    const Case cases[] = {
        {"the same handles", [&] { return a; }, true},
        {"an equal project copy",
         [&] {
             return RevisionState{std::make_shared<const Project>(*a.project), a.analyses};
         },
         true},
        {"an equal analysis copy",
         [&] {
             RevisionState b = a;
             b.analyses[kTake] = std::make_shared<const AnalysisResult>(*a.analyses.at(kTake));
             return b;
         },
         false},
        {"another project name",
         [&] {
             Project p = *a.project;
             p.name = "Other";
             return RevisionState{std::make_shared<const Project>(p), a.analyses};
         },
         false},
        {"one analysis fewer",
         [&] {
             return RevisionState{a.project, {}};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RevisionState b = c.other();
        // Checked in both directions, so a comparison that walks just one side's analyses would be
        // caught by the case with one fewer.
        EXPECT_EQ(states_equal(a, b), c.equal);
        EXPECT_EQ(states_equal(b, a), c.equal);
    }
    EXPECT_TRUE(states_equal(a, a));

    // A NaN makes two copies unequal; the one shared project is still itself.
    Project nan_project = *a.project;
    // NaN is unequal to itself, so comparing by value fails even between exact copies. Equality
    // for the shared project shows that the same handle is accepted without comparing the
    // contents.
    nan_project.tracks[0].gain_db = std::numeric_limits<float>::quiet_NaN();
    const RevisionState x{std::make_shared<const Project>(nan_project), {}};
    const RevisionState y{std::make_shared<const Project>(nan_project), {}};
    EXPECT_FALSE(states_equal(x, y));
    EXPECT_TRUE(states_equal(x, RevisionState{x.project, {}}));
}

}  // namespace
}  // namespace engine
