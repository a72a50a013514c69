/*
 * Runs a program from an already open file, and gives a file its owner's execute right. Both work
 * on a descriptor, so what was opened is what is run or changed, even if the path changes
 * meanwhile.
 */
#include "platform/program_exec.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace platform {

struct OpenFileExecution {
    static IoError run(const RegularFile& file, const OsString& argv0) {
        // argv needs writable characters, hence the copy.
        std::string name = argv0;
        char* argv[] = {name.data(), nullptr};
        ::execveat(file.fd_, "", argv, environ, AT_EMPTY_PATH);
        // Reached only on failure, since success replaces the process.
        return IoError::from_errno(errno, "running '" + argv0 + "'");
    }
};

IoError execute_open_file(const RegularFile& file, const OsString& argv0) {
    return OpenFileExecution::run(file, argv0);
}

std::expected<void, IoError> make_owner_executable(const std::filesystem::path& path) {
    const std::string operation = "changing the mode of '" + path.string() + "'";
    int fd = -1;
    do {
        // A symbolic link is refused, and a FIFO cannot hold up the open before the type check.
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(IoError::from_errno(errno, operation));
    struct stat info {};
    int code = 0;
    if (::fstat(fd, &info) != 0) {
        code = errno;
    } else if (!S_ISREG(info.st_mode)) {
        code = EINVAL;
    } else if (::fchmod(fd, S_IRWXU) != 0) {
        code = errno;
    }
    ::close(fd);
    // On success the mode is exactly 0700: a file at 0644 loses its group and other rights.
    if (code != 0) return std::unexpected(IoError::from_errno(code, operation));
    return {};
}

}  // namespace platform
