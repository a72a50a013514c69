// The installer download. Sections: responses and their outcomes; fixed
// messages; failures that leave files alone; reuse under the lock; a second
// process. Progress published to a dialog's state is in download_progress_test.cpp.
#include "update/release/download.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "download_fixture.hpp"
#include "platform/save_lock.hpp"

namespace update {
namespace {

using namespace testing;

// Each row pairs a scripted reply with the error kind it must cause. A refused reply must leave
// neither a temporary file nor an installer behind, and an accepted one must leave the complete
// file under its final name and nothing else that other_files() reports.
TEST_F(DownloadTest, ResponsesAndOutcomes) {
    struct Case {
        const char* name;
        ScriptedResponse response;
        std::optional<Error::Kind> error;  // none: success
    };
    // Every row starts from its own copy of the fixture's good response, so a change made for one
    // row cannot leak into the next.
    const auto response = [this](auto change) {
        ScriptedResponse r = installer_response();
        change(r);
        return r;
    };
    // Flipping one bit keeps the length the same, so no size check can notice the change and only
    // the digest can. The index is unchecked, so bytes_ must stay longer than 1234 bytes.
    std::string altered = bytes_;
    altered[1234] ^= 0x40;
    // The same extra byte gives two different errors. When Content-Length announces it, the reply
    // is refused as UnexpectedResponse; without that header, or chunked, the excess shows only as
    // bytes arrive, which gives UpdateTooLarge. A missing byte with no announced length is left to
    // the digest, while a connection cut or stalled midway is a transport error. Statuses 203 and
    // 206 are refused although they belong to the 2xx class.
    const Case cases[] = {
        {"200 with Content-Length", installer_response(), std::nullopt},
        {"200 without Content-Length", response([](ScriptedResponse& r) { r.content_length = false; }), std::nullopt},
        {"200 chunked", response([](ScriptedResponse& r) { r.chunked = true; r.chunk_bytes = 700; }), std::nullopt},
        {"206", response([](ScriptedResponse& r) { r.status = 206; r.reason = "Partial Content"; }),
         Error::Kind::UnexpectedResponse},
        {"203", response([](ScriptedResponse& r) { r.status = 203; r.reason = "Non-Authoritative"; }),
         Error::Kind::UnexpectedResponse},
        {"404", response([](ScriptedResponse& r) { r.status = 404; r.reason = "Not Found"; }),
         Error::Kind::UnexpectedResponse},
        {"Content-Length one more", response([](ScriptedResponse& r) { r.body += 'x'; }),
         Error::Kind::UnexpectedResponse},
        {"one byte more without Content-Length",
         response([](ScriptedResponse& r) { r.body += 'x'; r.content_length = false; }), Error::Kind::UpdateTooLarge},
        {"one byte more, chunked",
         response([](ScriptedResponse& r) { r.body += 'x'; r.chunked = true; r.chunk_bytes = 1000; }),
         Error::Kind::UpdateTooLarge},
        {"one byte short without Content-Length",
         response([](ScriptedResponse& r) { r.body.pop_back(); r.content_length = false; }),
         Error::Kind::DigestMismatch},
        {"an altered byte", response([&](ScriptedResponse& r) { r.body = altered; }), Error::Kind::DigestMismatch},
        {"a truncated connection", response([](ScriptedResponse& r) { r.close_after = 1500; }), Error::Kind::Http},
        {"a stall beyond the read time-out", response([](ScriptedResponse& r) { r.stall_after = 1500; }),
         Error::Kind::Http},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first rows succeed and leave a valid installer, which a later download would reuse
        // without asking the server. Without this removal the "206" row would find that file and
        // succeed.
        fs::remove_all(folder());
        TlsServer server({c.response});
        const auto result = download(record(server));
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, *c.error) << result.error().message();
            EXPECT_FALSE(result.error().message().empty());
            // Not even a partial temporary file may remain after a refusal.
            EXPECT_TRUE(other_files().empty());
        } else {
            ASSERT_TRUE(result) << result.error().message();
            EXPECT_EQ(*result, final_path());
            EXPECT_EQ(read_file(final_path()), bytes_);
            // An exact comparison with mode 0700: the owner must be able to execute the installer,
            // and group and others get no access at all.
            EXPECT_EQ(fs::status(final_path()).permissions(), fs::perms::owner_all);
            EXPECT_EQ(other_files(), std::vector<std::string>{kFileName});
        }
    }
}

// The two arrays are matched by index, so their order and length must agree: partial gives the
// first text, larger the second, shorter the third. The folder needs no clearing between rounds
// because each of these downloads fails and leaves nothing to reuse.
TEST_F(DownloadTest, MessagesOfTheFixedFailures) {
    const std::pair<Error::Kind, const char*> texts[] = {
        {Error::Kind::UnexpectedResponse, "The download server returned an unexpected response."},
        {Error::Kind::UpdateTooLarge, "The update is larger than its release record."},
        {Error::Kind::DigestMismatch, "The update does not match the published SHA-256."},
    };
    ScriptedResponse larger = installer_response();
    larger.body += 'x';
    // Without this line the announced length would already be wrong and the error would be
    // UnexpectedResponse instead of UpdateTooLarge.
    larger.content_length = false;
    ScriptedResponse shorter = installer_response();
    shorter.body.pop_back();
    shorter.content_length = false;
    ScriptedResponse partial = installer_response();
    partial.status = 206;
    const ScriptedResponse responses[] = {partial, larger, shorter};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(texts[i].second);
        TlsServer server({responses[i]});
        EXPECT_EQ(download(record(server)).error().message(), texts[i].second);
    }
}

