#pragma once
// The engine side of the audio command thread: it owns the audition, the
// preview's duration and play position, the loop region, the listen-original
// switch and the free-standing reference tone. The UI thread sends commands
// over a bounded channel and reads the shared status; the controller turns
// commands into audition operations and publishes the play state.

#include "engine/playback/audition.hpp"
#include "engine/playback/output_worker.hpp"
#include "engine/playback/playback_region.hpp"
#include "engine/playback/reference_tone.hpp"
#include "engine/playback/repaint_callback.hpp"
#include "pcm/audio_buffer.hpp"
#include "playback/tracks/preview_channels.hpp"
#include "sync/channel.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace engine {

inline constexpr std::size_t kPlaybackCommandCapacity = 64;

// One message to the audio command thread; the alternatives in tag order.
struct PlaybackCommand {
    struct LoadPreview {
        std::uint64_t revision = 0;
        playback::PreviewChannels original_pcm;
        playback::PreviewChannels corrected_pcm;
    };
    struct ReplacePreview {
        std::uint64_t revision = 0;
        playback::PreviewChannels pcm;
    };
    struct Resume {};
    struct PlayFrom {
        double position = 0.0;  // seconds, not negative
    };
    struct Pause {};
    struct Stop {};
    struct Seek {
        double position = 0.0;  // seconds, not negative
    };
    struct SetListenOriginal {
        bool listen_original = false;
    };
    struct SetLoop {
        bool enabled = false;
        std::optional<PlaybackRegion> region;
    };
    struct PlayReferenceTone {
        float pitch = 69.0f;       // MIDI note number
        float concert_a = 440.0f;  // Hz of A4
    };
    struct UnloadPreview {};
    struct Shutdown {};

    std::variant<LoadPreview, ReplacePreview, Resume, PlayFrom, Pause, Stop, Seek, SetListenOriginal, SetLoop,
                 PlayReferenceTone, UnloadPreview, Shutdown>
        value;
};

struct PlaybackStatus {
    std::optional<PlaybackRegion> loop_region;
    std::optional<std::string> error;
    double position = 0.0;  // seconds
    float meter_left = 0.0f;
    float meter_right = 0.0f;
    bool playing = false;
    bool listen_original = false;
    bool loop_enabled = false;
};

// The status the controller and the UI thread share; every access holds `lock`.
struct SharedPlaybackStatus {
    std::mutex lock;
    PlaybackStatus status;
};

using Instant = std::chrono::steady_clock::time_point;

// Owned by the audio command thread.
struct PlaybackControllerState {
    explicit PlaybackControllerState(PlaybackEnvironment env) : env(std::move(env)) {}

    PlaybackEnvironment env;
    std::optional<PlaybackRegion> loop_region;
    bool loop_enabled = false;
    std::optional<Audition> audition;
    ReferenceToneSlot reference_tone;
    double duration = 0.0;  // seconds of the loaded preview
    double position = 0.0;  // seconds
    std::uint32_t preview_rate = 44100;
    bool playing = false;
    bool started = false;  // the renderer was seen running since play began
    std::optional<Instant> play_started_at;
    std::optional<std::pair<double, Instant>> seek_target;
    bool listen_original = false;
    // The audio of the newest preview, kept to open the output again: after
    // a failed start, and after the stream reported a failure.
    std::optional<PlaybackCommand::LoadPreview> source;
    bool output_lost = false;  // the audition's stream failed; the next play opens a new one
    // Passes left in which the controller frees the renders replacements
    // took off, so that an old render does not wait for the next play; they
    // end when all are freed, and the last returns the freed pages to the
    // system.
    std::uint32_t reclaim_passes = 0;
};

// [audio-command-thread] Executes one command; false only for Shutdown.
bool handle_playback_command(PlaybackControllerState& state, PlaybackCommand command,
                             std::atomic<bool>& preview_loaded, SharedPlaybackStatus& status,
                             const RepaintCallback& repaint);

// [audio-command-thread] While paused after a replacement: frees what the
// renderer handed back. While playing: polls the audition and publishes the
// play state, position, meters and any stream error, then repaints. A stream
// error also stops playback (a dead stream plays nothing more); the next
// Resume or PlayFrom opens the output again from the kept preview audio, as
// it does after a failed start.
void publish_playback_status(PlaybackControllerState& state, SharedPlaybackStatus& status,
                             const RepaintCallback& repaint);

// [audio-command-thread] The thread body: waits for commands (at most 20 ms
// while playing or while a replaced render is due back), executes every
// command already waiting, then publishes.
// Returns on Shutdown or a closed channel, having stopped the tone and the
// audition.
void run_playback_controller(PlaybackEnvironment env, concurrency::Receiver<PlaybackCommand>& commands,
                             std::atomic<bool>& preview_loaded, SharedPlaybackStatus& status,
                             const RepaintCallback& repaint);

}  // namespace engine
