#pragma once
// An audition: one running playback of up to 64 tracks, each with its
// original and its corrected render, exactly one of the two audible. The
// live track's corrected render can be replaced while it plays. Frames count
// on two clocks: the preview clock (the tracks' rate, as the controller
// counts) and the device clock (the stream's rate, as the renderer counts).
// Used by the audio command thread only [control-thread]; it reaches the
// stream thread only through the output's lock-free handles.

#include "engine/playback/output_worker.hpp"
#include "engine/service/engine_fault.hpp"
#include "pcm/audio_buffer.hpp"
#include "playback/rendering/transport.hpp"
#include "playback/tracks/preview_channels.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

inline constexpr std::size_t kMaxAuditionTracks = 64;

struct AuditionTrack {
    std::string name;
    float gain = 1.0f;  // linear, 0..=4
    bool mute = false;
    bool solo = false;
    playback::PreviewChannels original_pcm;
    playback::PreviewChannels corrected_pcm;
};

struct AuditionOptions {
    std::optional<std::string> device;  // none: the default output device
    std::size_t live_track = 0;
    std::uint64_t revision = 0;
    bool corrected_audible = true;
};

struct AuditionStatus {
    std::optional<std::string> error;  // the stream health's text
    std::uint64_t frames_played = 0;   // device clock
    std::uint64_t revision = 0;
    std::uint32_t device_rate = 0;
    float meter_left = 0.0f;
    float meter_right = 0.0f;
    bool rendering = false;
    bool finished = false;
    bool corrected_audible = false;
};

struct AuditionTrackEntry {
    float gain = 1.0f;
    bool mute = false;
    bool solo = false;
};

// The fields are in release order, last first: the output stops before the
// buffers are let go.
struct Audition {
    std::vector<playback::PreviewChannels> original_buffers;
    std::vector<playback::PreviewChannels> corrected_buffers;
    // The renders replacements took off the live track, until the renderer
    // has let them go.
    std::vector<std::weak_ptr<const pcm::PagedChannel>> replaced;
    std::vector<AuditionTrackEntry> entries;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> track_lengths;  // (original, corrected), device clock
    playback::TransportSettings mix;
    std::size_t live_track = 0;
    std::uint64_t revision = 0;
    std::uint32_t device_rate = 0;
    bool corrected_audible = true;
    OutputHandle output;
};

// Audible gain per track: 0 when muted or when another track is soloed and
// this one is not, else its gain.
std::vector<float> audition_audible_gains(const std::vector<AuditionTrackEntry>& entries);

// `frames` at `source_rate` on the device clock, to the nearest frame.
// Error: InvalidInput "playback timeline cannot be represented on the device
// clock" when the result does not fit 64 bits. [any-thread]
[[nodiscard]] std::expected<std::uint64_t, EngineFault> to_device_clock(std::uint32_t source_rate,
                                                                        std::uint64_t frames,
                                                                        std::uint32_t device_rate);

// Starts paused. Errors (InvalidInput unless said): "audition requires 1 to
// 64 tracks and a valid live track index", "preview gain must be in 0..=4",
// Audio for a buffer that fails the PCM check, "audition tracks require
// nonempty PCM at a shared rate", Playback with check_preview_channels'
// text, Playback for the output's start, "zero device rate", the clock
// conversion's.
[[nodiscard]] std::expected<Audition, EngineFault> start_audition(const PlaybackEnvironment& env,
                                                                  std::vector<AuditionTrack> tracks,
                                                                  AuditionOptions options);

// Clears the cue, stops the output, then releases every buffer.
void stop_audition(Audition audition) noexcept;

void resume_audition(Audition& audition);
void pause_audition(Audition& audition);

// Moves playback to `frame` counted at `rate`. Error: "audition seek is
// outside the playable region", and the clock conversion's.
[[nodiscard]] std::expected<void, EngineFault> seek_audition(Audition& audition, std::uint64_t frame,
                                                             std::uint32_t rate);

// Loops over [start, end) counted at `rate`; none removes the loop. Error:
// "invalid audition loop region", and the clock conversion's.
[[nodiscard]] std::expected<void, EngineFault> set_audition_loop(
    Audition& audition, std::optional<std::pair<std::uint64_t, std::uint64_t>> region, std::uint32_t rate);

// Replaces the live track's corrected render, each channel converted alone
// to the device rate when needed (in ordered blocks on `pool` when given).
// Errors: "preview revision has been superseded" for a lower revision,
// Audio, Playback with check_preview_channels' text, "invalid replacement
// preview PCM" (empty, or a rate outside 8000..=192000), Resample, Playback.
// On failure nothing changes.
[[nodiscard]] std::expected<void, EngineFault> replace_audition_preview(Audition& audition,
                                                                        playback::PreviewChannels pcm,
                                                                        std::uint64_t revision,
                                                                        const RenderPool* pool = nullptr);

void set_audition_corrected(Audition& audition, bool corrected_audible);

// Plays the reference tone at the device rate over the program. Errors:
// render_reference_tone's, Playback.
[[nodiscard]] std::expected<void, EngineFault> play_audition_cue(Audition& audition, float pitch, float concert_a);

// Frees the handed-back live tracks here, then reads the renderer's status,
// the meters at the play position and the stream health.
AuditionStatus poll_audition(Audition& audition);

// Frees the live renders the renderer has handed back (poll_audition does it
// too); true when no render a replacement took off is still held.
bool reclaim_audition_buffers(Audition& audition) noexcept;

// The longest track on the device clock; 0 without tracks.
std::uint64_t audition_playable_frames(const Audition& audition) noexcept;

}  // namespace engine
