/*
 * Prepares a renderer on the worker side of an output start and lets the other side wait for the
 * outcome. The prepare functions bracket their building with PreparationStarted and
 * PreparationFinished, and the wait suspends its time budget between the two, so long preparation
 * cannot cause a timeout. Controls travel apart from the renderer: an audition sends them through
 * the request's reply, a studio output leaves them in a locked report slot.
 */
#include "playback/output/output_startup.hpp"

#include "tracks/frame_position.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace playback {

namespace {

using Clock = std::chrono::steady_clock;

PlaybackError stream_error(const char* text) { return PlaybackError{PlaybackError::StreamError{text}}; }

PlaybackError invalid_input(std::string text) { return PlaybackError{PlaybackError::InvalidInput{std::move(text)}}; }

PlaybackError no_longer_awaited() { return stream_error("output startup is no longer being awaited"); }

// False when the waiting side is gone.
template <class Message>
bool send(StartupSender& startup, Message message) {
    return startup.send(StartupMessage{std::move(message)});
}

// rate x max(seconds, 0), halves away from zero, saturating; NaN gives 0.
std::uint64_t start_frame_of(double seconds, std::uint32_t rate) noexcept {
    // At rate 48000, 1.5 s gives frame 72000 and -2 s gives frame 0.
    return detail::floor_frame(std::round(static_cast<double>(rate) * std::max(seconds, 0.0)));
}

std::expected<AuditionRenderer, PlaybackError> build_audition(AuditionRequest& request) {
    const std::uint32_t rate = request.output_rate;
    auto built = build_live_player(std::move(request.sources), rate, request.transport,
                                   start_frame_of(request.start_seconds, rate));
    if (!built) return std::unexpected(std::move(built.error()));
    StudioRenderer& studio = built->renderer;
    if (studio.length == 0) return std::unexpected(invalid_input("the playback tracks contained no playable samples"));
    // The index must be checked before the code below uses it to look up the track. A live slot
    // that is already filled or a renderer that has begun rendering is refused as well.
    if (request.live_track_index >= studio.tracks.size() || studio.live || studio.rendering_started) {
        return std::unexpected(invalid_input("the live track cannot be configured here"));
    }
    auto live = concurrency::new_owned_mailbox<PlayerTrack>(kLiveTrackLeaseSlots);
    // A paged live track refreshes its pages from the first block on.
    const bool paged = std::holds_alternative<PagedSource>(studio.tracks[request.live_track_index]);
    // The slot starts with no crossfade lease and a count of 0, so the first sound comes from the
    // built track alone.
    studio.live = LiveTrackSlot{std::move(live.consumer), request.live_track_index, std::nullopt,
                                live_crossfade_length(rate), 0, paged};
    NewAuditionRenderer audition = new_audition_renderer(std::move(studio), rate);
    AuditionReply reply{std::move(built->controls), LiveTrackHandle{std::move(live.producer), rate},
                        std::move(audition.cue)};
    // The receiver of the reply gets the only controls, so a failed send also discards the
    // renderer.
    if (!request.reply.send(std::move(reply))) {
        return std::unexpected(stream_error("playback renderer factory never reported back"));
    }
    return std::move(audition.renderer);
}

// The effects entries in order; each failure is kept when it is the first.
void install_track_effects(StudioRenderer& renderer, std::vector<std::optional<TrackEffectsSettings>> entries,
                           std::expected<void, PlaybackError>& outcome) {
    const std::uint32_t rate = renderer.output_rate;
    const std::size_t slots = renderer.track_effects.size();
    auto record = [&](std::string text) {
        // Later failures are dropped once outcome holds an error, including one recorded before
        // the effects were reached.
        if (outcome) outcome = std::unexpected(invalid_input(std::move(text)));
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i]) continue;
        // The rate is tested before the index, so at 4000 Hz even an index outside the slots is
        // reported as a rate problem.
        if (rate < 8000 || rate > 384000) {
            record(fmt::format("track effects require a sample rate in 8000..=384000 Hz, received {}", rate));
        } else if (i >= slots) {
            record(fmt::format("track effects index {} is outside the {} prepared slots", i, slots));
        } else if (auto chain = new_track_effects(static_cast<float>(rate), entries[i]); chain) {
            // Replaces the chain the renderer was created with; skipped or failed entries leave
            // theirs in place.
            renderer.track_effects[i] = std::move(*chain);
        } else {
            record(chain.error().message());
        }
    }
}

}  // namespace

