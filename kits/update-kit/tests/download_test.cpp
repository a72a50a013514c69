// The installer download. Sections: responses and their outcomes; fixed
// messages; failures that leave files alone; reuse under the lock; a second
// process; progress published to a dialog state read by another thread.
#include "update/release/download.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/save_lock.hpp"
#include "support/tls_server.hpp"
#include "support/sha256_text.hpp"
#include "support/user_folders.hpp"

namespace update {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sha256_text;
using testing::ScriptedResponse;
using testing::TlsServer;
using testing::UserFolders;
using testing::write_file;

constexpr const char* kProduct = "melvane";
constexpr const char* kFileName = "melvane-1.2.0-linux-x64.AppImage";

// 3000 bytes of a fixed pseudo-random installer.
std::string installer_bytes() {
    std::mt19937 random(117);
    std::string out(3000, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

class NullProgress final : public ProgressSink {
public:
    void publish(std::uint64_t, std::uint64_t) override {}
};

class DownloadTest : public ::testing::Test {
protected:
    Download record(const TlsServer& server) const {
        return Download{"1.2.0",   kFileName, bytes_.size(), sha256_text(bytes_),
                        server.origin() + "/downloads/melvane/" + kFileName, "linux-x64", "x86_64", "appimage"};
    }
    UpdateEndpoints endpoints() const {
        UpdateEndpoints e;
        e.ca_file = testing::test_certificates().ca;
        e.connect_timeout = std::chrono::milliseconds(2000);
        e.read_timeout = std::chrono::milliseconds(1000);
        return e;
    }
    std::expected<fs::path, Error> download(const Download& release, ProgressSink& sink) const {
        DownloadProgress progress{sink, release.size, std::chrono::steady_clock::now()};
        return download_update(release, kProduct, progress, endpoints());
    }
    std::expected<fs::path, Error> download(const Download& release) const {
        NullProgress sink;
        return download(release, sink);
    }
    fs::path folder() const { return folders_.cache_folder(kProduct); }
    fs::path final_path() const { return folder() / kFileName; }
    // The names in the folder besides "download.lock", which must be there and empty.
    std::vector<std::string> other_files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder())) {
            if (e.path().filename() != "download.lock") out.push_back(e.path().filename().string());
        }
        EXPECT_TRUE(fs::exists(folder() / "download.lock"));
        EXPECT_EQ(fs::file_size(folder() / "download.lock"), 0u);
        return out;
    }
    ScriptedResponse installer_response() const {
        ScriptedResponse r;
        r.body = bytes_;
        return r;
    }
    // The installer in pieces of `piece` bytes with `delay` before each but the first.
    ScriptedResponse slow_installer_response(std::size_t piece, std::chrono::milliseconds delay) const {
        ScriptedResponse r = installer_response();
        r.chunk_bytes = piece;
        r.chunk_delay = delay;
        return r;
    }

    UserFolders folders_;
    const std::string bytes_ = installer_bytes();
};

TEST_F(DownloadTest, ResponsesAndOutcomes) {
    struct Case {
        const char* name;
        ScriptedResponse response;
        std::optional<Error::Kind> error;  // none: success
    };
    const auto response = [this](auto change) {
        ScriptedResponse r = installer_response();
        change(r);
        return r;
    };
    std::string altered = bytes_;
    altered[1234] ^= 0x40;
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
        fs::remove_all(folder());
        TlsServer server({c.response});
        const auto result = download(record(server));
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, *c.error) << result.error().message();
            EXPECT_FALSE(result.error().message().empty());
            EXPECT_TRUE(other_files().empty());
        } else {
            ASSERT_TRUE(result) << result.error().message();
            EXPECT_EQ(*result, final_path());
            EXPECT_EQ(read_file(final_path()), bytes_);
            EXPECT_EQ(fs::status(final_path()).permissions(), fs::perms::owner_all);
            EXPECT_EQ(other_files(), std::vector<std::string>{kFileName});
        }
    }
}

TEST_F(DownloadTest, MessagesOfTheFixedFailures) {
    const std::pair<Error::Kind, const char*> texts[] = {
        {Error::Kind::UnexpectedResponse, "The download server returned an unexpected response."},
        {Error::Kind::UpdateTooLarge, "The update is larger than its release record."},
        {Error::Kind::DigestMismatch, "The update does not match the published SHA-256."},
    };
    ScriptedResponse larger = installer_response();
    larger.body += 'x';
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

TEST_F(DownloadTest, AFailureLeavesAnEarlierInstallerAlone) {
    TlsServer server({installer_response()});
    Download release = record(server);
    release.sha256 = std::string(64, '0');  // the saved file is not this release
    write_file(final_path(), "an older download");
    EXPECT_EQ(download(release).error().kind, Error::Kind::DigestMismatch);
    EXPECT_EQ(read_file(final_path()), "an older download");
    EXPECT_EQ(other_files(), std::vector<std::string>{kFileName});
}

TEST_F(DownloadTest, AFailedRenameLeavesNoTemporaryFile) {
    TlsServer server({installer_response()});
    // A folder in the way of the final name: verified as no installer, then not replaceable.
    write_file(final_path() / "keep", "x");
    const auto result = download(record(server));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "failed to persist temporary file: Is a directory");
    EXPECT_EQ(other_files(), std::vector<std::string>{kFileName});
    EXPECT_EQ(read_file(final_path() / "keep"), "x");
}

