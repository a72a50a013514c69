#pragma once
// The per-track silence schedule the engine hands over before playback, its
// conversion to the output rate and its admission into a renderer's gates.

#include "playback/silence/silence_gate.hpp"
#include "playback/silence/track_silence_error.hpp"

#include <pcm/frame_range.hpp>

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace playback {

struct TrackSilenceEntry {
    std::uint64_t track = 0;               // index into the player tracks
    std::vector<pcm::FrameRange> regions;  // frames at the schedule rate
};

struct TrackSilenceSchedule {
    std::vector<TrackSilenceEntry> entries;
    std::uint32_t rate_hz = 0;
};

// Each bound x becomes (x x output rate + floor(schedule rate / 2)) /
// schedule rate, rounded half up in 128-bit arithmetic. Errors:
// RatesNotPositive when a rate is 0, ConversionOverflow when a bound does not
// fit in 64 bits. [control-thread] allocates.
[[nodiscard]] std::expected<std::vector<pcm::FrameRange>, TrackSilenceError> convert_silence_regions(
    std::span<const pcm::FrameRange> regions, std::uint32_t output_rate, std::uint32_t schedule_rate);

// Installs one gate per scheduled track into `gates` (one per player track,
// `track_frames` giving each track's frame count), all or nothing. Checks in
// order: SetAfterFirstRender once rendering has started; RatesNotPositive;
// TooManyRegions for more than 65536 regions in all; TrackIndexOutOfRange
// (n, n) for more entries than tracks; then per entry RepeatedTrack, the
// conversion, TrackIndexOutOfRange and the gate's own checks against its
// track. Tracks without an entry keep their gates. [control-thread] allocates.
[[nodiscard]] std::expected<void, TrackSilenceError> admit_silence_gates(std::span<SilenceGate> gates,
                                                                         std::span<const std::uint64_t> track_frames,
                                                                         std::uint32_t output_rate,
                                                                         bool rendering_started,
                                                                         const TrackSilenceSchedule& schedule);

}  // namespace playback
