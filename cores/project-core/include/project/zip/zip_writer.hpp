#pragma once
// A ZIP writer of Stored and Deflate entries without ZIP64: CRC and sizes are
// patched into each local header (no data descriptor), no extra fields, no
// comment, Unix host with mode 0100600.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/byte_sink.hpp"
#include "project/zip/zip_entry.hpp"
#include "project/zip/zip_error.hpp"

namespace project {

// The ZIP date and time (local header order: time, date) of a UTC moment;
// 1980-01-01 00:00:00 outside 1980 to 2107.
struct DosDateTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};
DosDateTime dos_date_time(std::chrono::system_clock::time_point moment);

// [one thread] Writes from the sink's current position; the sink must outlive
// the writer and be seekable.
class ZipWriter {
public:
    explicit ZipWriter(codec::ByteSink& sink);
    ZipWriter(ZipWriter&&) noexcept;
    ~ZipWriter();

    // Finishes the previous entry and starts one. `planned_bytes` is what the
    // caller will write (the content for Stored); an entry whose header
    // offset or planned end would reach 0xFFFFFFFF, a 65,535th entry or a name
    // over 65,535 bytes is refused before anything is written. Only Stored
    // and Deflate (zlib's default level) are written: others are UnknownMethod.
    [[nodiscard]] std::expected<void, ZipError> start_entry(std::string_view name, ZipMethod method,
                                                            std::chrono::system_clock::time_point modified,
                                                            std::uint64_t planned_bytes);
    // Appends content to the open entry. Errors: NoOpenEntry, Finished,
    // TooLarge, Compressor, Write.
    [[nodiscard]] std::expected<void, ZipError> write(std::span<const std::byte> bytes);
    // Finishes the last entry and writes the directory and end record.
    [[nodiscard]] std::expected<void, ZipError> finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace project
