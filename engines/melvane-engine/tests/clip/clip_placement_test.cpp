/*
 * Checks where a clip lands on the render clock and how far its harmony voices widen that range.
 * place_clip_on_render_clock() converts the clip's length from the asset rate to the render rate,
 * and compute_clip_extent() stretches the result by the voice offsets. One table drives both
 * functions on the same clip, so it also shows the cases where the placement succeeds and the
 * extent alone fails. The limits at 0 and at 64 bits get cases of their own.
 */
#include "engine/clip/clip_placement.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace engine {
namespace {

constexpr std::uint64_t kMaxFrame = std::numeric_limits<std::uint64_t>::max();
// Its magnitude, 2^63, is one more than kMaxOffset and does not fit a signed 64-bit value, so code
// that negates an offset before widening it would overflow.
constexpr std::int64_t kMinOffset = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxOffset = std::numeric_limits<std::int64_t>::max();

// A clip at `position` playing `frames` asset frames unwarped, with one voice per offset.
Clip clip_of(std::uint64_t position, std::uint64_t frames, std::vector<std::int64_t> offsets = {}) {
    Clip clip;
    clip.position = position;
    clip.time_map = resample::identity_time_map(frames);
    // Without offsets the clip has no voices, and its extent equals its placement.
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        pitch::VoiceSpec voice;
        voice.id = i + 1;
        voice.settings.offset_frames = offsets[i];
        clip.voices.push_back(voice);
    }
    return clip;
}

struct Case {
    const char* name;
    Clip clip;
    std::uint32_t asset_rate;
    std::uint32_t render_rate;
    std::optional<pcm::FrameRange> placement;  // none: placement fails
    std::optional<pcm::FrameRange> extent;     // none: `error` from the extent
    // Shared by both functions: when the placement fails, the extent has to fail with the same
    // message.
    std::string error;
};

TEST(ClipPlacement, PlacesAndWidensOnTheRenderClock) {
    // Lengths and offsets are converted, the position is not. From 48000 to 24000, 4000 frames at
    // 1000 become [1000, 3000), and offsets of -300 and 500 become -150 and 250, giving [850,
    // 3250). Halves round up, so 1 frame at half the rate stays 1. The unshifted clip remains part
    // of the extent: a single voice at -2000 moves the start to 0 but leaves the end at 5000. From
    // 8000 to 192000 values grow 24 times, which takes the extreme offsets out of range.
    const Case cases[] = {
        {"half up onto a slower clock", clip_of(0, 1), 44100, 22050, pcm::FrameRange{0, 1}, pcm::FrameRange{0, 1}, ""},
        {"48000 onto 44100", clip_of(0, 3), 48000, 44100, pcm::FrameRange{0, 3}, pcm::FrameRange{0, 3}, ""},
        {"equal rates keep the length", clip_of(1000, 4000), 48000, 48000, pcm::FrameRange{1000, 5000},
         pcm::FrameRange{1000, 5000}, ""},
        {"voice offsets widen both ends", clip_of(1000, 4000, {-300, 500}), 48000, 48000, pcm::FrameRange{1000, 5000},
         pcm::FrameRange{700, 5500}, ""},
        {"an early voice is cut at frame 0", clip_of(1000, 4000, {-2000}), 48000, 48000, pcm::FrameRange{1000, 5000},
         pcm::FrameRange{0, 5000}, ""},
        {"offsets convert to the render rate", clip_of(1000, 4000, {-300, 500}), 48000, 24000,
         pcm::FrameRange{1000, 3000}, pcm::FrameRange{850, 3250}, ""},
        {"an empty time map ignores the voices", clip_of(1000, 0, {-300, 500}), 48000, 48000,
         pcm::FrameRange{1000, 1000}, pcm::FrameRange{1000, 1000}, ""},
        {"the most negative offset converts at equal rates", clip_of(1000, 10, {kMinOffset}), 48000, 48000,
         pcm::FrameRange{1000, 1010}, pcm::FrameRange{0, 1010}, ""},
        {"a position near the clock's end", clip_of(kMaxFrame - 5, 10), 48000, 48000, std::nullopt, std::nullopt,
         "invalid project: clip placement overflows the render clock"},
        {"a length beyond 64 bits", clip_of(0, kMaxFrame / 2), 8000, 192000, std::nullopt, std::nullopt,
         "invalid project: clip duration overflows the render clock"},
        {"an early offset beyond 64 bits", clip_of(0, 10, {kMinOffset}), 8000, 192000, pcm::FrameRange{0, 240},
         std::nullopt, "invalid project: harmony offset overflows the project clock"},
        {"a late offset beyond 64 bits", clip_of(0, 10, {kMaxOffset}), 8000, 192000, pcm::FrameRange{0, 240},
         std::nullopt, "invalid project: harmony offset overflows the project clock"},
        {"a late voice past the clock's end", clip_of(kMaxFrame - 20, 10, {100}), 48000, 48000,
         pcm::FrameRange{kMaxFrame - 20, kMaxFrame - 10}, std::nullopt,
         "invalid project: harmony placement overflows the project clock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placement = place_clip_on_render_clock(c.clip, c.asset_rate, c.render_rate);
        const auto extent = compute_clip_extent(c.clip, c.asset_rate, c.render_rate);
        // The ASSERT guards the dereference below it. It also leaves the whole test, so cases
        // after a wrong outcome are not run.
        if (c.placement) {
            ASSERT_TRUE(placement.has_value()) << placement.error().message();
            EXPECT_EQ(*placement, *c.placement);
        } else {
            ASSERT_FALSE(placement.has_value());
            EXPECT_EQ(placement.error().message(), c.error);
        }
        if (c.extent) {
            ASSERT_TRUE(extent.has_value()) << extent.error().message();
            EXPECT_EQ(*extent, *c.extent);
        } else {
            ASSERT_FALSE(extent.has_value());
            EXPECT_EQ(extent.error().message(), c.error);
        }
    }
}

}  // namespace
}  // namespace engine
