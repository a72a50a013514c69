#pragma once
// Exact conversion between MIDI ticks and sample frames, and the bar numbers of meter changes.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace midi {

enum class TempoMapError {
    InvalidDivision,
    InvalidTempoPoints,
    InvalidMeterPoints,
    ZeroSampleRate,
    UnorderedFrames,
    OutOfRange,
};

// The fixed English text of each case.
std::string message(TempoMapError error);

struct TempoPoint {
    std::uint64_t tick = 0;
    std::uint32_t us_per_quarter = 0;
};

struct MeterPoint {
    std::uint64_t tick = 0;
    std::uint8_t numerator = 0;
    std::uint8_t denominator = 0;
};

struct TempoSegment {
    std::uint64_t tick = 0;
    std::uint32_t tempo = 0;  // microseconds per quarter note, 1..16777215
    // Time at the segment's start in tick-microseconds per quarter note (divide by ticks_per_quarter for us).
    unsigned __int128 elapsed = 0;
};

struct MeterSegment {
    std::uint64_t tick = 0;
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;  // power of two, 1..128
    unsigned __int128 bar = 1;     // number of the bar this segment starts; the first bar is 1
    std::uint32_t beat_length = 0; // one beat in 1/32 ticks: ticks_per_quarter * 128 / denominator
};

// Immutable once built; read from any thread.
struct TempoMap {
    std::vector<TempoSegment> segments;  // non-empty, strictly rising ticks, the first at tick 0
    std::vector<MeterSegment> meters;    // non-empty, rising ticks, the first at tick 0
    std::uint16_t ticks_per_quarter = 0; // 1..32767
};

// [any-thread] Segments from the points, which must not go back in tick; of several points at one tick the
// last counts. Without a point at tick 0 the map starts at 500000 us per quarter and in 4/4.
// Errors: InvalidDivision (0, or 32768 and above), InvalidTempoPoints (unordered, or a tempo outside
// 1..16777215), InvalidMeterPoints (unordered, numerator 0, or a denominator that is not a power of two).
[[nodiscard]] std::expected<TempoMap, TempoMapError> build_tempo_map(std::uint16_t ticks_per_quarter,
                                                                     std::span<const TempoPoint> tempo_points,
                                                                     std::span<const MeterPoint> meter_points);

// [any-thread] The frame at which `tick` falls at `sample_rate` Hz, rounded half up.
// Errors: ZeroSampleRate; OutOfRange when the frame does not fit in 64 bits.
[[nodiscard]] std::expected<std::uint64_t, TempoMapError> ticks_to_frames(const TempoMap& map, std::uint64_t tick,
                                                                          std::uint32_t sample_rate);

// [any-thread] The ticks between frames `start` and `end` at `sample_rate` Hz: each frame converted to
// its nearest tick (half up), then the difference. Errors: ZeroSampleRate; UnorderedFrames when `end` is
// before `start`; OutOfRange when the difference does not fit in 64 bits.
[[nodiscard]] std::expected<std::uint64_t, TempoMapError> ticks_between_frames(const TempoMap& map,
                                                                               std::uint64_t start, std::uint64_t end,
                                                                               std::uint32_t sample_rate);

// The name the project code uses for ticks_between_frames.
[[nodiscard]] inline std::expected<std::uint64_t, TempoMapError> tempo_map_frames_between(
    const TempoMap& map, std::uint64_t start, std::uint64_t end, std::uint32_t sample_rate) {
    return ticks_between_frames(map, start, end, sample_rate);
}

}  // namespace midi
