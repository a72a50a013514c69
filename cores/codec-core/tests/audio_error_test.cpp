/*
 * Pins down the wording of audio errors and two checks that guard decoding: one judges a set of
 * limits, the other grows the sample buffer without passing a ceiling. The tests are tables of
 * named rows run through a loop, with the row name in SCOPED_TRACE so that a failure says which
 * row broke. Error texts are compared whole, so a changed word or number format shows up here.
 */
#include "codec/audio_error.hpp"

#include <gtest/gtest.h>

#include "codec/decode_limits.hpp"
#include "codec/probed_stream.hpp"

namespace codec {
namespace {

// The 128-bit row passes 1 << 64 = 18446744073709551616, one more than a 64-bit integer can hold,
// so the message has to print the wide value; narrowing it would give 0.
TEST(AudioError, EveryCaseHasItsText) {
    const struct Case {
        const char* name;
        AudioError error;
        const char* expected;
    } cases[] = {
        {"io", AudioError::io(platform::IoError::other("unexpected end of file")), "io error: unexpected end of file"},
        {"decode", AudioError::decode("No default track"), "decode failed: No default track"},
        {"encode", {AudioError::EncodeError{"disk full"}}, "encode failed: disk full"},
        {"channel layout", {AudioError::UnsupportedChannelLayout{"5.1"}}, "unsupported channel layout: 5.1"},
        {"invalid input", AudioError::invalid_input("packet frame limit must be positive"),
         "invalid input: packet frame limit must be positive"},
        {"limit", AudioError::limit("encoded byte count", 9000000000u, 8589934592u),
         "audio encoded byte count exceeds its limit (9000000000 > 8589934592)"},
        {"limit beyond 64 bits", AudioError::limit("decoded sample count", (unsigned __int128){1} << 64, 0),
         "audio decoded sample count exceeds its limit (18446744073709551616 > 0)"},
        {"allocation", AudioError::allocation("decoded audio samples", 400),
         "audio allocation failed for decoded audio samples (400 bytes requested)"},
        {"backend", {AudioError::BackendUnavailable{"no decoder"}}, "backend unavailable: no decoder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.message(), c.expected);
    }
}

TEST(DecodeLimits, ValidOnlyWithNonZeroCeilingsAndAnOrderedRange) {
    // Applies one change to default limits. The defaults must be valid themselves, or a refused
    // row could not be blamed on its own change; the row with both rates at 44100 covers this.
    const auto with = [](auto change) {
        DecodeLimits limits;
        change(limits);
        return limits;
    };
    const struct Case {
        const char* name;
        DecodeLimits limits;
        bool valid;
    } cases[] = {
        {"unlimited", DecodeLimits::unlimited(), true},
        {"one rate", with([](DecodeLimits& l) { l.min_rate = l.max_rate = 44100; }), true},
        {"no encoded bytes", with([](DecodeLimits& l) { l.max_encoded_bytes = 0; }), false},
        {"no channels", with([](DecodeLimits& l) { l.max_channels = 0; }), false},
        {"no duration", with([](DecodeLimits& l) { l.max_duration_seconds = 0; }), false},
        {"no frames", with([](DecodeLimits& l) { l.max_frames = 0; }), false},
        {"no samples", with([](DecodeLimits& l) { l.max_samples = 0; }), false},
        {"min rate 0", with([](DecodeLimits& l) { l.min_rate = 0; }), false},
        {"48000 above 44100", with([](DecodeLimits& l) { l.min_rate = 48000; l.max_rate = 44100; }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_decode_limits(c.limits);
        EXPECT_EQ(checked.has_value(), c.valid);
        // error() may be read only when the expected holds no value.
        if (!c.valid) {
            EXPECT_EQ(checked.error().message(),
                      "invalid input: audio decode limits must be non-zero and have an ordered sample-rate range");
        }
    }
}

// A need that already fits changes nothing. Otherwise the larger of the need and the doubled
// capacity wins, with the doubling cut at the maximum: 100 with a need of 150 gives 200, and 600
// with a need of 700 gives 1000, not 1200.
TEST(CheckDecodedCapacity, GrowsGeometricallyUpToTheCeiling) {
    const struct Case {
        const char* name;
        std::size_t capacity;
        std::uint64_t required;
        std::uint64_t maximum;
        std::size_t expected_capacity;
    } cases[] = {
        {"room already", 100, 80, 1000, 100},
        {"doubles", 100, 150, 1000, 200},
        {"need beyond double", 100, 500, 1000, 500},
        {"doubling stops at the ceiling", 600, 700, 1000, 1000},
        {"from empty", 0, 10, 1000, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples;
        samples.reserve(c.capacity);
        ASSERT_TRUE(check_decoded_capacity(samples, c.required, c.maximum).has_value());
        EXPECT_EQ(samples.capacity(), c.expected_capacity);
    }
}

TEST(CheckDecodedCapacity, RefusesNeedsAboveTheCeilingOrMemory) {
    std::vector<float> samples;
    EXPECT_EQ(check_decoded_capacity(samples, 1001, 1000).error().message(),
              "audio decoded sample capacity exceeds its limit (1001 > 1000)");
    // 2^62 floats of 4 bytes are 2^64 bytes. With no ceiling in force the request passes the limit
    // check and is refused as an allocation instead.
    const std::uint64_t huge = std::uint64_t{1} << 62;
    EXPECT_EQ(check_decoded_capacity(samples, huge, DecodeLimits::kUnlimited).error().message(),
              "audio allocation failed for decoded audio samples (18446744073709551616 bytes requested)");
    // Neither refusal may have reserved memory first.
    EXPECT_EQ(samples.capacity(), 0u);
}

}  // namespace
}  // namespace codec
