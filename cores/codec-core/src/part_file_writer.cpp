/*
 * Gathers small writes in memory and passes them to the part file in larger blocks. buffer_start_
 * is the file offset of the first buffered byte. Call flush() before publish_output_file, which
 * knows nothing of this buffer.
 */
#include "codec/part_file_writer.hpp"

namespace codec {

PartFileWriter::PartFileWriter(OutputPartFile& file) : file_(part_file_handle(file)) { buffer_.reserve(kBufferBytes); }

std::expected<void, platform::IoError> PartFileWriter::write(std::span<const std::byte> bytes) {
    if (buffer_.size() + bytes.size() > kBufferBytes) {
        if (auto flushed = flush(); !flushed) return flushed;
    }
    // Reached with an empty buffer: had it held a byte, the sum above would have passed
    // kBufferBytes and flushed it.
    if (bytes.size() >= kBufferBytes) {
        if (auto written = file_.write_at(buffer_start_, bytes); !written) return written;
        buffer_start_ += bytes.size();
        return {};
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return {};
}

std::expected<void, platform::IoError> PartFileWriter::seek(std::uint64_t position) {
    if (auto flushed = flush(); !flushed) return flushed;
    buffer_start_ = position;
    return {};
}

std::expected<void, platform::IoError> PartFileWriter::flush() {
    if (buffer_.empty()) return {};
    if (auto written = file_.write_at(buffer_start_, buffer_); !written) return written;
    buffer_start_ += buffer_.size();
    buffer_.clear();
    return {};
}

}  // namespace codec
