#pragma once
// Failures of parameter queues and automation lanes, wrapped by Vst3HostError
// (its automation kind) and printed unchanged there.

#include <cstdint>
#include <string>

namespace vst3host {

// A kind and the numbers its message names; making one never allocates, so
// the processing thread can report it.
struct AutomationError {
    enum class Kind : std::uint8_t {
        LaneLimit,         // lanes, maximum
        Allocation,        // lanes
        LaneOrder,         // parameter_id
        MissingStart,      // parameter_id
        PointSlice,        // parameter_id
        Offset,            // parameter_id, offset, frames
        PointOrder,        // parameter_id, offset
        Value,             // parameter_id, offset
        QueueUnavailable,  // nothing
    };

    Kind kind = Kind::QueueUnavailable;
    std::uint32_t parameter_id = 0;
    std::uint64_t lanes = 0;
    std::uint64_t maximum = 0;
    std::int64_t offset = 0;
    std::uint64_t frames = 0;

    // The fixed English text with the kind's numbers.
    std::string message() const;
    // The kind's name and its fields, e.g. "Offset { id: 8, offset: 256,
    // frames: 256 }", for logs and test output.
    std::string debug_text() const;

    friend bool operator==(const AutomationError&, const AutomationError&) = default;
};

}  // namespace vst3host
