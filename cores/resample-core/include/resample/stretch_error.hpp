#pragma once
// The error value of time maps, transient profiles and WSOLA stretching.

#include <cstdint>
#include <string>

namespace resample {

struct StretchError {
    enum class Kind : std::uint8_t {
        InvalidMap,
        InvalidMarker,
        SampleRate,
        SourceFormat,
        RenderRange,
        UnsupportedRatio,  // carries the offending segment's source range
        Capacity,
        Cancelled,
    };

    Kind kind = Kind::InvalidMap;
    std::uint64_t start = 0;  // source frames; UnsupportedRatio only
    std::uint64_t end = 0;

    static constexpr StretchError of(Kind kind) { return {kind, 0, 0}; }
    static constexpr StretchError unsupported_ratio(std::uint64_t start, std::uint64_t end) {
        return {Kind::UnsupportedRatio, start, end};
    }

    friend bool operator==(const StretchError&, const StretchError&) = default;
};

// The fixed English text of the case. [any-thread]
std::string message(const StretchError& error);

// The case name, with start and end for UnsupportedRatio ("UnsupportedRatio { start: 0, end: 100 }").
std::string debug_name(const StretchError& error);

}  // namespace resample
