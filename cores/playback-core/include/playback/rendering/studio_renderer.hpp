#pragma once
// The studio renderer: mixes the player tracks into a stereo block at the
// output rate with the transport rules (loop range, skip region, end
// behaviour), per-track effects, gains and silence gates, and boundary fades.
// Built on the control side, then moved to the output callback, whose thread
// alone renders. The control side reaches it only through its settings
// channels and the shared transport record; superseded values go back to the
// control side, so nothing is allocated, locked or freed while rendering.

#include "playback/effects/track_effects.hpp"
#include "playback/rendering/live_track.hpp"
#include "playback/rendering/transport.hpp"
#include "playback/silence/silence_gate.hpp"
#include "playback/silence/silence_schedule.hpp"
#include "playback/tracks/player_track.hpp"

#include <fx/output_dynamics.hpp>
#include <sync/settings_channel.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace playback {

inline constexpr std::size_t kMaxEffectTracks = 64;
inline constexpr std::size_t kSettingsReturnRing = 8;

struct StudioRenderer {
    std::optional<pcm::FrameRange> loop_range;
    std::optional<pcm::FrameRange> skip_region;
    EndBehaviour end_behaviour;
    std::vector<Glide> track_gains;  // one per track, targets 0..4, 15 ms
    double step = 1.0;               // source frames per output frame, 0.25..2
    double fade_length = 0.0;        // output frames; 0: no boundary fades
    float rate = 1.0f;               // max(output rate, 1)
    Glide master_gain;               // target 0..4, 15 ms
    bool playing = false;
    std::vector<PlayerTrack> tracks;
    // One per track for the first 64 tracks; absent chains are skipped.
    std::vector<TrackEffects> track_effects;
    std::vector<concurrency::SettingsReceiver<TrackEffectsSettings>> track_effect_settings;
    std::vector<SilenceGate> gates;  // one per track
    std::optional<std::chrono::steady_clock::time_point> block_time;  // taken by the next block
    std::optional<LiveTrackSlot> live;
    concurrency::SettingsReceiver<TransportSettings> transport_settings;
    // Taken and handed back; the output stage does not use them.
    concurrency::SettingsReceiver<fx::OutputDynamicsSettings> output_dynamics;
    std::shared_ptr<TransportShared> shared;
    double position = 0.0;     // frames
    std::uint64_t length = 0;  // frames of the longest track
    std::uint32_t output_rate = 0;
    bool rendering_started = false;
    bool ended = false;

    // The output callback's calls.
    void render(std::span<float> left, std::span<float> right) noexcept;
    void set_block_time(std::optional<std::chrono::steady_clock::time_point> time) noexcept { block_time = time; }
};

// The control side's handles of one renderer.
struct StudioControls {
    // One per effects slot, in track order.
    std::vector<concurrency::SettingsSender<TrackEffectsSettings>> track_effects;
    concurrency::SettingsSender<TransportSettings> transport;
    // Publishing here changes nothing in the output: the renderer takes each
    // record and hands it back unused.
    concurrency::SettingsSender<fx::OutputDynamicsSettings> output_dynamics;
    std::uint32_t output_rate = 0;
    std::shared_ptr<TransportShared> shared;
};

struct NewStudioRenderer {
    StudioRenderer renderer;
    StudioControls controls;
};

// A renderer over `tracks` at `output_rate`, starting at min(start, length - 1)
// with `settings`; each of the first 64 tracks gets a neutral effects chain
// (absent at rates outside 8000..384000 Hz) and a settings channel.
// [control-thread] allocates.
NewStudioRenderer new_studio_renderer(std::uint32_t output_rate, std::vector<PlayerTrack> tracks,
                                      const TransportSettings& settings, std::uint64_t start);

// The newest transport record: playing, speed, gain targets (the glides keep
// gliding), loop, skip region, end behaviour and fade length. The number of
// track gains does not change. [audio-thread] no allocation, no lock.
void apply_transport_settings(StudioRenderer& renderer, const TransportSettings& settings) noexcept;

// Renders min(left, right) frames. [audio-thread] no allocation, no lock,
// frees nothing.
void render_studio_block(StudioRenderer& renderer, std::span<float> left, std::span<float> right) noexcept;

// Installs the silence gates of `schedule`, all or nothing; refused once the
// renderer has rendered. [control-thread] allocates.
[[nodiscard]] std::expected<void, TrackSilenceError> admit_silence_schedule(StudioRenderer& renderer,
                                                                            const TrackSilenceSchedule& schedule);

}  // namespace playback
