#pragma once
// Which source a capture records, and the set of sources a request selects.

#include <cstdint>
#include <string_view>

namespace capture {

enum class CaptureSourceKind : std::uint8_t { System = 0, Microphone = 1 };

// Bits of a `sources` set.
inline constexpr std::uint8_t kSystemSourceBit = 1u << 0;
inline constexpr std::uint8_t kMicrophoneSourceBit = 1u << 1;

// "system" or "microphone": the word every message uses for the source.
constexpr std::string_view kind_name(CaptureSourceKind kind) {
    return kind == CaptureSourceKind::System ? "system" : "microphone";
}

constexpr std::uint8_t source_bit(CaptureSourceKind kind) {
    return kind == CaptureSourceKind::System ? kSystemSourceBit : kMicrophoneSourceBit;
}

constexpr std::size_t source_index(CaptureSourceKind kind) { return static_cast<std::size_t>(kind); }

// The kinds in the order sources are probed and started: system first.
inline constexpr CaptureSourceKind kSourceOrder[] = {CaptureSourceKind::System, CaptureSourceKind::Microphone};

}  // namespace capture
