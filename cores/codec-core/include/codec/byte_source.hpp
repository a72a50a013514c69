#pragma once
// A bounded, seekable byte source: what the media decoding library reads.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "platform/io_error.hpp"

namespace codec {

struct SeekFrom {
    enum class Origin { Start, End, Current };

    Origin origin = Origin::Start;
    std::int64_t offset = 0;  // bytes; from Start it must not be negative
};

// Reads never pass byte_length(); a seek outside [0, byte_length()] is refused
// with IoError "audio decoder attempted to seek outside the inspected file
// snapshot" and leaves the position unchanged. Used from one thread at a time.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Up to out.size() bytes from the position, fewer only at the end; 0 at
    // the end or for an empty buffer. Errors: IoError.
    [[nodiscard]] virtual std::expected<std::size_t, platform::IoError> read(std::span<std::byte> out) = 0;
    // Moves the position and returns it.
    [[nodiscard]] std::expected<std::uint64_t, platform::IoError> seek(SeekFrom target);
    // Fills `out` completely. Errors: IoError "unexpected end of file" when
    // the source ends first, or the read's own error.
    [[nodiscard]] std::expected<void, platform::IoError> read_exact(std::span<std::byte> out);
    void rewind() { position_ = 0; }
    std::uint64_t stream_position() const { return position_; }
    // The bytes the source had when it was opened.
    virtual std::uint64_t byte_length() const = 0;

protected:
    std::uint64_t position_ = 0;
};

// The bytes of an encoded image held in memory (owned copy).
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::vector<std::byte> bytes) : bytes_(std::move(bytes)) {}

    [[nodiscard]] std::expected<std::size_t, platform::IoError> read(std::span<std::byte> out) override;
    std::uint64_t byte_length() const override { return bytes_.size(); }

private:
    std::vector<std::byte> bytes_;
};

}  // namespace codec
