#pragma once
// Errors of the scale, chord and melody-target rules.

#include <cstdint>
#include <string>

namespace harmony {

struct HarmonyError {
    enum class Kind : std::uint8_t {
        InvalidRoot,              // "invalid root: "
        InvalidChordName,         // "invalid chord name: "
        UnsupportedChordQuality,  // "unsupported chord quality: "
        InvalidDegree,            // "invalid degree: "
        InvalidScale,             // "invalid scale: "
        InvalidPitch,             // "invalid pitch: "
        InvalidTargets,           // "invalid melody targets: "
    };

    Kind kind;
    std::string text;

    // The case's prefix followed by the text.
    std::string message() const;
    friend bool operator==(const HarmonyError&, const HarmonyError&) = default;
};

}  // namespace harmony
