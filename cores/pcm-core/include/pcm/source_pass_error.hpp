#pragma once
// Failures of the decoded-source passes. The texts are the ones the engine
// shows for the same failures; it converts these values without rewording.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace pcm {

// Why a source or one of its packets was refused.
enum class SourceInputError : std::uint8_t {
    Format = 0,         // not mono or stereo, or rate outside 8000..=192000 Hz
    Packet = 1,         // discontinuous, empty, partial frame or non-finite sample
    FrameOverflow = 2,  // frame count beyond 64 bits
    NoFrames = 3,       // stream ended before any frame
};

// The text after "invalid input: ".
std::string_view input_error_text(SourceInputError error);

// "source has no audio frames", owned.
std::string empty_source_error();

// A failure of the pass itself, as opposed to one of the source.
struct SourcePassFault {
    struct InvalidInput {
        SourceInputError error;
        friend bool operator==(const InvalidInput&, const InvalidInput&) = default;
    };
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    struct ImportLimit {
        unsigned __int128 required_bytes;  // exact, also when the sample count overflowed 64 bits
        std::uint64_t limit_bytes;
        friend bool operator==(const ImportLimit&, const ImportLimit&) = default;
    };
    struct ImportAllocation {
        std::uint64_t samples;  // the capacity that could not be reserved
        friend bool operator==(const ImportAllocation&, const ImportAllocation&) = default;
    };

    std::variant<InvalidInput, Cancelled, ImportLimit, ImportAllocation> value;

    std::string message() const;

    friend bool operator==(const SourcePassFault&, const SourcePassFault&) = default;
};

// What a pass returns on failure: its own fault, or the source's error unchanged.
template <class SourceError>
using SourcePassError = std::variant<SourcePassFault, SourceError>;

}  // namespace pcm
