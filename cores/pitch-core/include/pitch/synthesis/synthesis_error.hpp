#pragma once
// Every failure of synthesis, with its fixed English text.

#include <cstdint>
#include <string>

#include "pcm/audio_buffer.hpp"

namespace pitch {

struct SynthesisError {
    enum class Kind : std::uint8_t {
        Audio,         // the PcmError's own text
        InvalidInput,  // "invalid synthesis input: " + detail
        Cancelled,     // "synthesis cancelled"
        Capacity,      // "synthesis result is too large to allocate"
        NonFinite,     // "synthesis produced nonfinite PCM"
    };

    Kind kind;
    pcm::PcmError audio = pcm::PcmError::InvalidFormat;  // Audio only
    std::string detail;                                  // InvalidInput only

    static SynthesisError invalid_input(std::string text) { return {Kind::InvalidInput, {}, std::move(text)}; }
    static SynthesisError of(Kind kind) { return {kind, {}, {}}; }
    static SynthesisError from(pcm::PcmError error) { return {Kind::Audio, error, {}}; }

    std::string message() const;
    friend bool operator==(const SynthesisError&, const SynthesisError&) = default;
};

}  // namespace pitch
