#pragma once
// The one PCM container of the system and its elementary, stateless operations.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace pcm {

// How many channels a buffer holds. `Channels` is accepted only by
// downmix_to_mono and silent_buffer_like.
struct ChannelLayout {
    enum class Kind : std::uint8_t { Mono, Stereo, Channels };

    Kind kind = Kind::Mono;
    std::uint64_t count = 0;  // channel count of a `Channels` layout, unused otherwise

    static constexpr ChannelLayout mono() { return {Kind::Mono, 0}; }
    static constexpr ChannelLayout stereo() { return {Kind::Stereo, 0}; }
    static constexpr ChannelLayout channels(std::uint64_t n) { return {Kind::Channels, n}; }

    // 1, 2 or the count.
    constexpr std::uint64_t channel_count() const {
        switch (kind) {
        case Kind::Mono: return 1;
        case Kind::Stereo: return 2;
        case Kind::Channels: return count;
        }
        return count;
    }

    friend constexpr bool operator==(const ChannelLayout&, const ChannelLayout&) = default;
};

// 32-bit float samples. Interleaved: frame after frame, channel after channel
// inside a frame. Planar: all frames of channel 0, then of channel 1, ...
struct AudioBuffer {
    ChannelLayout layout;
    std::vector<float> samples;
    std::uint32_t sample_rate = 0;  // Hz; 0 is invalid for every operation
    bool planar = false;

    // Sample count divided by the channel count, rounded down (0 for 0 channels).
    std::uint64_t frame_count() const;

    friend bool operator==(const AudioBuffer&, const AudioBuffer&) = default;
};

enum class PcmError : std::uint8_t {
    InvalidFormat = 0,    // no rate, or not complete mono or stereo frames
    NonfiniteSample = 1,
    OutOfRange = 2,
    FormatMismatch = 3,
    GainOverflow = 4,
    Capacity = 5,
};

std::string_view message(PcmError error);

// The failure of silent_buffer_like: the result would not fit in memory or in
// 64-bit positions. Its text is the formant stage's capacity text, which
// reports it unchanged.
enum class SilentBufferError : std::uint8_t { Capacity };

std::string_view message(SilentBufferError error);

// One input of a join: handed over (its storage may be reused) or borrowed.
using BufferPiece = std::variant<AudioBuffer, std::reference_wrapper<const AudioBuffer>>;

// Entry check of every stage: nonzero rate, mono or stereo with complete
// frames, every sample finite. An empty mono or stereo buffer passes.
[[nodiscard]] std::expected<void, PcmError> validate_pcm(const AudioBuffer& buffer);

// Mean of the channels per frame, accumulated in 32-bit float in channel order.
// Accepts any layout; a trailing partial frame is dropped. Mono keeps `planar`.
AudioBuffer downmix_to_mono(const AudioBuffer& buffer);

// Copy of frames [start_frame, end_frame); keeps layout, rate and `planar`.
// Errors: InvalidFormat; OutOfRange when end is past the frame count or
// start > end.
[[nodiscard]] std::expected<AudioBuffer, PcmError> slice_buffer_frames(const AudioBuffer& buffer,
                                                                       std::uint64_t start_frame,
                                                                       std::uint64_t end_frame);

// Zero-filled buffer of `frames` frames with the template's layout, rate and
// `planar` flag; the template's samples are not read.
[[nodiscard]] std::expected<AudioBuffer, SilentBufferError> silent_buffer_like(const AudioBuffer& shape,
                                                                              std::uint64_t frames);

// Joins pieces end to end. Errors: InvalidFormat (no pieces, or a piece that is
// not complete mono or stereo with a rate), FormatMismatch (layout, rate or
// `planar` differs from the first piece), Capacity (total does not fit).
[[nodiscard]] std::expected<AudioBuffer, PcmError> concat_buffers(std::vector<BufferPiece> pieces);
[[nodiscard]] std::expected<AudioBuffer, PcmError> concat_buffer_slices(std::span<const BufferPiece> pieces);

// Writes `piece` over frames [at, at + its frames) of `target`, in place.
// Errors: InvalidFormat (either is not complete frames with a rate),
// FormatMismatch (layout, rate or `planar` differs), OutOfRange (past the
// target's end).
[[nodiscard]] std::expected<void, PcmError> overwrite_buffer_frames(AudioBuffer& target, std::uint64_t at,
                                                                    const AudioBuffer& piece);

// Copy with every sample multiplied by `gain` in 32-bit float. Errors:
// InvalidFormat, NonfiniteSample in the input, GainOverflow for a nonfinite
// gain or a nonfinite product.
[[nodiscard]] std::expected<AudioBuffer, PcmError> apply_buffer_gain(const AudioBuffer& buffer, float gain);

}  // namespace pcm