// The altered digest fits neither the saved file nor the served body. The saved file is therefore
// not reused, a download runs to its end, and the mismatch is found before the final name is
// touched.
TEST_F(DownloadTest, AFailureLeavesAnEarlierInstallerAlone) {
    TlsServer server({installer_response()});
    Download release = record(server);
    release.sha256 = std::string(64, '0');  // the saved file is not this release
    write_file(final_path(), "an older download");
    EXPECT_EQ(download(release).error().kind, Error::Kind::DigestMismatch);
    EXPECT_EQ(read_file(final_path()), "an older download");
    // The older file is the only one left, so the rejected download was removed again.
    EXPECT_EQ(other_files(), std::vector<std::string>{kFileName});
}

TEST_F(DownloadTest, AFailedRenameLeavesNoTemporaryFile) {
    TlsServer server({installer_response()});
    // A folder in the way of the final name: verified as no installer, then not replaceable.
    write_file(final_path() / "keep", "x");
    const auto result = download(record(server));
    ASSERT_FALSE(result);
    // The second half is the system's text for EISDIR, which rename gives when a plain file is to
    // take the place of a folder. By then the body has passed its checks, so this covers a failure
    // in the very last step.
    EXPECT_EQ(result.error().message(), "failed to persist temporary file: Is a directory");
    EXPECT_EQ(other_files(), std::vector<std::string>{kFileName});
    EXPECT_EQ(read_file(final_path() / "keep"), "x");
}

// The saved bytes already match the record, so whatever happens here depends on the lock alone:
// first refused while it is held, then accepted once the inner scope has ended.
TEST_F(DownloadTest, AValidSavedInstallerIsReusedUnderTheLock) {
    TlsServer server({installer_response()});
    write_file(final_path(), bytes_);
    {
        // While another holder has the lock even a valid saved installer is refused.
        auto held = platform::SaveLock::take(folder() / "download.lock", platform::LockWait::Yes);
        // The lock lives as long as this object, so it must stay in scope until the refused
        // download has returned.
        ASSERT_TRUE(held);
        const auto refused = download(record(server));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "Another instance is downloading this update.");
    }
    const auto reused = download(record(server));
    ASSERT_TRUE(reused) << reused.error().message();
    EXPECT_EQ(*reused, final_path());
    // The same server stands behind both calls, so this shows that neither the refusal nor the
    // reuse sent a request.
    EXPECT_TRUE(server.requests().empty());
    // Released again: the next holder gets it at once.
    EXPECT_TRUE(platform::SaveLock::take(folder() / "download.lock", platform::LockWait::No));
}

TEST_F(DownloadTest, ASavedFileWithAnotherDigestIsReplaced) {
    TlsServer server({installer_response()});
    std::string wrong = bytes_;
    // One flipped bit leaves the size right, so a check of the size alone would wrongly reuse this
    // file.
    wrong[0] ^= 1;
    write_file(final_path(), wrong);
    const auto result = download(record(server));
    ASSERT_TRUE(result) << result.error().message();
    // Exactly one request shows that the new bytes came from the server.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(read_file(final_path()), bytes_);
}

// The server sends slowly so that the first process still holds the lock when the second attempt
// is made. The parent plays the second process, and the child reports its own result through its
// exit status.
TEST_F(DownloadTest, ASecondProcessIsRefusedAtOnce) {
    TlsServer server({slow_installer_response(300, std::chrono::milliseconds(60))});
    const Download release = record(server);
    // The folder must exist before the fork: the loop below iterates over it at once, perhaps
    // before the child has created it, and directory_iterator throws on a missing folder.
    fs::create_directories(folder());
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    // _exit ends the child without running the destructors and exit handlers it inherited from the
    // test program; status 0 stands for a successful download.
    if (first == 0) ::_exit(download(release) ? 0 : 1);

    // Wait until the first process is writing its temporary file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool downloading = false;
    while (!downloading && std::chrono::steady_clock::now() < deadline) {
        // The flag is only ever set, never cleared, so files listed after the temporary one do not
        // undo the finding.
        for (const auto& e : fs::directory_iterator(folder())) downloading |= e.path().filename().string().starts_with(".tmp");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(downloading);
    const auto start = std::chrono::steady_clock::now();
    const auto second = download(release);
    // A bound on the time shows that the refusal does not wait for the lock to become free.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "Another instance is downloading this update.");

    int status = 0;
    // The child must be reaped before the file is read, since only its exit means that the
    // download is complete.
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first download was disturbed";
    EXPECT_EQ(read_file(final_path()), bytes_);
    EXPECT_EQ(other_files(), std::vector<std::string>{kFileName});
}

}  // namespace
}  // namespace update
