#pragma once
// One playback track's audio as the output callback reads it: stereo frames
// at the output rate, addressed by a fractional frame position. Tracks are
// built on the control side (which may allocate) and read on the audio
// thread, which neither allocates nor locks. A track is never dropped on the
// audio thread: replaced tracks travel back through their mailboxes.

#include "playback/errors/playback_error.hpp"
#include "playback/tracks/paged_source.hpp"
#include "playback/tracks/preview_channels.hpp"
#include "playback/tracks/shared_pcm_source.hpp"
#include "playback/tracks/source_layout.hpp"

#include <pcm/audio_buffer.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace playback {

// No track: the empty value (an audition's "no cue"); it has no frames.
struct NoTrack {};

// Rate-converted planar stereo; its frame count is the left length.
struct PlanarTrack {
    std::vector<float> left;
    std::vector<float> right;
};

// An owned buffer at the output rate.
struct BufferTrack {
    pcm::AudioBuffer buffer;
    SourceLayout layout;
};

// A shared, immutable buffer at the output rate, kept alive by the track.
struct SharedTrack {
    std::shared_ptr<const SharedPcmSource> source;
    std::uint64_t frame_count = 0;
    SourceLayout layout;
};

// A preview at the output rate in shared pages: its one channel on both
// sides, or its left and right channels; the track keeps the pages alive.
struct PreviewTrack {
    PreviewChannels preview;
};

// Default-constructed: NoTrack. Swapping two tracks of any kinds neither
// allocates nor frees.
using PlayerTrack = std::variant<NoTrack, PlanarTrack, PagedSource, BufferTrack, SharedTrack, PreviewTrack>;
static_assert(std::is_nothrow_move_constructible_v<PlayerTrack> && std::is_nothrow_move_assignable_v<PlayerTrack>);

// Planar: the left length; Paged: the source's frame count; Buffer: the
// layout's; Shared: the stored count; Preview: the preview's; NoTrack: 0.
// [any-thread]
std::uint64_t player_track_frames(const PlayerTrack& track) noexcept;

// The stereo frame at `position` with linear interpolation between the two
// frames around it; the last frame is not interpolated. Silence for NaN,
// infinite and negative positions (-0.0 reads frame 0), positions at or past
// the end, missing pages and empty tracks. A Planar track reads each channel
// against its own length. A Paged track reads frame floor(position), blended
// with the next frame only when that one is resident.
// [audio-thread] no allocation, no lock.
std::pair<float, float> sample_player_track(const PlayerTrack& track, double position) noexcept;

// A buffer playback can read: errors UnsupportedSampleRate(0) for a rate of 0,
// then UnsupportedChannelLayout "playback needs at least one source channel".
// A buffer without frames passes and plays nothing. [any-thread]
[[nodiscard]] std::expected<void, PlaybackError> check_playback_source(const pcm::AudioBuffer& buffer);

// The track for `buffer` at `output_rate`: a Buffer track holding the buffer
// itself when the rates match; else a mono buffer as a Buffer track of its
// one channel converted by prepare_playback_channel, another as a Planar
// track converted by prepare_playback_resampler. Errors: those of check_playback_source, then
// those of the conversion. [control-thread] allocates when converting.
[[nodiscard]] std::expected<PlayerTrack, PlaybackError> player_track_from_buffer(pcm::AudioBuffer buffer,
                                                                                 std::uint32_t output_rate);

// The same for a shared source; a Shared track holding `source` when no
// conversion is needed. A null source is InvalidInput.
[[nodiscard]] std::expected<PlayerTrack, PlaybackError> player_track_from_source(
    std::shared_ptr<const SharedPcmSource> source, std::uint32_t output_rate);

// The track of a preview: a Preview track over its pages when no conversion
// is needed; else a mono one as a Buffer track of its channel converted, a
// split one as a Planar track of each channel converted alone. Errors: those
// of check_preview_channels, UnsupportedSampleRate(0), then of the
// conversion. [control-thread] allocates.
[[nodiscard]] std::expected<PlayerTrack, PlaybackError> player_track_from_preview(const PreviewChannels& preview,
                                                                                  std::uint32_t output_rate);

}  // namespace playback
