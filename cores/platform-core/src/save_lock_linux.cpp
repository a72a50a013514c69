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
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::unexpected(
            failure(SaveLockError::Kind::Open, IoError::from_errno(errno, "opening the lock file " + quoted(path))));
    }
    // Owned from here, so every path out closes it.
    SaveLock lock(fd);

    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return std::unexpected(
            failure(SaveLockError::Kind::Open, IoError::from_errno(errno, "inspecting the lock file " + quoted(path))));
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(failure(SaveLockError::Kind::Open, IoError::other(path.string() + " is not a regular file")));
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
    return lock;
}

SaveLock::SaveLock(SaveLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SaveLock& SaveLock::operator=(SaveLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

SaveLock::~SaveLock() { release(); }

void SaveLock::release() noexcept {
    // Closing the only descriptor of this open file drops its flock.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace platform
