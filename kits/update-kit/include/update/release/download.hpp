#pragma once
// Downloading a release's installer into the saved-installer folder: one
// process at a time ("download.lock"), streamed into a temporary file while
// its length and SHA-256 are checked, and put under its final name only when
// both match. A matching installer already there is reused.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

#include "update/endpoints.hpp"
#include "update/error.hpp"
#include "update/release/feed.hpp"

namespace update {

// Where download progress goes: the dialog replaces its phase with
// Downloading {received, total} under its state's lock and asks for a redraw.
class ProgressSink {
public:
    // [download worker] `received` of `total` bytes have arrived.
    virtual void publish(std::uint64_t received, std::uint64_t total) = 0;

protected:
    ~ProgressSink() = default;
};

// The progress sinks of one download.
struct DownloadProgress {
    ProgressSink& sink;
    std::uint64_t total = 0;  // the record's size
    // The last publication; the caller passes the instant its worker started.
    std::chrono::steady_clock::time_point last_publication;
};

// Progress is published at most this often, and once more when all has arrived.
inline constexpr std::chrono::milliseconds kProgressInterval{120};

// [download worker, blocking] Fetches `release` (which passed the feed's
// checks) into update_cache_dir(product) / its "fileName" and returns that
// path. The saved installer of an AppImage row is made executable by its
// owner only after it was verified. Errors: NoCacheDirectory; Http (client,
// transport, body); Io (folder, lock file, temporary file, write, flush,
// rename); DownloadLocked at once when another process downloads;
// UnexpectedResponse (status other than 200, Content-Length other than the
// size); UpdateTooLarge; DigestMismatch. After any failure the temporary
// file is gone and an installer saved earlier is untouched.
[[nodiscard]] std::expected<std::filesystem::path, Error> download_update(const Download& release,
                                                                          std::string_view product,
                                                                          DownloadProgress& progress,
                                                                          const UpdateEndpoints& endpoints);

// [any-thread] Whether `path` (links followed) is a regular file of the
// record's size whose SHA-256 is the record's "sha256".
bool verify_saved_installer(const std::filesystem::path& path, const Download& release);

}  // namespace update
