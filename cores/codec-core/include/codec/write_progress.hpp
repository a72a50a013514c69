#pragma once
// The hook the audio writers call at frame boundaries; the caller cancels the
// write and reports progress through it.

#include <cstdint>

namespace codec {

enum class ProgressAnswer : std::uint8_t { Continue, Cancelled };

class WriteProgress {
public:
    // [writer's thread] Called with 0, then every 4096 frames, then with
    // `total_frames` after the last one. Cancelled stops the writer, which
    // returns an interrupted I/O error.
    virtual ProgressAnswer on_frames(std::uint64_t frames_written, std::uint64_t total_frames) = 0;

protected:
    ~WriteProgress() = default;
};

}  // namespace codec
