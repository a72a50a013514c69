#pragma once
// The short reference tone that sounds a target pitch, the free-standing
// output that plays it, and the audition's two level meters. All run on the
// audio command thread, never in the audio callback.

#include "engine/playback/output_worker.hpp"
#include "engine/service/engine_fault.hpp"
#include "pcm/audio_buffer.hpp"
#include "playback/tracks/preview_channels.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace engine {

inline constexpr std::uint32_t kReferenceToneRate = 44100;

// The controller's reference-tone output: at most one studio output; each
// new tone replaces the previous one.
using ReferenceToneSlot = std::optional<OutputHandle>;

// 170 ms of mono tone at `rate` Hz: `pitch` (a MIDI note number, clamped to
// 24..108) over `concert_pitch` Hz for note 69, three harmonics at 0.22 peak,
// 12 ms fade-in and 65 ms fade-out, all in 32-bit float. Error: InvalidInput
// "invalid reference tone frequency" for a non-finite pitch, a concert pitch
// that is not finite and above 0, or a rate below 8000.
[[nodiscard]] std::expected<pcm::AudioBuffer, EngineFault> render_reference_tone(float pitch, float concert_pitch,
                                                                               std::uint32_t rate);

// [control-thread] Stops the slot's output, then plays the tone at 44100 Hz
// through a new studio output on the default device and keeps it in the
// slot. Errors: those of render_reference_tone; Playback with the output's
// error, the slot then empty.
[[nodiscard]] std::expected<void, EngineFault> play_reference_tone(ReferenceToneSlot& slot,
                                                                   const PlaybackEnvironment& env, float pitch,
                                                                   float concert_pitch);

// Left and right levels, each capped at 1: the sum over the tracks of the
// peak of the 512 frames from the play position times the track's audible
// gain and `master`; a mono preview's peak counts on both sides, a split
// one's channels each on its own. Tracks that fail check_preview_channels
// are left out. `frames_played` counts on the device clock at `device_rate`;
// each track's position is that at its own rate. [any-thread]
std::pair<float, float> audition_meter_levels(std::span<const playback::PreviewChannels> tracks,
                                              std::span<const float> gains, float master, std::uint32_t device_rate,
                                              std::uint64_t frames_played);

}  // namespace engine
