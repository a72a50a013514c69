#pragma once
// Interleaved PCM that a writer pulls block by block, for audio made while it
// is written (a render in windows) as well as for a finished buffer.

#include <cstdint>

namespace codec {

// What a stream holds: 1 or 2 channels at a nonzero rate.
struct PcmStreamShape {
    unsigned channels = 0;
    std::uint32_t sample_rate = 0;  // Hz
    std::uint64_t frames = 0;
};

class PcmStream {
public:
    // [writer's thread] Frames [first, end) interleaved, valid until the next
    // call. A writer asks for consecutive ranges from 0, each at most 4096
    // frames. Null stops the writer, which returns the interrupted I/O error;
    // the stream keeps its own reason.
    virtual const float* read(std::uint64_t first, std::uint64_t end) = 0;

protected:
    ~PcmStream() = default;
};

}  // namespace codec
