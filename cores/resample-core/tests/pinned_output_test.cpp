// The conversion and stretching results are pinned bit for bit: vector paths
// and other speed work must leave every output sample as it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "resample/offline_resample.hpp"
#include "resample/stretch_source.hpp"
#include "resample/wsola.hpp"

namespace resample {
namespace {

// Made with integer steps only, so that no math library enters the pins: a
// triangle wave with xorshift noise and a click every 17011 frames.
std::vector<float> fixture(std::size_t frames, std::uint64_t seed) {
    std::vector<float> s(frames);
    // Setting the low bit keeps the state non-zero; xorshift maps zero to zero, which would
    // silence the noise. An even seed therefore gives the same stream as the odd one after it: 12
    // runs as 13, still distinct from 11.
    std::uint64_t x = seed | 1;
    for (std::size_t i = 0; i < frames; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const std::size_t phase = i % 218;
        // The phase climbs from 0 to 109 and falls back within 218 frames, so the triangle runs
        // from -0.5 at phase 0 to 0.5 at phase 109.
        const float triangle = static_cast<float>(phase < 109 ? phase : 218 - phase) / 109.0f - 0.5f;
        // The shift leaves the top 24 bits, which a float holds exactly, and the division by 2^24
        // maps them into [0, 1). Triangle and noise together stay within about 0.325 of zero, so
        // the 0.95 clicks stand well clear.
        s[i] = 0.6f * triangle + 0.05f * (static_cast<float>(x >> 40) / 16777216.0f - 0.5f);
    }
    for (std::size_t at = 7000; at + 10 < frames; at += 17011) s[at] = 0.95f;
    return s;
}

// FNV-1a over the raw bytes, so a change in a single bit counts, even 0.0 turning into -0.0. The
// value also depends on the byte order of the machine.
std::uint64_t digest(const std::vector<float>& samples) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    const auto* p = reinterpret_cast<const unsigned char*>(samples.data());
    for (std::size_t i = 0; i < samples.size() * sizeof(float); ++i) h = (h ^ p[i]) * 0x100000001b3ULL;
    return h;
}

TEST(PinnedOutput, ConversionAndStretchKeepTheirBits) {
    constexpr std::size_t kFrames = 96000;
    const std::vector<float> left = fixture(kFrames, 11), right = fixture(kFrames, 12);
    // The planar buffer starts as a copy of the left channel and gets the right one appended
    // whole, so both stereo buffers carry the same audio in different orders. That is why their
    // conversion pins below are equal while their stretching pins differ.
    std::vector<float> interleaved, planar = left;
    planar.insert(planar.end(), right.begin(), right.end());
    for (std::size_t i = 0; i < kFrames; ++i) {
        interleaved.push_back(left[i]);
        interleaved.push_back(right[i]);
    }
    struct Case {
        const char* name;
        pcm::AudioBuffer buffer;
        std::uint64_t stretched;  // along the mixed map below
        std::uint64_t converted;  // to 44100 Hz
    };
    const Case cases[] = {
        {"mono", {pcm::ChannelLayout::mono(), left, 48000, false}, 0x1da0d092eabbff85ULL, 0xebc0e480512b7e38ULL},
        {"stereo interleaved", {pcm::ChannelLayout::stereo(), interleaved, 48000, false}, 0xf6f82a424f58c2d2ULL,
         0x1b1a5cf8a8a7e44dULL},
        {"stereo planar", {pcm::ChannelLayout::stereo(), planar, 48000, true}, 0xabe06e401e5b7f7eULL,
         0x1b1a5cf8a8a7e44dULL},
    };
    // Stretched, squeezed, straight, cut and gap segments.
    const TimeMap map = time_map_from_markers({{0, 0},
                                               {12000, 24000},
                                               {24000, 30000},
                                               {30000, 36000},
                                               {36000, 36000},
                                               {36000, 40000},
                                               {60000, 70000},
                                               {96000, 100000}})
                            .value();
    const WsolaProfile profile = wsola_profile_for_rate(48000).value();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StretchPcmView view = stretch_pcm_view(c.buffer, 48000).value();
        // The source is built with the same profile and view that the renderer receives below; the
        // three belong together.
        const StretchSource source = stretch_source_from_pcm(profile, view).value();
        const auto stretched = plan_and_render_wsola(source, profile, view, map, time_map_render_range(map));
        // A missing result ends the whole test here, before it is dereferenced, whereas a wrong
        // digest lets the remaining cases run.
        ASSERT_TRUE(stretched.has_value());
        EXPECT_EQ(digest(stretched->samples), c.stretched);
        const auto converted = convert_sample_rate(c.buffer, 44100);
        ASSERT_TRUE(converted.has_value());
        EXPECT_EQ(digest(converted->samples), c.converted);
    }
}

}  // namespace
}  // namespace resample