// Empties the slot under its lock, so a second call gets nothing until another report is stored.
std::optional<StudioStartupReport> take_studio_report(StudioReportSlot& slot) {
    std::lock_guard guard(slot.lock);
    return std::exchange(slot.report, std::nullopt);
}

std::expected<AuditionRenderer, PlaybackError> prepare_live_output(StartupSender& startup, AuditionRequest request) {
    if (!send(startup, StartupMessage::PreparationStarted{})) return std::unexpected(no_longer_awaited());
    auto renderer = build_audition(request);
    // Sent even when building failed, so that the waiting side resumes its clock. If this send
    // fails, its error replaces the build result.
    if (!send(startup, StartupMessage::PreparationFinished{})) return std::unexpected(no_longer_awaited());
    return renderer;
}

// Problems with tracks, silence or effects do not stop the renderer from being built. The first
// one goes into the report's outcome, while the returned value is an error only when a startup
// message cannot be sent.
std::expected<StudioRenderer, PlaybackError> prepare_studio_output(StartupSender& startup, StudioRequest request) {
    if (!send(startup, StartupMessage::PreparationStarted{})) return std::unexpected(no_longer_awaited());
    const std::uint32_t rate = request.output_rate;
    std::expected<void, PlaybackError> outcome;
    BuiltTracks built = build_player_tracks(std::move(request.sources), rate);
    if (built.error) outcome = std::unexpected(std::move(*built.error));
    NewStudioRenderer studio =
        new_studio_renderer(rate, std::move(built.tracks), request.transport, request.start_frame);
    if (request.silence) {
        // Admission is attempted even after a track error; only the recording of its failure
        // depends on outcome still being good.
        if (auto admitted = admit_silence_schedule(studio.renderer, *request.silence); !admitted && outcome) {
            outcome = std::unexpected(invalid_input(admitted.error().message()));
        }
    }
    install_track_effects(studio.renderer, std::move(request.track_effects), outcome);
    if (request.report_slot) {
        // The same lock is taken by take_studio_report. Filling the slot before
        // PreparationFinished is sent means the report is already there when that message arrives.
        std::lock_guard guard(request.report_slot->lock);
        request.report_slot->report.reset();
        request.report_slot->report =
            StudioStartupReport{std::move(studio.controls), std::move(outcome), studio.renderer.length};
    }
    if (!send(startup, StartupMessage::PreparationFinished{})) return std::unexpected(no_longer_awaited());
    return std::move(studio.renderer);
}

// Only time outside preparation is charged to the budget. With 2000 ms, a PreparationStarted after
// 300 ms leaves 1700 ms; ten seconds of preparation cost nothing, and the 1700 ms run on after
// PreparationFinished.
std::expected<StartupMessage, PlaybackError> wait_for_output_startup(StartupReceiver& startup,
                                                                     std::chrono::milliseconds budget) {
    Clock::duration remaining = budget;
    bool preparing = false;
    for (;;) {
        const Clock::time_point start = Clock::now();
        // During preparation there is no deadline, so only a message or a receive error ends this
        // call.
        auto message = startup.recv_before(preparing ? std::nullopt : std::optional{start + remaining});
        if (!message) {
            if (message.error() == concurrency::RecvError::Timeout) {
                return std::unexpected(
                    PlaybackError{PlaybackError::StreamStartTimeout{static_cast<std::uint64_t>(budget.count())}});
            }
            return std::unexpected(stream_error("output worker exited before the stream became ready"));
        }
        // Runs before preparing is updated, so the wait for PreparationStarted is charged and the
        // wait for PreparationFinished is not. The clamp keeps a late message from leaving a
        // negative remainder.
        if (!preparing) remaining = std::max(Clock::duration::zero(), remaining - (Clock::now() - start));
        if (std::holds_alternative<StartupMessage::PreparationStarted>(message->value)) {
            preparing = true;
        } else if (std::holds_alternative<StartupMessage::PreparationFinished>(message->value)) {
            preparing = false;
        } else {
            // Whatever is not a preparation message ends the wait and is left to the caller to
            // interpret.
            return std::move(*message);
        }
    }
}

}  // namespace playback
