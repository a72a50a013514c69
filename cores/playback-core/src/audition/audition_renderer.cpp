/*
 * Turns audio sources into player tracks on the control side and mixes a cue over the studio
 * output in the audio callback. The replace, configure and stop functions obtain a track and
 * publish it through a mailbox. Each callback renders the studio block first, takes the newest cue
 * lease if no older cue is still fading out, then crossfades between the two cues and lowers the
 * studio signal by their envelope.
 */
#include "playback/audition/audition_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace playback {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// The typed lambdas win over the generic one at an equal match, so only sources that are tracks
// already reach `auto&`. Those are moved in without a look at output_rate, so whoever prepared
// them must have used that rate.
std::expected<PlayerTrack, PlaybackError> track_of(TrackSource source, std::uint32_t output_rate) {
    return std::visit(
        Overloaded{
            [&](pcm::AudioBuffer& buffer) { return player_track_from_buffer(std::move(buffer), output_rate); },
            [&](std::shared_ptr<const SharedPcmSource>& shared) {
                return player_track_from_source(std::move(shared), output_rate);
            },
            [&](PreviewChannels& preview) { return player_track_from_preview(preview, output_rate); },
            [](auto& prepared) -> std::expected<PlayerTrack, PlaybackError> {
                return PlayerTrack{std::move(prepared)};
            },
        },
        source);
}

// The source's own rate, or none for a missing source (which the track
// builder refuses).
std::optional<std::uint32_t> source_rate(const std::shared_ptr<const SharedPcmSource>& source) {
    if (!source) return std::nullopt;
    return source->buffer().sample_rate;
}

PlaybackError invalid_input(const char* text) { return PlaybackError{PlaybackError::InvalidInput{text}}; }

PlaybackError stream_error(const char* text) { return PlaybackError{PlaybackError::StreamError{text}}; }

// The track for a live or cue source at the handle's rate.
std::expected<PlayerTrack, PlaybackError> track_at_rate(std::shared_ptr<const SharedPcmSource> source,
                                                        std::uint32_t output_rate, const char* rate_text) {
    // Live and cue sources are not resampled: 44100 Hz on a 48000 Hz handle is refused. A null
    // source has no rate, skips this test and gets the builder's InvalidInput instead.
    if (const auto rate = source_rate(source); rate && *rate != output_rate) {
        return std::unexpected(invalid_input(rate_text));
    }
    return player_track_from_source(std::move(source), output_rate);
}

// The finite test comes first because clamp would hand NaN back: 1.5 becomes 1, while NaN and
// infinity become 0.
float cue_channel(float x) noexcept { return std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f; }

}  // namespace

// Stops at the first source that fails. The tracks built before it stay in `tracks` next to the
// error, so callers must look at `error` before using them.
BuiltTracks build_player_tracks(std::vector<TrackSource> sources, std::uint32_t output_rate) {
    BuiltTracks built;
    built.tracks.reserve(sources.size());
    for (TrackSource& source : sources) {
        auto track = track_of(std::move(source), output_rate);
        if (!track) {
            built.error = std::move(track.error());
            break;
        }
        built.tracks.push_back(std::move(*track));
    }
    return built;
}

std::expected<NewStudioRenderer, PlaybackError> build_live_player(std::vector<TrackSource> sources,
                                                                  std::uint32_t output_rate,
                                                                  const TransportSettings& settings,
                                                                  std::uint64_t start) {
    if (sources.empty()) return std::unexpected(invalid_input("playback needs at least one track"));
    BuiltTracks built = build_player_tracks(std::move(sources), output_rate);
    if (built.error) return std::unexpected(std::move(*built.error));
    return new_studio_renderer(output_rate, std::move(built.tracks), settings, start);
}

NewAuditionRenderer new_audition_renderer(StudioRenderer studio, std::uint32_t output_rate) {
    auto cue = concurrency::new_owned_mailbox<PlayerTrack>(kCueLeaseSlots);
    const std::uint64_t fade = cue_fade_frames(output_rate);
    return NewAuditionRenderer{
        AuditionRenderer{std::move(studio), std::move(cue.consumer), std::nullopt, std::nullopt, fade, fade},
        CueHandle{std::move(cue.producer), output_rate}};
}

namespace {

// Publishes a built live track; a refused track comes back in the error and is freed here.
std::expected<void, PlaybackError> publish_live_track(LiveTrackHandle& handle,
                                                      std::expected<PlayerTrack, PlaybackError> track) {
    if (!track) return std::unexpected(std::move(track.error()));
    if (!handle.mailbox.publish(std::move(*track))) {
        return std::unexpected(stream_error("the live track player has closed"));
    }
    return {};
}

}  // namespace

std::expected<void, PlaybackError> replace_live_track(LiveTrackHandle& handle,
                                                      std::shared_ptr<const SharedPcmSource> source) {
    return publish_live_track(handle, track_at_rate(std::move(source), handle.output_rate,
                                                    "live track sample rate differs from the output"));
}

