#pragma once
// The engine's one error value. A wrapping case prints the wrapped error's text
// unchanged; the application shows `message()` as it is.

#include <cstdint>
#include <string>
#include <variant>

#include "pcm/audio_buffer.hpp"
#include "platform/io_error.hpp"
#include "sync/render_block_guard.hpp"

namespace engine {

struct EngineFault {
    struct InvalidInput {
        std::string text;
    };
    struct Audio {
        pcm::PcmError error;
    };
    struct Io {
        platform::IoError error;
    };
    struct Cancelled {};
    struct ImportLimit {
        unsigned __int128 required_bytes;
        std::uint64_t limit_bytes;
    };
    struct ImportAllocation {
        std::uint64_t samples;
    };

    // Alternatives keep the engine's declaration order of its error cases.
    std::variant<InvalidInput, Audio, Io, Cancelled, ImportLimit, ImportAllocation> value;

    std::string message() const;

    static EngineFault invalid_input(std::string text) { return {InvalidInput{std::move(text)}}; }
    static EngineFault cancelled() { return {Cancelled{}}; }
};

inline EngineFault to_engine_fault(pcm::PcmError error) { return {EngineFault::Audio{error}}; }
inline EngineFault to_engine_fault(concurrency::RenderWorkerFailed failure) {
    return {EngineFault::Io{platform::IoError::other(std::string(failure.message()))}};
}

}  // namespace engine
