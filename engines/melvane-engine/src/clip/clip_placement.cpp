/*
 * Computes where a clip lies on the render clock, in two steps. place_clip_on_render_clock
 * converts the warped length to the render rate and adds it to the clip position, which is already
 * in render frames. compute_clip_extent then widens that range by the earliest and latest voice
 * offsets, so that harmony starting before or ending after the lead still fits. A result beyond 64
 * bits comes back as an error.
 */
#include "engine/clip/clip_placement.hpp"

#include <algorithm>
#include <optional>

#include "resample/offline_resample.hpp"
#include "resample/time_map.hpp"

namespace engine {

namespace {

SessionError invalid(const char* text) { return SessionError{SessionError::Invalid{text}}; }

// Frames at `from` to frames at `to`; none when the result does not fit 64 bits.
std::optional<std::uint64_t> convert(std::uint64_t frames, std::uint32_t from, std::uint32_t to) {
    const auto converted = resample::converted_frame_count(from, frames, to);
    if (!converted) return std::nullopt;
    return *converted;
}

}  // namespace

std::expected<pcm::FrameRange, SessionError> place_clip_on_render_clock(const Clip& clip, std::uint32_t asset_rate,
                                                                        std::uint32_t render_rate) {
    const auto length = convert(resample::time_map_render_end(clip.time_map), asset_rate, render_rate);
    if (!length) return std::unexpected(invalid("clip duration overflows the render clock"));
    std::uint64_t end = 0;
    if (__builtin_add_overflow(clip.position, *length, &end)) {
        return std::unexpected(invalid("clip placement overflows the render clock"));
    }
    return pcm::FrameRange{clip.position, end};
}

std::expected<pcm::FrameRange, SessionError> compute_clip_extent(const Clip& clip, std::uint32_t asset_rate,
                                                                 std::uint32_t render_rate) {
    const auto placement = place_clip_on_render_clock(clip, asset_rate, render_rate);
    // An error or an empty clip is returned as it is; voice offsets do not give an empty clip any
    // extent.
    if (!placement || placement->start == placement->end) return placement;

    // Both start at zero, so offsets can widen the range but not shrink it. At equal rates, 1000
    // to 5000 with offsets -300 and 200 becomes 700 to 5200.
    std::int64_t earliest = 0;
    std::int64_t latest = 0;
    for (const pitch::VoiceSpec& voice : clip.voices) {
        earliest = std::min(earliest, voice.settings.offset_frames);
        latest = std::max(latest, voice.settings.offset_frames);
    }
    // The magnitude of a non-positive offset, 2^63 for the most negative one.
    const std::uint64_t lead = std::uint64_t{0} - static_cast<std::uint64_t>(earliest);
    const auto lead_margin = convert(lead, asset_rate, render_rate);
    if (!lead_margin) return std::unexpected(invalid("harmony offset overflows the project clock"));
    // Clamped at frame 0: a start of 200 with a lead of 300 gives 0, where the unsigned
    // subtraction would wrap.
    const std::uint64_t start = placement->start > *lead_margin ? placement->start - *lead_margin : 0;

    const auto tail_margin = convert(static_cast<std::uint64_t>(latest), asset_rate, render_rate);
    if (!tail_margin) return std::unexpected(invalid("harmony offset overflows the project clock"));
    std::uint64_t end = 0;
    if (__builtin_add_overflow(placement->end, *tail_margin, &end)) {
        return std::unexpected(invalid("harmony placement overflows the project clock"));
    }
    if (start > end) return std::unexpected(invalid("invalid lead and harmony extent"));
    return pcm::FrameRange{start, end};
}

}  // namespace engine
