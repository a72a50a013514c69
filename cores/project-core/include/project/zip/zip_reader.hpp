#pragma once
// A strict reader of ZIP archives from outside input: the whole directory is
// checked at opening, each entry's local header when it is opened, and its
// content against the directory's CRC-32 and size.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/io_error.hpp"
#include "platform/regular_file.hpp"
#include "project/zip/zip_entry.hpp"
#include "project/zip/zip_error.hpp"

namespace project {

// Random-access bytes whose length is fixed when the archive is opened.
class ZipSource {
public:
    virtual ~ZipSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `out` from `offset`; fewer bytes than asked is an error.
    [[nodiscard]] virtual std::expected<void, platform::IoError> read_at(std::uint64_t offset,
                                                                         std::span<std::byte> out) const = 0;
};

class FileZipSource final : public ZipSource {
public:
    explicit FileZipSource(platform::RegularFile file) : file_(std::move(file)) {}
    std::uint64_t size() const override { return file_.size(); }
    [[nodiscard]] std::expected<void, platform::IoError> read_at(std::uint64_t offset,
                                                                 std::span<std::byte> out) const override;

private:
    platform::RegularFile file_;
};

class MemoryZipSource final : public ZipSource {
public:
    explicit MemoryZipSource(std::vector<std::byte> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    [[nodiscard]] std::expected<void, platform::IoError> read_at(std::uint64_t offset,
                                                                 std::span<std::byte> out) const override;

private:
    std::vector<std::byte> bytes_;
};

class ZipEntryReader;

// [one thread at a time] Entries are addressed by directory index.
class ZipReader {
public:
    // Reads and checks the end record and the whole directory: the end record
    // in the last 65,557 bytes with its comment ending the file, one disk,
    // equal entry counts of at most 65,534 that fit the directory, a directory
    // that fills exactly the bytes before the end record, no ZIP64 sign.
    [[nodiscard]] static std::expected<ZipReader, ZipError> open(std::shared_ptr<const ZipSource> source);

    std::size_t entry_count() const { return entries_.size(); }
    const ZipEntryInfo& entry(std::size_t index) const { return entries_[index].info; }
    std::uint64_t directory_offset() const { return directory_offset_; }

    // Checks the entry's local header (signature, name, method, CRC and sizes
    // unless a data descriptor follows, no ZIP64 extra field, data before the
    // directory, no overlap with another entry opened before) and returns a
    // reader of its content. Errors: EntryIndex, Encrypted, UnknownMethod,
    // LocalHeader, Overlap, Zip64, Read.
    [[nodiscard]] std::expected<ZipEntryReader, ZipError> open_entry(std::size_t index);

private:
    struct Entry {
        ZipEntryInfo info;
        std::uint64_t data_offset = 0;  // set when opened
        bool opened = false;
    };

    ZipReader() = default;

    std::shared_ptr<const ZipSource> source_;
    std::vector<Entry> entries_;
    std::uint64_t directory_offset_ = 0;
};

// [one thread] Streams one entry's content, inflating Deflate entries, and
// fails at the end when the length or CRC-32 differs from the directory.
class ZipEntryReader {
public:
    ZipEntryReader(ZipEntryReader&&) noexcept;
    ZipEntryReader& operator=(ZipEntryReader&&) noexcept;
    ~ZipEntryReader();

    // Up to out.size() bytes of content; 0 once the entry has ended and
    // checked out. Never reads past the entry's compressed size. Errors:
    // UnsupportedMethod, CorruptData, LengthMismatch, CrcMismatch, Read.
    [[nodiscard]] std::expected<std::size_t, ZipError> read(std::span<std::byte> out);

    // Appends the content to `out`, reading at most `limit` + 1 bytes so a
    // caller can tell content longer than its limit; growth follows what was
    // read, never the declared size. Returns the bytes appended.
    [[nodiscard]] std::expected<std::uint64_t, ZipError> read_up_to(std::vector<std::byte>& out, std::uint64_t limit);

private:
    friend class ZipReader;
    struct State;
    explicit ZipEntryReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace project
