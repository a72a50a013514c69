#pragma once
// A byte sink that grows a buffer in memory.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/byte_sink.hpp"

namespace codec {

// [one thread] A write past the end zero-fills the gap; flush does nothing.
class MemoryByteSink final : public ByteSink {
public:
    [[nodiscard]] std::expected<void, platform::IoError> write(std::span<const std::byte> bytes) override;
    [[nodiscard]] std::expected<void, platform::IoError> seek(std::uint64_t position) override;
    std::uint64_t position() const override { return position_; }
    [[nodiscard]] std::expected<void, platform::IoError> flush() override { return {}; }

    const std::vector<std::byte>& bytes() const& { return bytes_; }
    std::vector<std::byte> take() && { return std::move(bytes_); }

private:
    std::vector<std::byte> bytes_;
    std::uint64_t position_ = 0;
};

}  // namespace codec
