/*
 * Thin wrappers over the Linux calls for replacing a file as a whole: create a new file, write it,
 * flush it, move it into place and flush its folder. ExclusiveFile owns the descriptor through the
 * writing steps; rename_file and sync_directory then work on paths alone. Failures come back as
 * IoError values built from errno, with the operation and the path in the text.
 */
#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

IoError os_error(std::string operation) { return IoError::from_errno(errno, std::move(operation)); }

}  // namespace

// A missing entry is a normal answer, an empty optional; other failures, such as a folder that may
// not be searched, are errors.
std::expected<std::optional<EntryInfo>, IoError> look_up_entry(const std::filesystem::path& path,
                                                               FollowLinks follow) {
    struct stat info {};
    const int rc = follow == FollowLinks::Yes ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (rc != 0) {
        if (errno == ENOENT) return std::optional<EntryInfo>{};
        return std::unexpected(os_error("looking up " + quoted(path)));
    }
    EntryInfo entry;
    entry.is_directory = S_ISDIR(info.st_mode);
    entry.is_symlink = S_ISLNK(info.st_mode);
    entry.is_regular = S_ISREG(info.st_mode);
    entry.device = static_cast<std::uint64_t>(info.st_dev);
    entry.inode = static_cast<std::uint64_t>(info.st_ino);
    // For a link itself read_only keeps its default: faccessat() below follows links and would
    // answer for the target.
    if (!entry.is_symlink) {
        // The permission bits decide even for a privileged process, which
        // access() would let write anything.
        const bool no_write_bits = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        // Only EACCES and EROFS count as read-only; another failure of the check leaves the answer
        // to the mode bits. AT_EACCESS asks for the effective user, the one that open() goes by.
        // Mode 0444 is read-only by its bits, 0644 owned by someone else by this call.
        const bool not_writable =
            ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS);
        entry.read_only = no_write_bits || not_writable;
    }
    return entry;
}

std::expected<std::filesystem::path, IoError> canonical_path(const std::filesystem::path& path) {
    // With a null buffer realpath() allocates the result with malloc, hence free as the deleter.
    // The whole path must exist, or it fails.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::unexpected(os_error("resolving " + quoted(path)));
    return std::filesystem::path(resolved.get());
}

std::expected<ExclusiveFile, ExclusiveFile::CreateError> ExclusiveFile::create(const std::filesystem::path& path) {
    int fd = -1;
    do {
        // O_EXCL makes the check for the name and the creation one step, so two callers cannot
        // both get the same name. A symbolic link at the name counts as taken too, even if it
        // points nowhere.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == EEXIST) return std::unexpected(CreateError{CreateError::Kind::NameTaken, {}});
        return std::unexpected(CreateError{CreateError::Kind::Io, os_error("creating " + quoted(path))});
    }
    return ExclusiveFile(fd, path.string());
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
    // Without this check a self-move would close the descriptor and lose the file.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

ExclusiveFile::~ExclusiveFile() { close(); }

// Writes all of `bytes` or fails, and an error may leave a part written. pwrite() may take less
// than asked: of 10 bytes at offset 100 it may take 4, and the next turn writes the other 6 at
// 104.
std::expected<void, IoError> ExclusiveFile::write_at(std::uint64_t offset, std::span<const std::byte> bytes) {
    if (fd_ < 0) return std::unexpected(IoError::from_errno(EBADF, "writing '" + path_ + "'"));
    while (!bytes.empty()) {
        // Checked on each turn because off_t is signed: a larger offset would turn negative in the
        // cast.
        if (offset > static_cast<std::uint64_t>(INT64_MAX))
            return std::unexpected(IoError::from_errno(EFBIG, "writing '" + path_ + "'"));
        const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error("writing '" + path_ + "'"));
        }
        // No progress without an error would otherwise loop forever.
        if (n == 0) return std::unexpected(IoError::from_errno(EIO, "writing '" + path_ + "'"));
        offset += static_cast<std::uint64_t>(n);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<void, IoError> ExclusiveFile::sync() {
    if (fd_ < 0) return std::unexpected(IoError::from_errno(EBADF, "flushing '" + path_ + "'"));
    int rc = 0;
    do {
        rc = ::fsync(fd_);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return std::unexpected(os_error("flushing '" + path_ + "'"));
    return {};
}

// Gives up the number before closing, so a second call does nothing. The result of ::close() is
// dropped; sync() is the place to learn of write errors.
void ExclusiveFile::close() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

// Flushing a file does not flush its name: a rename or creation is sure to survive a crash only
// once the folder is flushed too.
std::expected<void, IoError> sync_directory(const std::filesystem::path& directory) {
    int fd = -1;
    do {
        fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(os_error("opening the folder " + quoted(directory)));
    int rc = 0;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    // Saved before ::close(), which may change errno.
    const int code = errno;
    ::close(fd);
    // Some file systems cannot flush a folder; the rename stands on them.
    if (rc != 0 && code != EINVAL && code != ENOTSUP)
        return std::unexpected(IoError::from_errno(code, "flushing the folder " + quoted(directory)));
    return {};
}

std::expected<void, IoError> rename_file(const std::filesystem::path& from, const std::filesystem::path& to,
                                         ReplaceExisting replace) {
    const std::string operation = "moving " + quoted(from) + " to " + quoted(to);
    if (replace == ReplaceExisting::Yes) {
        if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(os_error(operation));
        return {};
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // The kernel or the file system lacks the no-replace flag, so the hard-link route keeps the
    // same promise.
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return detail::link_then_unlink(from, to);
    return std::unexpected(os_error(operation));
}

std::expected<void, IoError> remove_file(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) return std::unexpected(os_error("removing " + quoted(path)));
    return {};
}

namespace detail {

// link() fails with EEXIST when `to` exists, so nothing is replaced. Between the two calls the
// file has both names, and if the unlink fails `from` stays as a second name.
std::expected<void, IoError> link_then_unlink(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::link(from.c_str(), to.c_str()) != 0)
        return std::unexpected(os_error("linking " + quoted(from) + " to " + quoted(to)));
    (void)::unlink(from.c_str());
    return {};
}

}  // namespace detail

}  // namespace platform
