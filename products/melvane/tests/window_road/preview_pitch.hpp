#pragma once
// The pitch of a rendered preview over a time range, measured with the
// project's YIN estimator, and the preview the render job makes of a
// snapshot (renders repeat bit for bit, so it equals the one sent to
// playback).

#include <expected>
#include <optional>
#include <string>

#include "engine/service/engine_service.hpp"
#include "engine/session/session_snapshot.hpp"
#include "pcm/audio_buffer.hpp"

namespace app::road {

// The median YIN estimate in Hz of the windows that lie within [from, to)
// seconds (hop 512 frames, the mono mix); none when no window has one.
std::optional<float> median_pitch_hz(const pcm::AudioBuffer& audio, double from_seconds, double to_seconds);

// The corrected preview render of `snapshot`, as the render job renders it.
[[nodiscard]] std::expected<pcm::AudioBuffer, std::string> render_preview(const engine::EngineService& engine,
                                                                          const engine::SessionSnapshot& snapshot);

}  // namespace app::road
