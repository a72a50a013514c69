/*
 * Opens a path for reading when it names a regular file, and takes its size, device and inode from
 * the same descriptor that later reads use. The descriptor belongs to one object at a time: a move
 * leaves -1 behind, and the destructor closes what is still held. Reads carry their own offset, so
 * they share no file position.
 */
#include "platform/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

std::expected<RegularFile, RegularFile::OpenError> RegularFile::open(const std::string& path) {
    using Kind = OpenError::Kind;
    int fd = -1;
    do {
        // O_NONBLOCK keeps the open from waiting for a writer when the path names a FIFO, which
        // the type check below then turns away.
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ELOOP: the last component is a symbolic link; ENXIO: a socket.
        if (errno == ELOOP || errno == ENXIO) return std::unexpected(OpenError{Kind::NotRegular, {}});
        return std::unexpected(OpenError{Kind::Io, IoError::from_errno(errno, "opening '" + path + "'")});
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved first, as close may overwrite errno.
        const int code = errno;
        ::close(fd);
        return std::unexpected(OpenError{Kind::Io, IoError::from_errno(code, "reading the metadata of '" + path + "'")});
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(OpenError{Kind::NotRegular, {}});
    }
    return RegularFile(fd, static_cast<std::uint64_t>(info.st_size), static_cast<std::uint64_t>(info.st_dev),
                       static_cast<std::uint64_t>(info.st_ino));
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)),
      device_(std::exchange(other.device_, 0)),
      inode_(std::exchange(other.inode_, 0)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
        device_ = std::exchange(other.device_, 0);
        inode_ = std::exchange(other.inode_, 0);
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<std::size_t, IoError> RegularFile::read_at(std::uint64_t offset, std::span<std::byte> out) const {
    if (out.empty()) return 0;
    // off_t is signed, so a larger offset would turn negative; it is answered like the end of the
    // file.
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return 0;
    for (;;) {
        // May deliver fewer bytes than asked for; 0 means the offset is at or past the end.
        const ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(IoError::from_errno(errno, "reading a file"));
    }
}

}  // namespace platform
