#pragma once
// The file system calls behind atomic output: looking a destination up,
// creating a file exclusively, flushing it and its folder, and moving it onto
// its destination with or without replacing what is there.
//
// Every call is [any-thread]; failures are the operating system's errors.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/io_error.hpp"

namespace platform {

enum class FollowLinks : bool { No, Yes };

// What a path names.
struct EntryInfo {
    bool is_directory = false;
    bool is_symlink = false;  // only when looked up without following links
    bool is_regular = false;  // a regular file: no folder, link, FIFO, device or socket
    // The file's identity: equal pairs name the same file.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // No write permission bit is set, or this process may not write it.
    bool read_only = false;
};

// std::nullopt when nothing is there; any other failure as the OS error.
[[nodiscard]] std::expected<std::optional<EntryInfo>, IoError> look_up_entry(const std::filesystem::path& path,
                                                                             FollowLinks follow);

// Absolute form of an existing path, without symbolic links, "." or "..".
[[nodiscard]] std::expected<std::filesystem::path, IoError> canonical_path(const std::filesystem::path& path);

// A file this process created and alone writes: opened for reading and
// writing, closed on destruction (a close failure is ignored).
class ExclusiveFile {
public:
    struct CreateError {
        enum class Kind { NameTaken, Io };

        Kind kind = Kind::Io;
        IoError io;  // Kind::Io only
    };

    // Creates `path`, which must not exist (NameTaken when anything is there,
    // a dangling symbolic link included); mode 0666 less the umask,
    // close-on-exec. Errors: NameTaken; Io.
    [[nodiscard]] static std::expected<ExclusiveFile, CreateError> create(const std::filesystem::path& path);

    ExclusiveFile(ExclusiveFile&& other) noexcept;
    ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;
    ~ExclusiveFile();

    // [one thread at a time] Writes all of `bytes` starting at byte `offset`,
    // retrying short and interrupted writes. Errors: Io.
    [[nodiscard]] std::expected<void, IoError> write_at(std::uint64_t offset, std::span<const std::byte> bytes);

    // Flushes data and metadata to the storage device. Errors: Io.
    [[nodiscard]] std::expected<void, IoError> sync();

    // Closes the handle now; later writes fail. A close failure is ignored.
    void close() noexcept;

private:
    ExclusiveFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    int fd_ = -1;
    std::string path_;  // for error texts
};

// Flushes a folder's entries (a rename inside it) to the storage device.
[[nodiscard]] std::expected<void, IoError> sync_directory(const std::filesystem::path& directory);

enum class ReplaceExisting : bool { No, Yes };

// Moves `from` onto `to` in the same file system. Yes replaces a file at `to`;
// No fails when anything is at `to` (EEXIST), also when it appears during the
// call: an atomic no-replace rename, or where the file system has none a hard
// link followed by removing `from`.
[[nodiscard]] std::expected<void, IoError> rename_file(const std::filesystem::path& from,
                                                       const std::filesystem::path& to, ReplaceExisting replace);

// Removes a file or symbolic link. Errors: Io (ENOENT included).
[[nodiscard]] std::expected<void, IoError> remove_file(const std::filesystem::path& path);

namespace detail {
// The no-replace move where the file system has no atomic one: link, then
// remove `from` (a failure to remove it is ignored: the move is done).
[[nodiscard]] std::expected<void, IoError> link_then_unlink(const std::filesystem::path& from,
                                                            const std::filesystem::path& to);
}  // namespace detail

}  // namespace platform
