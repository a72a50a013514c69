/*
 * Reads a whole regular file into memory, up to a size the caller sets. The file is opened first
 * and then inspected through its descriptor, so the checks and the reads concern the same file
 * even if the path is changed meanwhile. FileDescriptor closes it on every way out.
 */
#include "platform/bounded_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

BoundedReadError os_failure(const char* operation, const std::filesystem::path& path) {
    return {BoundedReadError::Kind::Io, IoError::from_errno(errno, fmt::format("{} {}", operation, path.string()))};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, BoundedReadError> read_bounded_file(const std::filesystem::path& path,
                                                                            std::uint64_t max_bytes) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, which the type check then
    // refuses. With O_NOFOLLOW a symbolic link as the last part of the path fails here as an Io
    // error, not as NotRegularFile.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return std::unexpected(os_failure("opening", path));

    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return std::unexpected(os_failure("inspecting", path));
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(BoundedReadError{BoundedReadError::Kind::NotRegularFile,
                                                IoError::other(fmt::format("{} is not a regular file", path.string()))});
    }
    const auto too_large = [&] {
        return BoundedReadError{BoundedReadError::Kind::TooLarge,
                                IoError::other(fmt::format("{} is larger than {} bytes", path.string(), max_bytes))};
    };
    // Files under /proc report size 0 yet have content, so 0 must not be taken as empty.
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    if (size > max_bytes) return std::unexpected(too_large());

    // The size is only a hint: the file may change while it is read, so the cap is checked on the bytes read.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(os_failure("reading", path));
        if (n == 0) break;
        // The subtraction cannot wrap, since `bytes` never grows past max_bytes. With a cap of
        // 100000 and 65536 bytes read, 34464 remain, and a chunk of 40000 is refused.
        if (static_cast<std::uint64_t>(n) > max_bytes - bytes.size()) return std::unexpected(too_large());
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

}  // namespace platform
