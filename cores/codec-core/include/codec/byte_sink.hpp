#pragma once
// The seekable byte sink the audio writers write to.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "platform/io_error.hpp"

namespace codec {

// [one thread] Writes go to position() and advance it; seek moves it anywhere,
// also past the end; flush hands buffered bytes to the file.
class ByteSink {
public:
    [[nodiscard]] virtual std::expected<void, platform::IoError> write(std::span<const std::byte> bytes) = 0;
    [[nodiscard]] virtual std::expected<void, platform::IoError> seek(std::uint64_t position) = 0;
    virtual std::uint64_t position() const = 0;
    [[nodiscard]] virtual std::expected<void, platform::IoError> flush() = 0;

protected:
    ~ByteSink() = default;
};

}  // namespace codec