TEST_F(DownloadTest, AValidSavedInstallerIsReusedUnderTheLock) {
    TlsServer server({installer_response()});
    write_file(final_path(), bytes_);
    {
        // While another holder has the lock even a valid saved installer is refused.
        auto held = platform::SaveLock::take(folder() / "download.lock", platform::LockWait::Yes);
        ASSERT_TRUE(held);
        const auto refused = download(record(server));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "Another instance is downloading this update.");
    }
    const auto reused = download(record(server));
    ASSERT_TRUE(reused) << reused.error().message();
    EXPECT_EQ(*reused, final_path());
    EXPECT_TRUE(server.requests().empty());
    // Released again: the next holder gets it at once.
    EXPECT_TRUE(platform::SaveLock::take(folder() / "download.lock", platform::LockWait::No));
}

TEST_F(DownloadTest, ASavedFileWithAnotherDigestIsReplaced) {
    TlsServer server({installer_response()});
    std::string wrong = bytes_;
    wrong[0] ^= 1;
    write_file(final_path(), wrong);
    const auto result = download(record(server));
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(read_file(final_path()), bytes_);
}

TEST_F(DownloadTest, ASecondProcessIsRefusedAtOnce) {
    TlsServer server({slow_installer_response(300, std::chrono::milliseconds(60))});
    const Download release = record(server);
    fs::create_directories(folder());
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) ::_exit(download(release) ? 0 : 1);

    // Wait until the first process is writing its temporary file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool downloading = false;
    while (!downloading && std::chrono::steady_clock::now() < deadline) {
        for (const auto& e : fs::directory_iterator(folder())) downloading |= e.path().filename().string().starts_with(".tmp");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(downloading);
    const auto start = std::chrono::steady_clock::now();
    const auto second = download(release);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "Another instance is downloading this update.");

    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first download was disturbed";
    EXPECT_EQ(read_file(final_path()), bytes_);
    EXPECT_EQ(other_files(), std::vector<std::string>{kFileName});
}

// The dialog's side: a state behind a mutex that the UI thread reads while
// the download worker publishes into it.
class DialogProgress final : public ProgressSink {
public:
    struct Report {
        std::uint64_t received;
        std::uint64_t total;
        std::chrono::steady_clock::time_point at;
        bool temporary_executable;  // any ".tmp" file in the folder had an execute bit
    };
    explicit DialogProgress(fs::path folder) : folder_(std::move(folder)) {}

    void publish(std::uint64_t received, std::uint64_t total) override {
        bool executable = false;
        for (const auto& e : fs::directory_iterator(folder_)) {
            if (!e.path().filename().string().starts_with(".tmp")) continue;
            executable |= (fs::status(e.path()).permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                                                 fs::perms::others_exec)) != fs::perms::none;
        }
        std::lock_guard lock(mutex_);
        reports_.push_back({received, total, std::chrono::steady_clock::now(), executable});
    }
    std::vector<Report> reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    fs::path folder_;
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
};

using DownloadProgressTest = DownloadTest;

TEST_F(DownloadProgressTest, IsPublishedAboutEvery120MsAndOnceAtTheEnd) {
    TlsServer server({slow_installer_response(150, std::chrono::milliseconds(30))});
    const Download release = record(server);
    DialogProgress sink(folder());
    std::expected<fs::path, Error> result = std::unexpected(Error::io("not run"));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = download(release, sink);
        done.store(true, std::memory_order_release);
    });
    // The UI thread reads the state every frame meanwhile.
    std::uint64_t seen = 0;
    while (!done.load(std::memory_order_acquire)) {
        const auto reports = sink.reports();
        if (!reports.empty()) {
            EXPECT_GE(reports.back().received, seen);
            seen = reports.back().received;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    worker.join();
    ASSERT_TRUE(result) << result.error().message();

    const auto reports = sink.reports();
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.back().received, release.size);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i].total, release.size);
        EXPECT_FALSE(reports[i].temporary_executable);
        if (i > 0) {
            EXPECT_GT(reports[i].received, reports[i - 1].received);
        }
        // Every publication but the last waited for the interval (less the sink's own small lag).
        if (i > 0 && i + 1 < reports.size()) {
            EXPECT_GE(reports[i].at - reports[i - 1].at, kProgressInterval - std::chrono::milliseconds(10));
        }
    }
    // 20 pieces over about 600 ms: far fewer publications than pieces.
    EXPECT_LT(reports.size(), 12u);
}

}  // namespace
}  // namespace update
