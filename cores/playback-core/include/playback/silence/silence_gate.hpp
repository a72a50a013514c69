#pragma once
// The silent regions of one playback track at the output rate, and the
// per-frame question the renderer asks them: is this position silent, and
// has a new region begun since the last question?

#include "playback/silence/track_silence_error.hpp"

#include <pcm/frame_range.hpp>

#include <cstdint>
#include <expected>
#include <vector>

namespace playback {

inline constexpr std::uint64_t kMaxSilenceRegions = 65536;

struct SilenceGate {
    std::uint64_t has_previous_query = 0;  // 0 or 1
    double previous_position = 0.0;        // frames
    // Output frames, sorted by start, each nonempty, neither overlapping nor touching.
    std::vector<pcm::FrameRange> regions;
    std::uint64_t cursor = 0;  // regions that started at or before the previous position
};

struct SilenceQuery {
    bool silent = false;
    bool entered = false;  // a region start was passed since the last query, or a fresh query is silent

    friend bool operator==(const SilenceQuery&, const SilenceQuery&) = default;
};

// A gate over `regions` of a track of `frames` frames: regions sorted by
// start (stable) and merged where they overlap or touch; no previous query.
// Errors: TooManyRegions above 65536 regions, then InvalidRegion for the
// first region (in the given order) that is empty or ends past `frames`.
// [control-thread] allocates.
[[nodiscard]] std::expected<SilenceGate, TrackSilenceError> normalize_silence_gate(std::vector<pcm::FrameRange> regions,
                                                                                   std::uint64_t frames);

// Whether `position` lies in a region, and whether a region was entered: with
// a previous query at or before `position`, when a region start was passed
// since (even one already over); otherwise (first query, or the position went
// back) when the position is silent. A gate without regions answers (false,
// false) and keeps its state. [audio-thread] no allocation, no lock.
SilenceQuery query_silence_gate(SilenceGate& gate, double position) noexcept;

}  // namespace playback
