#pragma once
// An exclusive advisory lock on a lock file, held by an owning object: saves
// of one shared document (a project file, a preset bank) take it so that two
// writers, in one process or in several, never interleave. Linux: flock(2)
// on a descriptor of its own, so two locks in one process exclude each other.

#include <expected>
#include <filesystem>

#include "platform/io_error.hpp"

namespace platform {

enum class LockWait : bool {
    No,   // fail at once when another holder has it
    Yes,  // block until it is granted
};

struct SaveLockError {
    enum class Kind {
        Open,  // the lock file could not be opened or created, or is not a regular file
        Lock,  // the lock could not be taken
    };

    Kind kind = Kind::Open;
    IoError io;
};

// The message of the lock error when LockWait::No meets another holder.
inline constexpr const char* kLockWouldBlock = "operation would block";

class SaveLock {
public:
    // [any-thread] Opens `path` for reading and writing, creating it empty
    // with mode 0600 when missing and never truncating it, and takes an
    // exclusive lock on it. A symbolic link at `path` is refused, never
    // followed, and so is anything but a regular file (opening does not block
    // on a FIFO). Errors: Open (ELOOP for a link; "<path> is not a regular
    // file"); Lock with the OS error, or, with LockWait::No while another
    // holder has it, an IoError whose message() is kLockWouldBlock and whose
    // os_code is EWOULDBLOCK. When the file at `path` is no longer the one
    // locked (a holder removed it meanwhile), it tries again with the new
    // one, so two holders never lock different files.
    [[nodiscard]] static std::expected<SaveLock, SaveLockError> take(const std::filesystem::path& path,
                                                                     LockWait wait);

    SaveLock(SaveLock&& other) noexcept;
    SaveLock& operator=(SaveLock&& other) noexcept;
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;
    // Releases the lock by closing the file.
    ~SaveLock();

    // Releases the lock now; the destructor then does nothing.
    void release() noexcept;
    // [any-thread] Removes the lock file while still holding it, then
    // releases the lock. A file already gone is no error; another unlink
    // failure is returned (the lock is released all the same).
    [[nodiscard]] std::expected<void, IoError> remove();
    bool held() const noexcept { return fd_ >= 0; }

private:
    SaveLock(int fd, std::filesystem::path path) noexcept : fd_(fd), path_(std::move(path)) {}

    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace platform
