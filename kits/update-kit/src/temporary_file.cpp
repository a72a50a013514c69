/*
 * Keeps a file under a random temporary name until it is complete, then renames it to its
 * destination. create retries while names are taken, write appends, and persist closes and renames
 * the file. The owned_ flag says who must clean up: while it is set, the destructor deletes the
 * file. Callers that need the data on disk before the rename call sync first.
 */
#include "temporary_file.hpp"

#include <fmt/format.h>

#include <string_view>

#include "platform/system_random.hpp"

namespace update::detail {

namespace {

constexpr std::string_view kNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kCreateAttempts = 64;

std::string random_name() {
    std::uint64_t bits = platform::system_random_u64();
    std::string name = ".tmp";
    for (int i = 0; i < 6; ++i) {
        // Takes six base-62 digits from one 64-bit number, which gives 62^6, or 56800235584,
        // possible names.
        name += kNameAlphabet[bits % kNameAlphabet.size()];
        bits /= kNameAlphabet.size();
    }
    return name;
}

}  // namespace

Error io_error_at(const platform::IoError& error, const std::filesystem::path& path) {
    return Error::io(fmt::format("{} at path \"{}\"", error.system_text(), path.string()));
}

std::expected<TemporaryFile, Error> TemporaryFile::create(const std::filesystem::path& folder) {
    std::filesystem::path path;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        path = folder / random_name();
        auto file = platform::ExclusiveFile::create(path);
        if (file) return TemporaryFile(std::move(*file), path);
        // An I/O error ends the attempts at once, as another name would not help; any other kind
        // leads to a new name.
        if (file.error().kind == platform::ExclusiveFile::CreateError::Kind::Io) {
            return std::unexpected(io_error_at(file.error().io, path));
        }
    }
    // Reached when all 64 attempts failed without an I/O error; reports EEXIST with the last path
    // tried.
    return std::unexpected(io_error_at(platform::IoError::from_errno(EEXIST, "creating a temporary file"), path));
}

// Clears owned_ in the source, whose destructor would otherwise delete the file now held by the
// new object.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : file_(std::move(other.file_)),
      path_(std::move(other.path_)),
      size_(other.size_),
      owned_(std::exchange(other.owned_, false)) {}

TemporaryFile::~TemporaryFile() {
    if (!owned_) return;
    file_.close();
    (void)platform::remove_file(path_);
}

std::expected<void, Error> TemporaryFile::write(std::span<const std::byte> bytes) {
    if (auto written = file_.write_at(size_, bytes); !written) {
        return std::unexpected(io_error_at(written.error(), path_));
    }
    // Advances after a successful write only, so size_ remains the offset for the next append.
    size_ += bytes.size();
    return {};
}

std::expected<void, Error> TemporaryFile::sync() {
    if (auto synced = file_.sync(); !synced) return std::unexpected(Error::io(synced.error().message()));
    return {};
}

std::expected<void, Error> TemporaryFile::persist(const std::filesystem::path& destination) {
    // Closed before the rename, so no write or sync may follow, even if the rename fails.
    file_.close();
    if (auto moved = platform::rename_file(path_, destination, platform::ReplaceExisting::Yes); !moved) {
        return std::unexpected(Error::io("failed to persist temporary file: " + moved.error().system_text()));
    }
    // The temporary name is gone now, so the destructor has nothing to remove. path() still
    // returns that old name.
    owned_ = false;
    // The rename is the commit; flushing the folder only makes it durable
    // sooner, so its failure does not undo a success.
    (void)platform::sync_directory(destination.parent_path());
    return {};
}

}  // namespace update::detail
