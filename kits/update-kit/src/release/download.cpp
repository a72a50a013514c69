/*
 * Fetches a release's installer into the product's cache folder and returns its path once size and
 * digest match the record. download_update takes a lock in that folder, reuses an installer
 * already there if it verifies, and otherwise streams the response through InstallerBody into a
 * temporary file. The temporary file gets the final name as the last step, so an unfinished or
 * wrong download never appears under it.
 */
#include "update/release/download.hpp"

#include <cerrno>

#include "installer_digest.hpp"
#include "json/sha256_sink.hpp"
#include "platform/atomic_file.hpp"
#include "platform/folder.hpp"
#include "platform/program_exec.hpp"
#include "platform/regular_file.hpp"
#include "platform/save_lock.hpp"
#include "temporary_file.hpp"
#include "update/prefs.hpp"
#include "update/release/client.hpp"

namespace update {

namespace {

// Streams the body into the temporary file and the digest, within the
// record's size, publishing progress on the way.
class InstallerBody final : public UpdateClient::BodyReader {
public:
    InstallerBody(const Download& release, detail::TemporaryFile& file, DownloadProgress& progress)
        : release_(release), file_(file), progress_(progress) {}

    std::expected<void, Error> begin(const UpdateClient::Response& response) override {
        // A missing length is accepted, since chunk and matches check the real size. A stated
        // length that differs from the record fails before a byte is written.
        if (response.status != 200 || (response.content_length && *response.content_length != release_.size)) {
            return std::unexpected(Error::fixed(Error::Kind::UnexpectedResponse));
        }
        return {};
    }

    std::expected<void, Error> chunk(std::span<const std::byte> bytes) override {
        // received_ never exceeds release_.size, so the subtraction cannot wrap. With a size of
        // 3000 and 2900 received, 100 more bytes pass and 101 fail.
        if (bytes.size() > release_.size - received_) {
            return std::unexpected(Error::fixed(Error::Kind::UpdateTooLarge));
        }
        received_ += bytes.size();
        if (auto written = file_.write(bytes); !written) return written;
        digest_.append(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        const auto now = std::chrono::steady_clock::now();
        // Publishes at most once per interval, except that reaching the total is published at once
        // so that the end is not missed.
        if (received_ == progress_.total || now - progress_.last_publication >= kProgressInterval) {
            progress_.sink.publish(received_, progress_.total);
            progress_.last_publication = now;
        }
        return {};
    }

    // Whether the whole body was the record's installer.
    bool matches() { return received_ == release_.size && json::hex_digest(digest_.finish()) == release_.sha256; }

private:
    const Download& release_;
    detail::TemporaryFile& file_;
    DownloadProgress& progress_;
    json::Sha256Sink digest_;
    std::uint64_t received_ = 0;
};

}  // namespace

// Any failure, a missing file included, gives false, and download_update then fetches the
// installer anew. Comparing sizes first spares hashing a file that cannot match.
bool verify_saved_installer(const std::filesystem::path& path, const Download& release) {
    auto target = platform::canonical_path(path);
    if (!target) return false;
    auto file = platform::RegularFile::open(target->string());
    if (!file || file->size() != release.size) return false;
    const auto digest = detail::sha256_of(*file);
    return digest && *digest == release.sha256;
}

std::expected<std::filesystem::path, Error> download_update(const Download& release, std::string_view product,
                                                            DownloadProgress& progress,
                                                            const UpdateEndpoints& endpoints) {
    auto folder = update_cache_dir(product);
    if (!folder) return std::unexpected(std::move(folder.error()));
    auto client = build_update_client(endpoints);
    if (!client) return std::unexpected(std::move(client.error()));
    // The lock file lives in this folder, so the folder has to exist first.
    if (auto made = platform::create_folders(*folder); !made) return std::unexpected(Error::io(made.error().message()));
    // Does not wait: a second download of the same product fails at once with DownloadLocked. The
    // lock is declared before the temporary file, so on return that file is removed first.
    auto lock = platform::SaveLock::take(*folder / "download.lock", platform::LockWait::No);
    if (!lock) {
        const auto& failure = lock.error();
        if (failure.kind == platform::SaveLockError::Kind::Lock && failure.io.os_code == EWOULDBLOCK) {
            return std::unexpected(Error::fixed(Error::Kind::DownloadLocked));
        }
        return std::unexpected(Error::io(failure.io.message()));
    }

    const std::filesystem::path final_path = *folder / release.file_name;
    // Checked under the lock, so an installer finished by an earlier holder is found and no
    // request is made.
    if (verify_saved_installer(final_path, release)) return final_path;

    // Created in the destination's own folder so that the later rename stays within one file
    // system.
    auto file = detail::TemporaryFile::create(*folder);
    if (!file) return std::unexpected(std::move(file.error()));
    InstallerBody body(release, *file, progress);
    // No limit on the whole request, as a large installer may take long; the client's read
    // time-out still ends a stalled one. Pass lets begin report a bad status as
    // UnexpectedResponse.
    if (auto got = client->get(release.url, std::nullopt, UpdateClient::StatusErrors::Pass, body); !got) {
        return std::unexpected(std::move(got.error()));
    }
    // A body that ended early lands here too, since matches also compares the size. On this and
    // later errors the temporary file's destructor deletes it.
    if (!body.matches()) return std::unexpected(Error::fixed(Error::Kind::DigestMismatch));
    // Flushed before the rename, so that after a crash the final name does not stand for data that
    // never reached the disk.
    if (auto synced = file->sync(); !synced) return std::unexpected(std::move(synced.error()));
    // An AppImage runs as itself: executable, but only once it was verified.
    if (release.kind == release_platform(PlatformRow::LinuxX64).kind) {
        if (auto made = platform::make_owner_executable(file->path()); !made) {
            return std::unexpected(Error::io(made.error().message()));
        }
    }
    if (auto moved = file->persist(final_path); !moved) return std::unexpected(std::move(moved.error()));
    return final_path;
}

}  // namespace update
