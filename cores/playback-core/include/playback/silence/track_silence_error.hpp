/*
 * Describes why a silence schedule was refused, as one tagged case with the numbers that explain
 * it, so a caller can branch on the case or take the text from message().
 */
#pragma once
// Failures of converting and admitting a track's silence schedule.

#include <cstdint>
#include <string>
#include <variant>

namespace playback {

struct TrackSilenceError {
    struct RatesNotPositive {
        std::uint32_t source_rate;
        std::uint32_t output_rate;
    };
    struct ConversionOverflow {};
    struct RepeatedTrack {
        std::uint64_t track;
    };
    struct SetAfterFirstRender {};
    struct TrackIndexOutOfRange {
        std::uint64_t track;
        std::uint64_t prepared_tracks;
    };
    struct TooManyRegions {
        std::uint64_t regions;
        std::uint64_t maximum;
    };
    struct InvalidRegion {
        std::uint64_t region;
        std::uint64_t start_frame;
        std::uint64_t end_frame;
        std::uint64_t frame_count;
    };

    // RatesNotPositive stands first, so a default-constructed error holds that case with both
    // rates 0.
    std::variant<RatesNotPositive, ConversionOverflow, RepeatedTrack, SetAfterFirstRender, TrackIndexOutOfRange,
                 TooManyRegions, InvalidRegion>
        value;

    std::string message() const;
};

}  // namespace playback
