#pragma once
// Every failure of pitch analysis, with its fixed English text.

#include <cstdint>
#include <string>

namespace pitch {

struct PitchAnalysisError {
    enum class Kind : std::uint8_t {
        InvalidInput,      // "invalid pitch analysis input: " + detail
        Cancelled,         // "pitch analysis cancelled"
        ModelUnavailable,  // "pitch model unavailable: " + detail
        ModelIdentity,     // "pitch model file has a different SHA-256 or length from SwiftF0 0.3.0"
        Inference,         // "pitch inference failed: " + detail
        Resample,          // the sample-rate conversion error's own text, held in detail
    };

    Kind kind;
    std::string detail;

    static PitchAnalysisError invalid_input(std::string text) { return {Kind::InvalidInput, std::move(text)}; }
    static PitchAnalysisError cancelled() { return {Kind::Cancelled, {}}; }

    std::string message() const;
    friend bool operator==(const PitchAnalysisError&, const PitchAnalysisError&) = default;
};

}  // namespace pitch
