#pragma once
// A regular file opened for reading from outside input, with its size fixed at
// opening.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "platform/io_error.hpp"

namespace platform {

class RegularFile {
public:
    struct OpenError {
        enum class Kind { NotRegular, Io };

        Kind kind = Kind::Io;
        IoError io;  // Kind::Io only
    };

    // [any-thread] Opens `path` read-only without following a final symbolic
    // link and without blocking on a FIFO. Errors: NotRegular for a symbolic
    // link, folder, FIFO, device or socket; Io when the path cannot be opened
    // or its metadata cannot be read.
    [[nodiscard]] static std::expected<RegularFile, OpenError> open(const std::string& path);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // Bytes in the file when it was opened.
    std::uint64_t size() const { return size_; }
    // The open file's identity, as EntryInfo gives it for a path.
    std::uint64_t device() const { return device_; }
    std::uint64_t inode() const { return inode_; }

    // [one thread at a time] Reads up to out.size() bytes starting at byte
    // `offset`, retrying interrupted reads; returns fewer only at the file's
    // current end. Does not stop at size(): callers bound their reads.
    // Errors: Io.
    [[nodiscard]] std::expected<std::size_t, IoError> read_at(std::uint64_t offset, std::span<std::byte> out) const;

private:
    friend class DynamicLibrary;  // loads the open file through its descriptor
    friend struct OpenFileExecution;  // runs the open file as a program (program_exec.hpp)

    RegularFile(int fd, std::uint64_t size, std::uint64_t device, std::uint64_t inode)
        : fd_(fd), size_(size), device_(device), inode_(inode) {}

    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

}  // namespace platform
