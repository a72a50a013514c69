/*
 * Drives playback from the interface side through an AudioLink. Commands go over a bounded channel
 * to a thread that runs the playback controller; both sides share a status under a lock and an
 * atomic flag that tells whether audio is loaded. Transport calls write the expected status first,
 * then send the command and ask for a repaint, so the display does not wait for the controller.
 * Commands that decide which audio is loaded are kept and offered again when the channel refuses
 * them, while the others may be dropped.
 */
#include "app/state/audio/audio_link.hpp"

#include "platform/threads.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <utility>
#include <variant>

namespace app {

namespace {

using Command = engine::PlaybackCommand;

// A region shorter than this (by rounding only) still counts as the minimum.
constexpr double kLoopRounding = 1e-9;

template <class T>
bool holds(const Command& command) {
    return std::holds_alternative<T>(command.value);
}

bool is_preview(const Command& command) {
    return holds<Command::LoadPreview>(command) || holds<Command::ReplacePreview>(command);
}

// Keeps a refused audition, preview or unload so that its effect is never
// lost: a newer preview replaces the one pending last, a new audition or an
// unload makes every pending preview moot. The list holds at most an unload,
// an audition and a preview.
void keep_pending(AudioLink& link, Command command) {
    // With an unload, an audition and a preview pending, a new audition first removes the latter
    // two and leaves the unload followed by itself. A further unload then removes that audition
    // and is itself left out, as the first unload is still there.
    std::deque<Command>& pending = link.pending;
    if (holds<Command::ReplacePreview>(command)) {
        // Only the last entry can be replaced; behind an audition or an unload the preview is
        // appended, since it applies to what comes before it.
        if (!pending.empty() && holds<Command::ReplacePreview>(pending.back())) {
            pending.back() = std::move(command);
            return;
        }
    } else {
        // is_preview covers auditions as well, so after this only an unload can be left in the
        // list.
        std::erase_if(pending, is_preview);
        if (holds<Command::UnloadPreview>(command) && !pending.empty()) return;  // one unload is enough
    }
    pending.push_back(std::move(command));
}

// Offers the pending commands in order; stops at the first one refused.
void offer_pending(AudioLink& link) {
    while (!link.pending.empty() && link.commands.try_send(link.pending.front())) link.pending.pop_front();
}

// BestEffort commands are lost when they cannot go out at once; Kept ones move to the pending
// list.
enum class Delivery : std::uint8_t { BestEffort, Kept };

void send_command(AudioLink& link, Command command, Delivery delivery) {
    // Older commands go first, so that a new one cannot overtake them.
    offer_pending(link);
    if (delivery == Delivery::BestEffort) {
        // While something is pending the command is dropped even if the channel has room again: a
        // Resume must not arrive ahead of the audition it was meant for.
        if (link.pending.empty()) (void)link.commands.try_send(std::move(command));
        return;
    }
    // Sends a copy, because the command is still needed for the pending list when the channel
    // refuses it.
    if (link.pending.empty() && link.commands.try_send(command)) return;
    keep_pending(link, std::move(command));
}

// Runs the change while holding the lock that the audio thread also uses, so the change must be
// short and must not read the status through this link.
template <class Change>
void update_status(AudioLink& link, Change change) {
    std::lock_guard guard(link.status->lock);
    change(link.status->status);
}

void repaint(const AudioLink& link) {
    if (link.repaint) link.repaint();
}

// A NaN fails the comparison too and becomes 0.
double not_negative(double seconds) { return seconds > 0.0 ? seconds : 0.0; }

}  // namespace

AudioLink::AudioLink(concurrency::Sender<engine::PlaybackCommand> commands, engine::RepaintCallback repaint)
    : commands(std::move(commands)), repaint(std::move(repaint)) {}

// A link that was moved from has no joinable thread and is left alone. A running thread has to be
// joined here, as destroying a joinable std::thread ends the program.
AudioLink::~AudioLink() {
    if (thread.joinable()) stop_audio_thread(*this);
}

AudioLink spawn_audio_thread(engine::PlaybackEnvironment env, engine::RepaintCallback repaint) {
    auto [sender, receiver] = concurrency::make_bounded_channel<Command>(engine::kPlaybackCommandCapacity);
    // Takes a copy of the callback, because the original is moved into the thread below.
    AudioLink link(std::move(sender), repaint);
    try {
        // The thread gets its own handles to the flag and the status and no reference to the link,
        // which is moved on to its final owner while the thread runs.
        link.thread = std::thread([env = std::move(env), receiver = std::move(receiver), available = link.available,
                                   status = link.status, repaint = std::move(repaint)]() mutable {
            (void)platform::set_current_thread_name("melvane-audio");
            engine::run_playback_controller(std::move(env), receiver, *available, *status, repaint);
            // Reached when the controller has returned, so that later commands are refused instead
            // of piling up.
            receiver.close();
        });
    } catch (const std::system_error&) {
        // The receiver went with the thread's callable: every command is discarded.
    }
    return link;
}

// Hands over a new take for listening. It is kept when the channel is full, because losing it
// would leave the old audio loaded.
void send_load_audition(AudioLink& link, std::uint64_t session_stamp, playback::PreviewChannels live_audio,
                        playback::PreviewChannels full_render) {
    // Remembers that there is something to play even if the output fails to open, which is what
    // can_retry_output asks for.
    link.audition_sent = true;
    send_command(link, {Command::LoadPreview{session_stamp, std::move(live_audio), std::move(full_render)}},
                 Delivery::Kept);
}

// Swaps the rendered audio of the current audition, so audition_sent stays as it is.
void send_replace_preview(AudioLink& link, std::uint64_t session_stamp, playback::PreviewChannels full_render) {
    send_command(link, {Command::ReplacePreview{session_stamp, std::move(full_render)}}, Delivery::Kept);
}

void send_play(AudioLink& link) {
    const bool loaded = is_audio_loaded(link);
    // Without loaded audio the call goes on only as a new try at opening the output.
    if (!loaded && !can_retry_output(link)) return;
    // A retry claims nothing: the controller says whether the output opened.
    if (loaded) update_status(link, [](engine::PlaybackStatus& s) { s.playing = true; });
    send_command(link, {Command::Resume{}}, Delivery::BestEffort);
    repaint(link);
}

// As send_play, but from a given position. During a retry the position is shown at once, while
// playing stays false until the controller reports it.
void send_play_from(AudioLink& link, double seconds) {
    const bool loaded = is_audio_loaded(link);
    if (!loaded && !can_retry_output(link)) return;
    const double position = not_negative(seconds);
    update_status(link, [&](engine::PlaybackStatus& s) {
        s.position = position;
        s.playing = loaded;
    });
    send_command(link, {Command::PlayFrom{position}}, Delivery::BestEffort);
    repaint(link);
}

// Keeps the position, unlike send_stop, and clears the meters so that they do not freeze at their
// last level.
void send_pause(AudioLink& link) {
    update_status(link, [](engine::PlaybackStatus& s) {
        s.playing = false;
        s.meter_left = 0.0f;
        s.meter_right = 0.0f;
    });
    send_command(link, {Command::Pause{}}, Delivery::BestEffort);
    repaint(link);
}

void send_stop(AudioLink& link) {
    update_status(link, [](engine::PlaybackStatus& s) {
        s.position = 0.0;
        s.meter_left = 0.0f;
        s.meter_right = 0.0f;
        s.playing = false;
    });
    send_command(link, {Command::Stop{}}, Delivery::BestEffort);
    repaint(link);
}

// Needs no loaded audio and leaves the playing flag alone; a negative time goes to the start.
void send_seek(AudioLink& link, double seconds) {
    const double position = not_negative(seconds);
    update_status(link, [&](engine::PlaybackStatus& s) { s.position = position; });
    send_command(link, {Command::Seek{position}}, Delivery::BestEffort);
    repaint(link);
}

void toggle_monitor(AudioLink& link) {
    bool listen_original = false;
    // The flip and the reading of its result happen under one lock, and the command carries the
    // new value, so a dropped command does not turn later ones the wrong way round.
    update_status(link, [&](engine::PlaybackStatus& s) {
        s.listen_original = !s.listen_original;
        listen_original = s.listen_original;
    });
    send_command(link, {Command::SetListenOriginal{listen_original}}, Delivery::BestEffort);
    repaint(link);
}

void toggle_loop(AudioLink& link) {
    Command::SetLoop loop;
    // The region is copied together with the flag under the same lock, so both belong to the same
    // moment. The loop can be switched on while no region is set.
    update_status(link, [&](engine::PlaybackStatus& s) {
        s.loop_enabled = !s.loop_enabled;
        loop = {s.loop_enabled, s.loop_region};
    });
    send_command(link, {std::move(loop)}, Delivery::BestEffort);
    repaint(link);
}

// Sets the loop and switches it on in one step. A missing, reversed or too short region switches
// it off and also clears the stored region.
void set_loop_region(AudioLink& link, std::optional<engine::PlaybackRegion> region) {
    // In doubles 0.3 - 0.1 gives slightly less than 0.2, so without the allowance a region of
    // exactly the minimum length could be refused.
    const bool on = region && region->second - region->first >= kMinimumLoopSeconds - kLoopRounding;
    if (!on) region.reset();
    update_status(link, [&](engine::PlaybackStatus& s) {
        s.loop_enabled = on;
        s.loop_region = region;
    });
    send_command(link, {Command::SetLoop{on, region}}, Delivery::BestEffort);
    repaint(link);
}

// Changes no status, so it asks for no repaint.
void send_reference_tone(AudioLink& link, float tone, float concert_pitch_hz) {
    send_command(link, {Command::PlayReferenceTone{tone, concert_pitch_hz}}, Delivery::BestEffort);
}

// Puts the link back to having no audio. The flag is cleared here at once, so play requests are
// refused before the controller has handled the unload.
void send_unload(AudioLink& link) {
    link.available->store(false, std::memory_order_release);
    // Together with the error cleared below, this keeps can_retry_output from offering a retry for
    // audio that is gone.
    link.audition_sent = false;
    update_status(link, [](engine::PlaybackStatus& s) {
        s.loop_enabled = false;
        s.loop_region.reset();
        s.position = 0.0;
        s.meter_left = 0.0f;
        s.meter_right = 0.0f;
        s.playing = false;
        s.error.reset();
    });
    // Kept, since a lost unload would leave the old take in the controller.
    send_command(link, {Command::UnloadPreview{}}, Delivery::Kept);
    repaint(link);
}

// Pauses or plays from the given time, depending on the status, which may still show what the last
// call expected and not what the controller has confirmed.
void toggle_playback(AudioLink& link, double seconds) {
    if (!is_audio_loaded(link) && !can_retry_output(link)) return;
    if (read_playback_status(link).playing) {
        send_pause(link);
    } else {
        send_play_from(link, seconds);
    }
}

// Pending commands otherwise go out only with the next command, so without this call a refused
// audition could wait for a long time.
void flush_pending_audio_commands(AudioLink& link) { offer_pending(link); }

// The acquire load pairs with the release stores of the flag. A link without a flag counts as not
// loaded.
bool is_audio_loaded(const AudioLink& link) noexcept {
    return link.available && link.available->load(std::memory_order_acquire);
}

// A retry makes sense when an audition was sent, is not loaded, and the status holds an error.
bool can_retry_output(const AudioLink& link) {
    if (is_audio_loaded(link) || !link.audition_sent) return false;
    std::lock_guard guard(link.status->lock);
    return link.status->status.error.has_value();
}

// Returns a copy made under the lock, so its fields fit together and the caller can read them
// freely.
engine::PlaybackStatus read_playback_status(const AudioLink& link) {
    std::lock_guard guard(link.status->lock);
    return link.status->status;
}

// Ends the controller and waits for its thread. A second call finds no joinable thread and goes on
// to clear the flag.
void stop_audio_thread(AudioLink& link) {
    // Refused commands are given up, so that nothing is offered after the Shutdown.
    link.pending.clear();
    (void)link.commands.send({Command::Shutdown{}});
    // Relies on the Shutdown sent above: without it the controller would run on and the join would
    // not return.
    if (link.thread.joinable()) link.thread.join();
    // Cleared once the thread is gone: an audition queued before the Shutdown
    // raises the flag again on its way out.
    if (link.available) link.available->store(false, std::memory_order_release);
}

}  // namespace app
