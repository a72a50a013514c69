/*
 * Moves the standard output pipe to a descriptor of its own and points descriptor 1 at standard
 * error, so that ordinary prints cannot mix with the reply. The channel owns the duplicate, and
 * write_all sends through it until no bytes are left or a write fails.
 */
#include "platform/reply_channel.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

std::expected<ReplyChannel, IoError> ReplyChannel::take_standard_output() {
    // At least 3, so the duplicate does not land on a standard stream that happens to be closed.
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return std::unexpected(IoError::from_errno(errno, "taking over standard output"));
    // Owned before the checks, so each failure below closes the duplicate.
    ReplyChannel channel(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(IoError::from_errno(errno, "taking over standard output"));
    if (!S_ISFIFO(info.st_mode)) return std::unexpected(IoError::other("standard output is not a pipe"));
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        return std::unexpected(IoError::from_errno(errno, "taking over standard output"));
    }
    return channel;
}

ReplyChannel::ReplyChannel(ReplyChannel&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ReplyChannel& ReplyChannel::operator=(ReplyChannel&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

ReplyChannel::~ReplyChannel() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<void, IoError> ReplyChannel::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(IoError::from_errno(errno, "writing the reply"));
        if (n == 0) return std::unexpected(IoError::other("the reply channel accepted nothing"));
        // A write may take only a part: with 4 of 10 bytes written, the loop goes on with the
        // other 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace platform
