/*
 * Decodes a complete in-memory audio file into one interleaved float buffer under the given
 * limits. decode_audio_bytes copies the input into a byte source, probes it, and passes the
 * decoded frames one by one to append_frame. That function checks a frame against the limits and
 * the running totals in Accumulator before it grows the sample vector. The totals become the
 * returned AudioBuffer once the stream ends; an error on the way discards what was gathered.
 */
#include "codec/decode_audio_bytes.hpp"

#include <algorithm>
#include <new>

#include "codec/probed_stream.hpp"
#include "media.hpp"

namespace codec {

namespace {

using U128 = unsigned __int128;

// The running state of one whole decode.
struct Accumulator {
    std::optional<std::uint64_t> channels;
    std::vector<float> samples;
    std::optional<std::uint32_t> rate;
    std::uint64_t frames = 0;
    DecodeLimits limits;
};

// Both ends of the rate range are accepted. It is used for the frames as they arrive and once more
// for the final values, which may not have come from a frame.
std::expected<void, AudioError> check_rate_and_channels(std::uint32_t rate, std::uint64_t channels,
                                                        const DecodeLimits& limits) {
    if (rate < limits.min_rate || rate > limits.max_rate) {
        return std::unexpected(AudioError::invalid_input(
            "decoded sample rate " + std::to_string(rate) + " Hz is outside " + std::to_string(limits.min_rate) +
            "..=" + std::to_string(limits.max_rate) + " Hz"));
    }
    if (channels == 0) return std::unexpected(AudioError::invalid_input("decoded audio contains no channels"));
    if (channels > limits.max_channels) {
        return std::unexpected(AudioError::limit("decoded channel count", channels, limits.max_channels));
    }
    return {};
}

// Validates one decoded frame in full, then converts and appends it. The totals and the sample
// vector's size change only after the checks have passed. A frame without samples is accepted and
// adds nothing.
std::expected<void, AudioError> append_frame(Accumulator& acc, const AVFrame& frame) {
    const DecodeLimits& limits = acc.limits;
    // The library uses signed ints here; a negative value becomes 0 instead of a huge unsigned
    // number.
    const auto rate = static_cast<std::uint32_t>(std::max(frame.sample_rate, 0));
    const auto channels = static_cast<std::uint64_t>(std::max(frame.ch_layout.nb_channels, 0));
    if (auto ok = check_rate_and_channels(rate, channels, limits); !ok) return ok;
    // The result has one rate and one layout, so a change in mid-stream cannot be represented and
    // is refused.
    if ((acc.rate && *acc.rate != rate) || (acc.channels && *acc.channels != channels)) {
        return std::unexpected(
            AudioError::decode("decoded stream changed sample rate or channel count between packets"));
    }
    acc.rate = rate;
    acc.channels = channels;

    // A decoded frame holds exactly its samples: its capacity is its length.
    const auto frames = static_cast<std::uint64_t>(std::max(frame.nb_samples, 0));
    std::uint64_t capacity_samples = 0;
    // Samples count over the channels: 1024 frames in stereo are 2048 samples.
    if (__builtin_mul_overflow(frames, channels, &capacity_samples)) {
        return std::unexpected(AudioError::invalid_input("decoded packet capacity multiplication overflowed"));
    }
    if (frames > limits.max_frames) {
        return std::unexpected(AudioError::limit("decoded packet frame capacity", frames, limits.max_frames));
    }
    if (capacity_samples > limits.max_samples) {
        return std::unexpected(AudioError::limit("decoded packet sample capacity", capacity_samples, limits.max_samples));
    }
    const std::uint64_t packet_samples = capacity_samples;
    std::uint64_t new_frames = 0;
    if (__builtin_add_overflow(acc.frames, frames, &new_frames)) {
        return std::unexpected(AudioError::invalid_input("decoded frame count overflowed"));
    }
    std::uint64_t new_samples = 0;
    if (__builtin_add_overflow(std::uint64_t{acc.samples.size()}, packet_samples, &new_samples)) {
        return std::unexpected(AudioError::invalid_input("decoded sample count overflowed"));
    }
    // The earlier tests look at this frame alone; from here on the limits apply to the total
    // including it.
    if (auto ok = check_frame_count(limits, new_frames, rate, channels); !ok) return ok;
    if (new_samples > limits.max_samples) {
        return std::unexpected(AudioError::limit("decoded sample count", new_samples, limits.max_samples));
    }

    // The largest sample count the limits allow at this rate and layout. At 48000 Hz, 10 seconds
    // and two channels it is 480000 * 2 = 960000, unless max_frames or max_samples is lower. The
    // 128-bit products cannot wrap, and the cap at UINT64_MAX keeps the later cast exact.
    const U128 frame_ceiling = std::min<U128>(limits.max_frames, U128{rate} * limits.max_duration_seconds);
    const U128 ceiling = std::min<U128>(limits.max_samples, std::min<U128>(frame_ceiling * channels, UINT64_MAX));
    if (auto room = check_decoded_capacity(acc.samples, new_samples, static_cast<std::uint64_t>(ceiling)); !room) {
        return room;
    }
    // Obtained before the resize, so a frame whose format has no view fails without leaving
    // unfilled samples behind.
    const auto view = detail::sample_view(frame);
    if (!view) return std::unexpected(view.error());
    const std::size_t start = acc.samples.size();
    acc.samples.resize(new_samples);
    // The destination pointer is taken after the resize, because growing the vector may move its
    // storage; `start` is an index and stays valid.
    detail::convert_to_float(*view, acc.samples.data() + start);
    acc.frames = new_frames;
    return {};
}

}  // namespace

std::expected<pcm::AudioBuffer, AudioError> decode_audio_bytes(std::span<const std::byte> bytes,
                                                               const DecodeLimits& limits) {
    if (auto ok = check_decode_limits(limits); !ok) return std::unexpected(std::move(ok.error()));
    // Tested before the copy, so an oversized input does not cost an allocation.
    if (bytes.size() > limits.max_encoded_bytes) {
        return std::unexpected(AudioError::limit("encoded byte count", bytes.size(), limits.max_encoded_bytes));
    }
    std::vector<std::byte> copy;
    // A failed allocation is turned into an AudioError with the requested size, so the caller gets
    // it through the same channel as other failures.
    try {
        copy.assign(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        return std::unexpected(AudioError::allocation("encoded audio snapshot", bytes.size()));
    }
    auto probed = probe_audio_stream(std::make_unique<MemoryByteSource>(std::move(copy)), std::nullopt, limits, false);
    if (!probed) return std::unexpected(std::move(probed.error()));

    Accumulator acc{probed->channel_count, {}, probed->sample_rate, 0, limits};
    for (;;) {
        const auto next = probed->media->next_frame(false);
        if (!next) return std::unexpected(next.error());
        // A null frame marks the end of the stream.
        if (!*next) break;
        if (auto ok = append_frame(acc, **next); !ok) return std::unexpected(std::move(ok.error()));
    }

    // The fallbacks apply when neither the probe nor a frame supplied a value. A stream without
    // frames then yields an empty buffer, unlike AssetDecoder::next_packet, which reports an error
    // for it.
    const std::uint32_t rate = acc.rate.value_or(44100);
    const std::uint64_t channels = acc.channels.value_or(2);
    // Needed when no frame arrived: append_frame has then checked nothing, and the probe's values
    // or the fallbacks may lie outside the limits.
    if (auto ok = check_rate_and_channels(rate, channels, limits); !ok) return std::unexpected(std::move(ok.error()));
    pcm::AudioBuffer buffer;
    buffer.layout = channels == 1   ? pcm::ChannelLayout::mono()
                    : channels == 2 ? pcm::ChannelLayout::stereo()
                                    : pcm::ChannelLayout::channels(channels);
    buffer.samples = std::move(acc.samples);
    buffer.sample_rate = rate;
    // The samples were appended frame after frame, with the channels interleaved.
    buffer.planar = false;
    return buffer;
}

}  // namespace codec
