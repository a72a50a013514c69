// Progress of the installer download published to a dialog's state that the
// UI thread reads while the download worker runs; run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "download_fixture.hpp"
#include "update/release/download.hpp"

namespace update {
namespace {

using namespace testing;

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
