/*
 * Holds one conversion failure as a variant of six cases, so callers of the std::expected results
 * can branch on the case or print message().
 */
#pragma once
// Failures of the sample-rate conversions; each case prints one fixed text.

#include <cstdint>
#include <string>
#include <variant>

namespace resample {

struct ConversionError {
    struct UnsupportedSampleRate {
        std::uint32_t rate;
    };
    struct UnsupportedChannelLayout {
        std::string text;
    };
    struct ResampleFailed {
        std::string text;
    };
    struct AllocationFailed {
        std::string label;
        // 128 bits wide, so a 64-bit element count times its element size fits without wrapping.
        unsigned __int128 requested_bytes;
    };
    struct BackendUnavailable {
        std::string text;
    };
    struct Cancelled {};

    // Order matters: a default-constructed error holds the first alternative,
    // UnsupportedSampleRate with rate 0, which equals the report for a zero rate.
    std::variant<UnsupportedSampleRate, UnsupportedChannelLayout, ResampleFailed, AllocationFailed,
                 BackendUnavailable, Cancelled>
        value;

    std::string message() const;
};

}  // namespace resample
