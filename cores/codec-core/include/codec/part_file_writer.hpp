#pragma once
// An 8 KiB buffered, seekable writer on an open part file.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/byte_sink.hpp"
#include "codec/part_file.hpp"

namespace codec {

// [one thread] Writes of 8 KiB or more bypass the buffer. Buffered bytes not
// flushed when it is destroyed are lost: the caller flushes before publishing.
class PartFileWriter final : public ByteSink {
public:
    static constexpr std::size_t kBufferBytes = 8192;

    // Writes from the part file's start; `file` must outlive the writer.
    explicit PartFileWriter(OutputPartFile& file);

    [[nodiscard]] std::expected<void, platform::IoError> write(std::span<const std::byte> bytes) override;
    [[nodiscard]] std::expected<void, platform::IoError> seek(std::uint64_t position) override;
    std::uint64_t position() const override { return buffer_start_ + buffer_.size(); }
    [[nodiscard]] std::expected<void, platform::IoError> flush() override;

private:
    platform::ExclusiveFile& file_;
    std::vector<std::byte> buffer_;
    std::uint64_t buffer_start_ = 0;  // file offset of buffer_[0]
};

}  // namespace codec
