#pragma once
// The audition: a studio renderer whose live track the engine can replace
// while it plays, with a one-shot cue mixed over the program. Replacements
// and cues travel through owned mailboxes; the audio side crossfades to them
// and hands every value it is done with back for the control side to free.

#include "playback/errors/playback_error.hpp"
#include "playback/rendering/studio_renderer.hpp"
#include "playback/tracks/paged_source.hpp"
#include "playback/tracks/player_track.hpp"
#include "playback/tracks/preview_channels.hpp"
#include "playback/tracks/shared_pcm_source.hpp"

#include <pcm/audio_buffer.hpp>
#include <sync/owned_mailbox.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace playback {

inline constexpr std::size_t kCueLeaseSlots = 3;
inline constexpr float kCueLevel = 0.35f;  // the cue's mix level and the program's deepest duck

// A track's audio as a playback request carries it: owned and shared buffers
// and previews (converted to the output rate when theirs differs), and three
// forms already at the output rate that become tracks as they are.
using TrackSource = std::variant<pcm::AudioBuffer, std::shared_ptr<const SharedPcmSource>, PreviewChannels,
                                 PlanarTrack, PagedSource, NoTrack>;

// One track per source up to the first that fails; `error` is that failure.
struct BuiltTracks {
    std::vector<PlayerTrack> tracks;
    std::optional<PlaybackError> error;
};

// [control-thread] allocates, converts.
BuiltTracks build_player_tracks(std::vector<TrackSource> sources, std::uint32_t output_rate);

// A renderer over every source, or the first failure. Errors: InvalidInput
// "playback needs at least one track", then those of the track builders.
// [control-thread] allocates, converts.
[[nodiscard]] std::expected<NewStudioRenderer, PlaybackError> build_live_player(std::vector<TrackSource> sources,
                                                                                std::uint32_t output_rate,
                                                                                const TransportSettings& settings,
                                                                                std::uint64_t start);

// A cue being played: its lease and the next frame to read.
struct CueLease {
    concurrency::MailboxLease<PlayerTrack> lease;
    std::uint64_t position = 0;
};

struct CueFrame {
    float left = 0.0f;
    float right = 0.0f;
    float envelope = 0.0f;  // the end fade, 0..1

    friend bool operator==(const CueFrame&, const CueFrame&) = default;
};

struct AuditionRenderer {
    StudioRenderer studio;
    concurrency::MailboxConsumer<PlayerTrack> cue_mailbox;
    std::optional<CueLease> incoming;  // playing or fading in
    std::optional<CueLease> outgoing;  // fading out
    std::uint64_t cue_fade_length = 1;    // frames: rate x 6 / 1000, at least 1
    std::uint64_t cue_fade_position = 1;  // equal to the fade length while no fade runs

    // The output callback's calls.
    void render(std::span<float> left, std::span<float> right) noexcept;
    void set_block_time(std::optional<std::chrono::steady_clock::time_point> time) noexcept {
        studio.set_block_time(time);
    }
};

// The control side of the live track and of the cue.
struct LiveTrackHandle {
    concurrency::MailboxProducer<PlayerTrack> mailbox;
    std::uint32_t output_rate = 0;
};

struct CueHandle {
    concurrency::MailboxProducer<PlayerTrack> mailbox;
    std::uint32_t output_rate = 0;
};

struct NewAuditionRenderer {
    AuditionRenderer renderer;
    CueHandle cue;
};

// max(1, rate x 6 / 1000) frames: 6 ms. [any-thread]
constexpr std::uint64_t cue_fade_frames(std::uint32_t output_rate) noexcept {
    const std::uint64_t frames = std::uint64_t{output_rate} * 6 / 1000;
    return frames == 0 ? 1 : frames;
}

// Wraps `studio` with a new cue mailbox and no cue. [control-thread] allocates.
NewAuditionRenderer new_audition_renderer(StudioRenderer studio, std::uint32_t output_rate);

// [control-thread] Publishes `source` as the new live track. Errors:
// InvalidInput "live track sample rate differs from the output", the track
// builder's, StreamError "the live track player has closed". Frees the values
// the audio side handed back first.
[[nodiscard]] std::expected<void, PlaybackError> replace_live_track(LiveTrackHandle& handle,
                                                                    std::shared_ptr<const SharedPcmSource> source);

// [control-thread] The same for a preview, mono or split (its builder's
// errors, check_preview_channels' first).
[[nodiscard]] std::expected<void, PlaybackError> replace_live_track(LiveTrackHandle& handle,
                                                                    const PreviewChannels& preview);

// [control-thread] Frees the live tracks the audio side handed back.
void collect_released_live_tracks(LiveTrackHandle& handle) noexcept;

// [control-thread] Publishes `source` as the new cue. Errors: InvalidInput
// "cue rate differs from the output", the track builder's, those of
// publish_cue_update.
[[nodiscard]] std::expected<void, PlaybackError> configure_cue_output(CueHandle& handle,
                                                                      std::shared_ptr<const SharedPcmSource> source);

// [control-thread] Fades the playing cue out.
[[nodiscard]] std::expected<void, PlaybackError> stop_cue_output(CueHandle& handle);

// [control-thread] Frees the values handed back, then publishes `cue` (the
// empty track: no cue). Error: StreamError "the cue output has closed".
[[nodiscard]] std::expected<void, PlaybackError> publish_cue_update(CueHandle& handle, PlayerTrack cue);

// The program, then the cue over it: a new cue crossfades from the previous
// one over the fade length and is taken only while no cue is fading out.
// [audio-thread] no allocation, no lock, frees nothing.
void render_live_callback_block(AuditionRenderer& renderer, std::span<float> left, std::span<float> right) noexcept;

// The cue's next frame with its end fade, each channel finite and within
// -1..1; an empty or finished cue releases its lease and gives silence.
// [audio-thread] no allocation, no lock, frees nothing.
CueFrame sample_cue_lease(std::optional<CueLease>& cue, std::uint64_t fade_length) noexcept;

}  // namespace playback
