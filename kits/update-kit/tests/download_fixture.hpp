// The installer download's fixture: a fixed installer served by a local TLS
// server into a private cache folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/sha256_text.hpp"
#include "support/tls_server.hpp"
#include "support/user_folders.hpp"
#include "update/release/download.hpp"

namespace update::testing {

namespace fs = std::filesystem;

// Also names the cache folder that the tests look into, so download and folder must use the same
// value.
inline constexpr const char* kProduct = "melvane";
inline constexpr const char* kFileName = "melvane-1.2.0-linux-x64.AppImage";

// 3000 bytes of a fixed pseudo-random installer.
inline std::string installer_bytes() {
    // The standard fixes this generator's sequence for a given seed, so each run gets the same
    // bytes and the same digest.
    std::mt19937 random(117);
    std::string out(3000, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

// For tests that do not look at progress.
class NullProgress final : public ProgressSink {
public:
    void publish(std::uint64_t, std::uint64_t) override {}
};

class DownloadTest : public ::testing::Test {
protected:
    // Size and digest are computed from the very bytes installer_response serves, so an unchanged
    // record verifies.
    Download record(const TlsServer& server) const {
        return Download{"1.2.0",   kFileName, bytes_.size(), sha256_text(bytes_),
                        server.origin() + "/downloads/melvane/" + kFileName, "linux-x64", "x86_64", "appimage"};
    }
    UpdateEndpoints endpoints() const {
        UpdateEndpoints e;
        // The local server is checked against the test authority, which replaces the system's
        // store for this client.
        e.ca_file = test_certificates().ca;
        e.connect_timeout = std::chrono::milliseconds(2000);
        // Pauses in a scripted response have to stay below this unless the test wants a time-out.
        e.read_timeout = std::chrono::milliseconds(1000);
        return e;
    }
    std::expected<fs::path, Error> download(const Download& release, ProgressSink& sink) const {
        // The clock starts now, so the first progress report waits a full interval unless the
        // download ends sooner.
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
        // A temporary file left behind by a failed download shows up in this list. Iterating
        // throws if the folder does not exist.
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
        // With pieces of 150 bytes the 3000 bytes make 20 pieces; a delay of 30 ms before 19 of
        // them adds up to 570 ms.
        ScriptedResponse r = installer_response();
        r.chunk_bytes = piece;
        r.chunk_delay = delay;
        return r;
    }

    // GoogleTest builds a new fixture object for each test, so these members are not shared
    // between tests.
    UserFolders folders_;
    const std::string bytes_ = installer_bytes();
};

}  // namespace update::testing
