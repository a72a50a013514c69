#pragma once
// The kit's temporary files: ".tmp" and six random letters or digits in the
// destination's folder, created exclusively, written, flushed and renamed
// over the destination; removed when dropped before that.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include "platform/atomic_file.hpp"
#include "update/error.hpp"

namespace update::detail {

class TemporaryFile {
public:
    // Errors: Io "<system text> at path \"<path>\"".
    [[nodiscard]] static std::expected<TemporaryFile, Error> create(const std::filesystem::path& folder);

    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    // Appends `bytes`. Errors: Io "<system text> at path \"<path>\"".
    [[nodiscard]] std::expected<void, Error> write(std::span<const std::byte> bytes);
    // Flushes the file to the disk. Errors: Io, the I/O error's text.
    [[nodiscard]] std::expected<void, Error> sync();
    // Renames the file over `destination` (same folder), then flushes the
    // folder as far as it can. Errors: Io "failed to persist temporary file:
    // <system text>", after which the file is still removed on destruction.
    [[nodiscard]] std::expected<void, Error> persist(const std::filesystem::path& destination);

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t size() const { return size_; }

private:
    TemporaryFile(platform::ExclusiveFile file, std::filesystem::path path)
        : file_(std::move(file)), path_(std::move(path)) {}

    platform::ExclusiveFile file_;
    std::filesystem::path path_;
    std::uint64_t size_ = 0;
    bool owned_ = true;  // removed on destruction
};

// "<system text> at path \"<path>\"".
Error io_error_at(const platform::IoError& error, const std::filesystem::path& path);

}  // namespace update::detail