std::expected<void, PlaybackError> replace_live_track(LiveTrackHandle& handle, const PreviewChannels& preview) {
    // This has to come before the rate test: a preview without a left channel reports rate 0 and
    // would otherwise fail with the rate text.
    if (auto checked = check_preview_channels(preview); !checked) return std::unexpected(checked.error());
    if (preview.sample_rate() != handle.output_rate) {
        return std::unexpected(invalid_input("live track sample rate differs from the output"));
    }
    return publish_live_track(handle, player_track_from_preview(preview, handle.output_rate));
}

void collect_released_live_tracks(LiveTrackHandle& handle) noexcept { handle.mailbox.reclaim_returned_values(); }

std::expected<void, PlaybackError> configure_cue_output(CueHandle& handle,
                                                        std::shared_ptr<const SharedPcmSource> source) {
    auto track = track_at_rate(std::move(source), handle.output_rate, "cue rate differs from the output");
    if (!track) return std::unexpected(std::move(track.error()));
    return publish_cue_update(handle, std::move(*track));
}

// Stopping is a cue change to an empty track, so the current cue fades out through the usual
// crossfade instead of cutting off.
std::expected<void, PlaybackError> stop_cue_output(CueHandle& handle) { return publish_cue_update(handle, NoTrack{}); }

std::expected<void, PlaybackError> publish_cue_update(CueHandle& handle, PlayerTrack cue) {
    if (!handle.mailbox.publish(std::move(cue))) return std::unexpected(stream_error("the cue output has closed"));
    return {};
}

// Reads one frame and advances the position; at the end of the track it resets `cue`, which lets
// the lease go. `fade_length` must be at least 1, since it is a divisor.
CueFrame sample_cue_lease(std::optional<CueLease>& cue, std::uint64_t fade_length) noexcept {
    if (!cue) return {};
    const PlayerTrack& track = *cue->lease;
    const std::uint64_t length = player_track_frames(track);
    if (std::holds_alternative<NoTrack>(track) || cue->position >= length) {
        cue.reset();
        return {};
    }
    const std::uint64_t p = cue->position;
    const auto [left, right] = sample_player_track(track, static_cast<double>(p));
    // Ramps down over the last frames. The position is below the length here, so the subtraction
    // cannot wrap. With length 1000 and fade_length 480, frame 520 has gain 1, frame 760 has 240 /
    // 480 = 0.5 and frame 999 has 1 / 480.
    const float fade = static_cast<float>(std::min(fade_length, length - p)) / static_cast<float>(fade_length);
    cue->position = p + 1;
    return {cue_channel(left) * fade, cue_channel(right) * fade, fade};
}

void render_live_callback_block(AuditionRenderer& r, std::span<float> left, std::span<float> right) noexcept {
    render_studio_block(r.studio, left, right);
    // A new cue waits in the mailbox while an outgoing one is still held, so at most two cues are
    // sampled per frame.
    if (!r.outgoing) {
        if (auto lease = r.cue_mailbox.take_newest_lease()) {
            r.outgoing = std::exchange(r.incoming, std::nullopt);
            if (!std::holds_alternative<NoTrack>(**lease)) r.incoming = CueLease{std::move(*lease), 0};
            r.cue_fade_position = 0;
        }  // an empty cue's lease goes back as it leaves scope
    }
    const std::size_t frames = std::min(left.size(), right.size());
    const auto fade_length = static_cast<float>(r.cue_fade_length);
    for (std::size_t i = 0; i < frames && (r.incoming || r.outgoing); ++i) {
        // Counting up before use gives the first frame some weight already: for a length of 4, g
        // runs 0.25, 0.5, 0.75, 1. It then stays at 1, leaving the incoming cue alone.
        r.cue_fade_position = std::min(r.cue_fade_length, r.cue_fade_position + 1);
        const CueFrame next = sample_cue_lease(r.incoming, r.cue_fade_length);
        const CueFrame previous = sample_cue_lease(r.outgoing, r.cue_fade_length);
        // At full fade the old cue has weight 0, so its lease can go, which lets the next block
        // accept a newer cue.
        if (r.cue_fade_position == r.cue_fade_length) r.outgoing.reset();
        const float g = static_cast<float>(r.cue_fade_position) / fade_length;
        const float cue_left = previous.left * (1.0f - g) + next.left * g;
        const float cue_right = previous.right * (1.0f - g) + next.right * g;
        const float envelope = previous.envelope * (1.0f - g) + next.envelope * g;
        // The envelope ducks the studio signal: at 1 it is scaled by 1 - kCueLevel, at 0 it passes
        // unchanged. Between two cues at full envelope the blend stays at 1, so the studio does
        // not swell during the crossfade.
        left[i] = left[i] * (1.0f - kCueLevel * envelope) + kCueLevel * cue_left;
        right[i] = right[i] * (1.0f - kCueLevel * envelope) + kCueLevel * cue_right;
    }
}

void AuditionRenderer::render(std::span<float> left, std::span<float> right) noexcept {
    render_live_callback_block(*this, left, right);
}

}  // namespace playback
