#pragma once
// A clip's frame range on the render clock (frames at the project's render
// rate). Lengths move from the asset's rate to the render rate by
// resample::converted_frame_count, rounding half up in 128 bits. Pure, and
// allocating only an error's text. [any-thread]

#include <cstdint>
#include <expected>

#include "engine/model/project.hpp"
#include "engine/model/session_error.hpp"
#include "pcm/frame_range.hpp"

namespace engine {

// [position, position + converted render end of the time map). Errors
// (Invalid): "clip duration overflows the render clock" when the length
// does not fit 64 bits (or a rate is 0), "clip placement overflows the
// render clock" when the end does not.
[[nodiscard]] std::expected<pcm::FrameRange, SessionError> place_clip_on_render_clock(const Clip& clip,
                                                                                      std::uint32_t asset_rate,
                                                                                      std::uint32_t render_rate);

// The placement widened by the earliest negative and the latest positive
// voice offset (muted voices too), the start cut at 0; an empty placement
// stays as it is. Errors: those of the placement; Invalid "harmony offset
// overflows the project clock", "harmony placement overflows the project
// clock", "invalid lead and harmony extent".
[[nodiscard]] std::expected<pcm::FrameRange, SessionError> compute_clip_extent(const Clip& clip,
                                                                               std::uint32_t asset_rate,
                                                                               std::uint32_t render_rate);

}  // namespace engine
