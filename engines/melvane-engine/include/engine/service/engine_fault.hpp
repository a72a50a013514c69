#pragma once
// The engine's one error value. A wrapping case prints the wrapped error's text
// unchanged; the application shows `message()` as it is.

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "harmony/harmony_error.hpp"
#include "midi/midi_read_error.hpp"
#include "pcm/audio_buffer.hpp"
#include "pcm/source_pass_error.hpp"
#include "pitch/analysis/pitch_analysis_error.hpp"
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
    // The scale, chord and melody-target rules.
    struct Theory {
        harmony::HarmonyError error;
    };
    struct MidiRead {
        midi::MidiReadError error;
    };
    struct Cancelled {};
    struct ImportLimit {
        unsigned __int128 required_bytes;
        std::uint64_t limit_bytes;
    };
    struct ImportAllocation {
        std::uint64_t samples;
    };
    struct Analysis {
        pitch::PitchAnalysisError error;
    };

    // Alternatives keep the engine's declaration order of its error cases.
    std::variant<InvalidInput, Audio, Io, Analysis, Theory, MidiRead, Cancelled, ImportLimit, ImportAllocation> value;

    std::string message() const;

    static EngineFault invalid_input(std::string text) { return {InvalidInput{std::move(text)}}; }
    static EngineFault cancelled() { return {Cancelled{}}; }
};

inline EngineFault to_engine_fault(pcm::PcmError error) { return {EngineFault::Audio{error}}; }
inline EngineFault to_engine_fault(harmony::HarmonyError error) { return {EngineFault::Theory{std::move(error)}}; }
inline EngineFault to_engine_fault(midi::MidiReadError error) { return {EngineFault::MidiRead{std::move(error)}}; }
inline EngineFault to_engine_fault(concurrency::RenderWorkerFailed failure) {
    return {EngineFault::Io{platform::IoError::other(std::string(failure.message()))}};
}
EngineFault to_engine_fault(const pcm::SourcePassFault& fault);

// A source's own error is returned as it is when it already is an
// EngineFault, else through its own conversion.
template <class SourceError>
EngineFault to_engine_fault(pcm::SourcePassError<SourceError> error) {
    if (const auto* fault = std::get_if<pcm::SourcePassFault>(&error)) return to_engine_fault(*fault);
    SourceError& source_error = std::get<1>(error);
    if constexpr (std::is_same_v<SourceError, EngineFault>) {
        return std::move(source_error);
    } else {
        return to_engine_fault(std::move(source_error));
    }
}

}  // namespace engine
