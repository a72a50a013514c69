#pragma once
// Sinks, hooks and folder listings for the writer and export tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "codec/byte_sink.hpp"
#include "codec/write_progress.hpp"

namespace codec::test {

// An in-memory sink; a write past the end zero-fills the gap.
class MemorySink final : public ByteSink {
public:
    std::expected<void, platform::IoError> write(std::span<const std::byte> bytes) override {
        // Fails before storing anything; seek and flush still succeed.
        if (fail_writes) return std::unexpected(platform::IoError::other("disk full"));
        // Grows but doesn't shrink, so a seek back overwrites in place. With 2 bytes stored, a
        // write of 1 byte at position 5 gives 6 bytes, numbers 2 to 4 being zero.
        if (bytes_.size() < position_ + bytes.size()) bytes_.resize(position_ + bytes.size());
        for (std::byte b : bytes) bytes_[position_++] = static_cast<std::uint8_t>(b);
        return {};
    }
    std::expected<void, platform::IoError> seek(std::uint64_t position) override {
        position_ = position;
        return {};
    }
    std::uint64_t position() const override { return position_; }
    std::expected<void, platform::IoError> flush() override {
        ++flushes;
        return {};
    }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    bool fail_writes = false;
    int flushes = 0;

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

// Records every call; answers Cancelled from call number `cancel_at` (1-based) on.
class RecordingProgress final : public WriteProgress {
public:
    explicit RecordingProgress(std::size_t cancel_at = 0) : cancel_at_(cancel_at) {}
    ProgressAnswer on_frames(std::uint64_t frames_written, std::uint64_t) override {
        calls.push_back(frames_written);
        // The call is recorded first, so calls.size() is its 1-based number; cancel_at 0 turns
        // cancelling off.
        return cancel_at_ != 0 && calls.size() >= cancel_at_ ? ProgressAnswer::Cancelled : ProgressAnswer::Continue;
    }
    std::vector<std::uint64_t> calls;

private:
    std::size_t cancel_at_;
};

// Lists one level, subfolders included by name, and throws if the folder can't be opened.
inline std::set<std::string> folder_entries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Standard output of `command`, empty when it fails to start.
inline std::string capture(const std::string& command) {
    std::string out;
    // The deleter closes the pipe on each return, and the exit status is dropped.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>/dev/null").c_str(), "r"), ::pclose);
    if (!pipe) return out;
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe.get())) out.append(chunk, n);
    return out;
}

}  // namespace codec::test
