/*
 * Drives one preview stream from a queue of commands and reports back through a locked status
 * record and a repaint callback. The loop at the end takes commands, passes them to a visitor that
 * changes the controller state and the audition, then runs a publishing pass that polls the
 * stream. The loop owns the state as a local and uses it without a lock, while the status and the
 * loaded flag are shared. The last preview audio stays in the state, so play can open a new output
 * after the old one was lost.
 */
#include "engine/playback/playback_controller.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "overloaded.hpp"
#include "platform/process_memory.hpp"

namespace engine {

namespace {

using namespace std::chrono_literals;

// Longest wait for a command while playing or reclaiming, which sets the pace of the status
// passes.
constexpr auto kReceiveWhilePlaying = 20ms;
// Most passes of 20 ms in which the controller frees replaced renders: the
// renderer hands one back at its next block, which a busy machine can delay
// past many passes; a stream that stopped is not waited for beyond 5 s.
constexpr std::uint32_t kReclaimPasses = 250;
// How long a seek target may stand in for the stream's own position, which can lag behind the
// jump.
constexpr auto kSeekSettle = 180ms;
// How long after play a finished report is ignored when the stream has not yet been seen
// rendering.
constexpr auto kEndGrace = 180ms;
// Seconds either side of a seek target within which the stream counts as arrived.
constexpr double kSeekTolerance = 0.12;
// This floor also keeps a preview that reports rate 0 from becoming a zero divisor.
constexpr std::uint32_t kLowestPreviewRate = 8000;
constexpr std::uint32_t kIdlePreviewRate = 44100;

using Command = PlaybackCommand;

using detail::Overloaded;

// max(x, 0), NaN giving 0.
double not_negative(double x) { return x > 0.0 ? x : 0.0; }

// round(seconds x rate), saturating; negative and NaN give 0.
std::uint64_t frames_at(double seconds, std::uint32_t rate) {
    const double frames = std::round(seconds * static_cast<double>(rate));
    if (!(frames > 0.0)) return 0;
    // The bound is 2^64, because the largest 64-bit integer has no exact double and casting a
    // value out of range is undefined. In the normal case 1.5 s at 44100 gives 66150.
    if (frames >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(frames);
}

// The rate must not be 0; callers pass the result of preview_rate_of. 441000 frames at 44100 give
// 10 s.
double seconds_of(const playback::PreviewChannels& pcm, std::uint32_t rate) {
    return static_cast<double>(pcm.frame_count()) / static_cast<double>(rate);
}

std::uint32_t preview_rate_of(const playback::PreviewChannels& pcm) {
    return std::max(pcm.sample_rate(), kLowestPreviewRate);
}

// Where stop and a replay from the end go back to: the loop start if a loop is active, otherwise
// 0.
double rewind_point(const PlaybackControllerState& state) {
    return state.loop_enabled && state.loop_region ? state.loop_region->first : 0.0;
}

// The write runs under the lock, so it must not take the same lock again. Repaints are called
// after this returns, which lets a callback read the status without blocking on it.
template <class Write>
void update_status(SharedPlaybackStatus& status, Write write) {
    std::lock_guard guard(status.lock);
    write(status.status);
}

void repaint_now(const RepaintCallback& repaint) {
    if (repaint) repaint();
}

// Clamps to 0..duration, so with no duration every target becomes 0. The target is stored with the
// current time, and the publishing pass shows it until the stream catches up.
void seek_to(PlaybackControllerState& state, double target, SharedPlaybackStatus& status) {
    state.position = std::min(not_negative(state.duration), not_negative(target));
    state.seek_target = std::pair{state.position, state.env.now()};
    if (state.audition) {
        (void)seek_audition(*state.audition, frames_at(state.position, state.preview_rate), state.preview_rate);
    }
    update_status(status, [&](PlaybackStatus& s) { s.position = state.position; });
}

// The loop region (when enabled) handed to the audition in preview frames;
// errors are dropped.
void apply_loop(PlaybackControllerState& state, Audition& audition) {
    // Stays empty when looping is off or has no region, which is how the audition is told to play
    // without a loop.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> frames;
    if (state.loop_enabled && state.loop_region) {
        const auto [start, end] = *state.loop_region;
        const double from = not_negative(start);
        // An end before the start, or a NaN end, collapses onto the start: {2.0, 1.5} at 44100
        // becomes frames 88200 to 88200.
        const double to = std::isnan(end) ? start : std::max(start, end);
        const std::uint64_t a = frames_at(from, state.preview_rate);
        const std::uint64_t b = frames_at(to, state.preview_rate);
        if (a <= b) frames = std::pair{a, b};
    }
    (void)set_audition_loop(audition, frames, state.preview_rate);
}

void load_preview(PlaybackControllerState& state, Command::LoadPreview& command, std::atomic<bool>& preview_loaded,
                  SharedPlaybackStatus& status, const RepaintCallback& repaint) {
    // Kept aside until the new audition runs: a failed start leaves the
    // playing one with its own rate and duration.
    const std::uint32_t rate = preview_rate_of(command.corrected_pcm);
    const double duration = seconds_of(command.corrected_pcm, rate);

    // The copy comes before the buffers are moved out below. It is kept even if the start fails,
    // so a later play without an audition tries this preview again.
    state.source = command;
    std::vector<AuditionTrack> tracks;
    tracks.push_back(AuditionTrack{"Vocal Mix", 1.0f, false, false, std::move(command.original_pcm),
                                   std::move(command.corrected_pcm)});
    AuditionOptions options{std::nullopt, 0, command.revision, !state.listen_original};
    auto started = start_audition(state.env, std::move(tracks), std::move(options));
    if (!started) {
        update_status(status, [&](PlaybackStatus& s) { s.error = started.error().message(); });
        repaint_now(repaint);
        return;
    }
    state.preview_rate = rate;
    state.duration = duration;
    // Refers into the result of the start, so it may be used only until that result is moved into
    // the state.
    Audition& audition = *started;
    // Loop and position are set before the resume, so the new stream does not first play from the
    // wrong place.
    if (state.loop_enabled && state.loop_region) apply_loop(state, audition);
    // Only a position strictly inside the new duration is carried over to the new stream.
    if (state.position > 0.0 && state.position < state.duration) {
        (void)seek_audition(audition, frames_at(state.position, state.preview_rate), state.preview_rate);
    }
    if (state.playing) {
        // The flag describes the stream in use, so rendering seen on the previous one must not
        // count for this one.
        state.started = false;
        resume_audition(audition);
    }
    // The new stream runs before the old one closes.
    std::optional<Audition> previous = std::exchange(state.audition, std::move(*started));
    if (previous) stop_audition(std::move(*previous));
    // Cleared only after a successful start; after a failed one the next play still sees the loss
    // and tries to reopen.
    state.output_lost = false;
    preview_loaded.store(true);
    update_status(status, [](PlaybackStatus& s) { s.error.reset(); });
    repaint_now(repaint);
}

// Swaps the corrected audio under a running audition instead of starting a new one, so position
// and loop must first be fitted to the new length.
void replace_preview(PlaybackControllerState& state, Command::ReplacePreview& command,
                     SharedPlaybackStatus& status) {
    state.duration = not_negative(seconds_of(command.pcm, preview_rate_of(command.pcm)));
    state.position = std::min(state.duration, not_negative(state.position));
    if (state.loop_region && state.loop_region->second > state.duration) {
        const auto [start, end] = *state.loop_region;
        // A loop reaching past the new end is cut if more than 0.05 s of it remains. With a new
        // duration of 6 s, {2, 8} becomes {2, 6}, while {5.97, 8} is dropped.
        if (state.duration > 0.1 && start < state.duration - 0.05) {
            state.loop_region = PlaybackRegion{not_negative(start), state.duration};
        } else {
            state.loop_region.reset();
        }
    }
    // The kept preview must follow the replacement, or a reopened output would play the old
    // correction. This copy has to precede the move below.
    if (state.source) {
        state.source->revision = command.revision;
        state.source->corrected_pcm = command.pcm;
    }
    if (state.audition) {
        (void)replace_audition_preview(*state.audition, std::move(command.pcm), command.revision,
                                       state.env.conversion_pool.get());
        // The region may just have been cut or dropped, so the audition gets it again. Setting the
        // pass count afterwards makes the loop keep waking, even while paused, until the replaced
        // render is freed.
        apply_loop(state, *state.audition);
        state.reclaim_passes = kReclaimPasses;
    }
    update_status(status, [&](PlaybackStatus& s) {
        s.position = state.position;
        s.loop_region = state.loop_region;
    });
}

// A new output for the kept preview audio, the lost one stopped first so
// that its device is free; false when none runs after.
bool reopen_output(PlaybackControllerState& state, std::atomic<bool>& preview_loaded, SharedPlaybackStatus& status,
                   const RepaintCallback& repaint) {
    if (state.audition) stop_audition(std::move(*state.audition));
    state.audition.reset();
    // A separate copy is needed because load_preview moves the audio out of its command; passing
    // the kept source itself would leave it emptied.
    PlaybackCommand::LoadPreview again = *state.source;
    load_preview(state, again, preview_loaded, status, repaint);
    if (state.audition) return true;
    update_status(status, [](PlaybackStatus& s) { s.playing = false; });
    repaint_now(repaint);
    return false;
}

void play(PlaybackControllerState& state, std::optional<double> from, std::atomic<bool>& preview_loaded,
          SharedPlaybackStatus& status, const RepaintCallback& repaint) {
    // A lost output is reopened here, on the next play, and not at the moment it fails.
    if (state.source && (state.output_lost || !state.audition)) {
        if (!reopen_output(state, preview_loaded, status, repaint)) return;
    }
    // Nothing was ever loaded, or it was unloaded: play has no effect.
    if (!state.audition) return;
    if (from) {
        const double requested = not_negative(*from);
        // Keeps a start just short of the end so that something is left to play: with 10 s of
        // audio, a request for 12 starts at 9.98.
        const double target =
            state.duration > 0.05 ? std::min(not_negative(state.duration - 0.02), requested) : requested;
        seek_to(state, target, status);
    } else {
        const AuditionStatus polled = poll_audition(*state.audition);
        // Resuming at the end starts over: with 10 s of audio, from 9.97 on. A finished report
        // counts only without a pending seek, since the user may have moved away from the end
        // meanwhile.
        const bool at_end = (state.duration > 0.05 && state.position >= state.duration - 0.03) ||
                            (polled.finished && !state.seek_target);
        if (at_end) seek_to(state, rewind_point(state), status);
    }
    state.playing = true;
    // Both are renewed on each play, so an old finished report cannot end the new run within the
    // grace time.
    state.started = false;
    state.play_started_at = state.env.now();
    resume_audition(*state.audition);
    update_status(status, [&](PlaybackStatus& s) {
        s.playing = true;
        s.position = state.position;
    });
    repaint_now(repaint);
}

void halt(PlaybackControllerState& state, bool rewind, SharedPlaybackStatus& status, const RepaintCallback& repaint) {
    state.playing = false;
    state.started = false;
    state.play_started_at.reset();
    if (state.audition) {
        if (rewind) {
            // Paused before the seek, so the stream does not sound from the rewind point.
            pause_audition(*state.audition);
            seek_to(state, rewind_point(state), status);
        } else {
            // With a seek pending, the stored position is already the target and the output may
            // still count from the old place. Otherwise the position comes from the output: 88200
            // frames at 44100 give 2 s.
            if (!state.seek_target) {
                const OutputStatus output = read_output_status(state.audition->output);
                state.position =
                    static_cast<double>(output.frames_played) / static_cast<double>(state.audition->device_rate);
            }
            pause_audition(*state.audition);
        }
    } else if (rewind) {
        // Without a stream only the stored position moves; load_preview seeks a later audition
        // from it.
        state.position = rewind_point(state);
    }
    update_status(status, [&](PlaybackStatus& s) {
        s.playing = false;
        s.position = state.position;
        s.meter_left = 0.0f;
        s.meter_right = 0.0f;
    });
    repaint_now(repaint);
}

// A disabled loop still stores its region but leaves it unused, as rewind_point and apply_loop
// need both the flag and a region. Enabling without a region loops the whole preview if it is
// longer than 0.2 s.
void set_loop(PlaybackControllerState& state, const Command::SetLoop& command, SharedPlaybackStatus& status) {
    if (!command.enabled) {
        state.loop_enabled = false;
        state.loop_region = command.region;
    } else if (command.region) {
        state.loop_enabled = true;
        state.loop_region = command.region;
    } else {
        state.loop_enabled = true;
        if (state.duration > 0.2) {
            state.loop_region = PlaybackRegion{0.0, state.duration};
            update_status(status, [&](PlaybackStatus& s) { s.loop_region = state.loop_region; });
        } else {
            state.loop_region.reset();
        }
    }
    if (state.audition) apply_loop(state, *state.audition);
}

// Returns the state to idle. The choice between original and corrected is left alone and applies
// to the next load; a pending reclaim also stays and finishes on the next pass, as no audition is
// left to wait for.
void unload_preview(PlaybackControllerState& state, std::atomic<bool>& preview_loaded,
                    const RepaintCallback& repaint) {
    if (state.audition) stop_audition(std::move(*state.audition));
    state.audition.reset();
    state.loop_enabled = false;
    state.loop_region.reset();
    state.duration = 0.0;
    state.position = 0.0;
    state.preview_rate = kIdlePreviewRate;
    state.playing = false;
    state.started = false;
    state.play_started_at.reset();
    state.seek_target.reset();
    state.source.reset();
    state.output_lost = false;
    preview_loaded.store(false);
    repaint_now(repaint);
}

// Frees what a replacement handed back; after the last pass the freed pages
// go back to the system.
void reclaim_replaced_render(PlaybackControllerState& state) {
    if (state.reclaim_passes == 0) return;
    const bool all_freed = !state.audition || reclaim_audition_buffers(*state.audition);
    // A newer replacement sets the count back to full, so the pages are released once after a run
    // of quick replacements.
    state.reclaim_passes = all_freed ? 0 : state.reclaim_passes - 1;
    if (state.reclaim_passes == 0) platform::release_free_memory();
}

}  // namespace

// Returns false for a shutdown only, which ends the loop; failures of other commands are reported
// through the status or dropped.
bool handle_playback_command(PlaybackControllerState& state, PlaybackCommand command,
                             std::atomic<bool>& preview_loaded, SharedPlaybackStatus& status,
                             const RepaintCallback& repaint) {
    return std::visit(
        Overloaded{
            [&](Command::LoadPreview& c) {
                load_preview(state, c, preview_loaded, status, repaint);
                return true;
            },
            [&](Command::ReplacePreview& c) {
                replace_preview(state, c, status);
                return true;
            },
            [&](Command::Resume&) {
                play(state, std::nullopt, preview_loaded, status, repaint);
                return true;
            },
            [&](Command::PlayFrom& c) {
                play(state, c.position, preview_loaded, status, repaint);
                return true;
            },
            [&](Command::Pause&) {
                halt(state, false, status, repaint);
                return true;
            },
            [&](Command::Stop&) {
                halt(state, true, status, repaint);
                return true;
            },
            [&](Command::Seek& c) {
                if (state.audition) {
                    seek_to(state, c.position, status);
                } else {
                    // No seek target is recorded here, since there is no stream that has to catch
                    // up.
                    state.position = std::min(not_negative(state.duration), not_negative(c.position));
                    update_status(status, [&](PlaybackStatus& s) { s.position = state.position; });
                }
                repaint_now(repaint);
                return true;
            },
            [&](Command::SetListenOriginal& c) {
                // Stored as well as applied, because each newly started audition takes its initial
                // side from it.
                state.listen_original = c.listen_original;
                if (state.audition) set_audition_corrected(*state.audition, !c.listen_original);
                return true;
            },
            [&](Command::SetLoop& c) {
                set_loop(state, c, status);
                return true;
            },
            [&](Command::PlayReferenceTone& c) {
                // A running audition mixes the cue into its own output; otherwise the tone gets an
                // output of its own.
                if (state.audition) {
                    (void)play_audition_cue(*state.audition, c.pitch, c.concert_a);
                } else {
                    (void)play_reference_tone(state.reference_tone, state.env, c.pitch, c.concert_a);
                }
                return true;
            },
            [&](Command::UnloadPreview&) {
                unload_preview(state, preview_loaded, repaint);
                return true;
            },
            [](Command::Shutdown&) { return false; },
        },
        command.value);
}

void publish_playback_status(PlaybackControllerState& state, SharedPlaybackStatus& status,
                             const RepaintCallback& repaint) {
    // Comes before the early return, so that reclaiming goes on while playback is paused.
    reclaim_replaced_render(state);
    if (!state.playing) return;
    if (!state.audition) {
        state.playing = false;
        return;
    }
    const AuditionStatus polled = poll_audition(*state.audition);
    const Instant now = state.env.now();
    double position = static_cast<double>(polled.frames_played) / static_cast<double>(polled.device_rate);
    if (state.seek_target) {
        const auto [target, at] = *state.seek_target;
        // After a jump from 3 to 10 s the stream may still report 3.02; 10 is shown until it
        // reports within 0.12 s of that or 180 ms have passed.
        if (std::abs(position - target) <= kSeekTolerance || now - at >= kSeekSettle) {
            state.seek_target.reset();
        } else {
            position = target;
        }
    }
    // Once the stream was seen rendering, a finished report is believed at once; before that only
    // after the grace time.
    if (polled.rendering && !polled.finished) state.started = true;
    state.position = position;
    const bool ended =
        polled.finished && (state.started || !state.play_started_at || now - *state.play_started_at >= kEndGrace);
    // A failed stream plays nothing more: stop instead of polling it every 20 ms.
    if (polled.error) state.output_lost = true;
    if (ended || polled.error) {
        state.playing = false;
        state.started = false;
        state.play_started_at.reset();
    }
    update_status(status, [&](PlaybackStatus& s) {
        s.playing = state.playing;
        s.position = state.position;
        // Uses the flag as just updated, so the pass that ends playback also clears the meters.
        s.meter_left = state.playing ? polled.meter_left : 0.0f;
        s.meter_right = state.playing ? polled.meter_right : 0.0f;
        // Written only when there is an error, so an earlier message stays until a load succeeds.
        if (polled.error) s.error = polled.error;
    });
    repaint_now(repaint);
}

void run_playback_controller(PlaybackEnvironment env, concurrency::Receiver<PlaybackCommand>& commands,
                             std::atomic<bool>& preview_loaded, SharedPlaybackStatus& status,
                             const RepaintCallback& repaint) {
    PlaybackControllerState state(std::move(env));
    for (;;) {
        // Without playback or reclaiming there is nothing to poll, so the wait has no deadline and
        // the thread sleeps until a command comes.
        const bool waiting = (!state.playing || !state.audition) && state.reclaim_passes == 0;
        auto received = commands.recv_before(
            waiting ? std::nullopt : std::optional{std::chrono::steady_clock::now() + kReceiveWhilePlaying});
        if (!received) {
            // A timeout is no reason to leave: it falls through to the publishing pass.
            if (received.error() == concurrency::RecvError::Disconnected) break;
        } else {
            if (!handle_playback_command(state, std::move(*received), preview_loaded, status, repaint)) break;
            bool shut_down = false;
            // Queued commands are all handled before the next pass, so a burst of seeks costs one
            // poll of the stream.
            while (auto more = commands.try_recv()) {
                if (!handle_playback_command(state, std::move(*more), preview_loaded, status, repaint)) {
                    shut_down = true;
                    break;
                }
            }
            if (shut_down) break;
        }
        publish_playback_status(state, status, repaint);
    }
    // Reached by shutdown and by a closed queue alike, so both outputs end before the function
    // returns.
    state.reference_tone.reset();
    if (state.audition) stop_audition(std::move(*state.audition));
    state.audition.reset();
}

}  // namespace engine
