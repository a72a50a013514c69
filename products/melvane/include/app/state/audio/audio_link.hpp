#pragma once
// The application's handle on the audio command thread "melvane-audio", which
// runs the engine's playback controller. The UI thread sends playback commands
// without waiting and updates the shared status at once for display; the
// controller writes the real state back. Transport commands are best effort:
// a full channel drops them. A new audition, a replaced preview and an unload
// are never dropped: when the channel is full they wait, in order, on the UI
// side and go out with the next sender call or flush.

#include "engine/playback/output_worker.hpp"
#include "engine/playback/playback_controller.hpp"
#include "pcm/audio_buffer.hpp"
#include "sync/channel.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

namespace app {

inline constexpr double kMinimumLoopSeconds = 0.05;

struct AudioLink {
    AudioLink(concurrency::Sender<engine::PlaybackCommand> commands, engine::RepaintCallback repaint);
    AudioLink(AudioLink&&) noexcept = default;
    AudioLink& operator=(AudioLink&&) = delete;
    // Stops and joins the thread when it still runs.
    ~AudioLink();

    concurrency::Sender<engine::PlaybackCommand> commands;
    // True while the controller holds playable audio; set by the controller,
    // cleared by both sides.
    std::shared_ptr<std::atomic<bool>> available = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<engine::SharedPlaybackStatus> status = std::make_shared<engine::SharedPlaybackStatus>();
    engine::RepaintCallback repaint;
    std::thread thread;  // not joinable when the thread failed to start or was stopped
    // Auditions, previews and unloads the full channel refused, oldest first.
    std::deque<engine::PlaybackCommand> pending;
    bool audition_sent = false;  // an audition was sent since the last unload
};

// [ui-thread] Starts "melvane-audio" running the playback controller on `env`
// (its output host is the caller's). A thread that cannot start leaves an
// inert link whose commands are all discarded.
AudioLink spawn_audio_thread(engine::PlaybackEnvironment env, engine::RepaintCallback repaint);

// [ui-thread] The senders. Each first offers the commands still pending.
// A new audition of `live_audio` (the dry render, or the full one) and `full_render`.
void send_load_audition(AudioLink& link, std::uint64_t session_stamp, playback::PreviewChannels live_audio,
                        playback::PreviewChannels full_render);
void send_replace_preview(AudioLink& link, std::uint64_t session_stamp, playback::PreviewChannels full_render);
// Play and play-from send nothing while no audio is loaded, unless the
// output can be tried again (can_retry_output).
void send_play(AudioLink& link);
void send_play_from(AudioLink& link, double seconds);  // clamped to at least 0
void send_pause(AudioLink& link);
void send_stop(AudioLink& link);                   // back to 0
void send_seek(AudioLink& link, double seconds);   // clamped to at least 0
void toggle_monitor(AudioLink& link);
void toggle_loop(AudioLink& link);
// Loop on only for a region of at least kMinimumLoopSeconds; otherwise off
// and the region dropped.
void set_loop_region(AudioLink& link, std::optional<engine::PlaybackRegion> region);
// `tone` as the action gives it (a MIDI pitch), `concert_pitch_hz` the session's A4.
void send_reference_tone(AudioLink& link, float tone, float concert_pitch_hz);
void send_unload(AudioLink& link);
// Nothing while no audio is loaded (as play); pause while playing, else play from `seconds`.
void toggle_playback(AudioLink& link, double seconds);

// [ui-thread] Offers the pending commands again; the frame update calls it once per frame.
void flush_pending_audio_commands(AudioLink& link);

// [ui-thread] Whether the controller holds playable audio.
bool is_audio_loaded(const AudioLink& link) noexcept;

// [ui-thread] No audio is loaded because the output failed to start, though
// an audition was sent: play, play-from and the toggle then send their
// command anyway (without claiming to play), and the controller opens the
// output again with the audition's audio.
bool can_retry_output(const AudioLink& link);

// [ui-thread] A copy of the shared status.
engine::PlaybackStatus read_playback_status(const AudioLink& link);

// [ui-thread] Drops what is pending, sends Shutdown waiting for room, joins
// the thread and clears the availability flag. Idempotent.
void stop_audio_thread(AudioLink& link);

}  // namespace app
