#include "platform/save_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

namespace {

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

SaveLockError failure(SaveLockError::Kind kind, IoError io) { return SaveLockError{kind, std::move(io)}; }

}  // namespace

std::expected<SaveLock, SaveLockError> SaveLock::take(const std::filesystem::path& path, LockWait wait) {
    for (;;) {
        int fd = -1;
        do {
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            return std::unexpected(failure(SaveLockError::Kind::Open,
                                           IoError::from_errno(errno, "opening the lock file " + quoted(path))));
        }
        // Owned from here, so every path out closes it.
        SaveLock lock(fd, path);

        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            return std::unexpected(failure(SaveLockError::Kind::Open,
                                           IoError::from_errno(errno, "inspecting the lock file " + quoted(path))));
        }
        if (!S_ISREG(info.st_mode)) {
            return std::unexpected(
                failure(SaveLockError::Kind::Open, IoError::other(path.string() + " is not a regular file")));
        }

        const int operation = wait == LockWait::Yes ? LOCK_EX : LOCK_EX | LOCK_NB;
        int rc = 0;
        do {
            rc = ::flock(fd, operation);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            if (errno == EWOULDBLOCK) {
                return std::unexpected(
                    failure(SaveLockError::Kind::Lock, IoError{IoError::Kind::Other, EWOULDBLOCK, kLockWouldBlock}));
            }
            return std::unexpected(
                failure(SaveLockError::Kind::Lock, IoError::from_errno(errno, "locking " + quoted(path))));
        }
        // A holder that removed the file before we locked it leaves us a lock
        // on a file nobody else will open: lock the one at the path instead.
        struct stat named {};
        const int looked = ::lstat(path.c_str(), &named);
        if (looked == 0 && named.st_dev == info.st_dev && named.st_ino == info.st_ino) return lock;
        if (looked != 0 && errno != ENOENT) {
            return std::unexpected(failure(SaveLockError::Kind::Open,
                                           IoError::from_errno(errno, "inspecting the lock file " + quoted(path))));
        }
    }
}

SaveLock::SaveLock(SaveLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

SaveLock& SaveLock::operator=(SaveLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

SaveLock::~SaveLock() { release(); }

std::expected<void, IoError> SaveLock::remove() {
    if (fd_ < 0) return {};
    // Unlinked while held: whoever locks the old file next sees that it is
    // no longer the one at the path and opens a new one.
    std::expected<void, IoError> removed;
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
        removed = std::unexpected(IoError::from_errno(errno, "removing the lock file " + quoted(path_)));
    }
    release();
    return removed;
}

void SaveLock::release() noexcept {
    // Closing the only descriptor of this open file drops its flock.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace platform
