#pragma once
// Atomic output files: every export is written to ".output-XXXXXX.part" in its
// destination's folder and moved onto the destination only when complete and
// flushed, so readers see the old state or the whole new file.
//
// All calls are [any-thread] on values the caller owns; errors are I/O errors
// with the texts "entity already exists", "is a directory", "permission
// denied", "invalid input parameter", "too many temporary files exist" or the
// operating system's own.

#include <expected>
#include <filesystem>
#include <string>

#include "platform/atomic_file.hpp"
#include "platform/io_error.hpp"

namespace codec {

class OutputPartFile;

namespace detail {
// Draws the six characters between ".output-" and ".part".
class PartNameSource {
public:
    virtual std::string next_middle() = 0;
    // Called after the third name found taken.
    virtual void reseed() = 0;

protected:
    ~PartNameSource() = default;
};

[[nodiscard]] std::expected<OutputPartFile, platform::IoError> create_output_part_file(
    const std::filesystem::path& destination, bool replace, PartNameSource& names);
}  // namespace detail

// A file being written beside its destination. Dropping it unpublished closes
// it and deletes the part file (a failed delete is ignored).
class OutputPartFile {
public:
    OutputPartFile(OutputPartFile&& other) noexcept;
    OutputPartFile& operator=(OutputPartFile&& other) noexcept;
    OutputPartFile(const OutputPartFile&) = delete;
    OutputPartFile& operator=(const OutputPartFile&) = delete;
    ~OutputPartFile();

    // The canonical destination folder joined with the destination's file name.
    const std::filesystem::path& destination() const { return destination_; }
    const std::filesystem::path& part_path() const { return part_path_; }
    bool replace() const { return replace_; }

private:
    friend std::expected<OutputPartFile, platform::IoError> detail::create_output_part_file(
        const std::filesystem::path&, bool, detail::PartNameSource&);
    friend platform::ExclusiveFile& part_file_handle(OutputPartFile& file);
    friend std::expected<void, platform::IoError> publish_output_file(OutputPartFile&& file);

    OutputPartFile(platform::ExclusiveFile file, std::filesystem::path destination, std::filesystem::path part_path,
                   bool replace);
    void discard() noexcept;

    platform::ExclusiveFile file_;
    std::filesystem::path destination_;
    std::filesystem::path part_path_;
    bool replace_ = false;
    bool owns_part_ = false;  // the part file is ours to delete
};

// Without replace anything at `destination` (a dangling link too) fails with
// "entity already exists". With replace, following links, a folder fails with
// "is a directory" and a read-only file with "permission denied". Nothing there
// passes; another lookup failure is returned as it is.
[[nodiscard]] std::expected<void, platform::IoError> check_output_destination(const std::filesystem::path& destination,
                                                                              bool replace);

// The folder a destination's part file goes to: its parent, "." when it has none.
std::filesystem::path part_file_directory(const std::filesystem::path& destination);

// Checks the destination, resolves its folder (which must exist) and creates the
// part file exclusively there, drawing a new name while names are taken (at
// most 65,536 tries, "too many temporary files exist"). A destination without
// a file name fails with "invalid input parameter".
[[nodiscard]] std::expected<OutputPartFile, platform::IoError> create_output_part_file(
    const std::filesystem::path& destination, bool replace);

// The open part file, for the caller's writer.
platform::ExclusiveFile& part_file_handle(OutputPartFile& file);

// Flushes and closes the part file, checks the destination again and moves the
// part file onto it (replacing a file only with replace; without it a
// destination that appeared meanwhile fails), then flushes the folder. On a
// failure before the move the part file is deleted and the destination is
// untouched; a failure to flush the folder after the move is returned with the
// file in place.
[[nodiscard]] std::expected<void, platform::IoError> publish_output_file(OutputPartFile&& file);

}  // namespace codec
