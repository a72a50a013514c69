#pragma once
// The three passes over a decoded source: count its frames, feed its overview
// bins, or read it whole under a byte budget. They share one loop: the format
// check, then per packet a cancellation test, the packet checks and the
// pass's own step. Every pass runs [job-thread]; only the token is shared.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "pcm/audio_buffer.hpp"
#include "pcm/source_pass_error.hpp"
#include "pcm/source_stream.hpp"
#include "pcm/waveform_bins.hpp"
#include "sync/cancel_token.hpp"

namespace pcm {

// A finished pass: the description as read before the first packet, and the
// frames accepted (at least 1).
template <class Description>
struct SourcePassSummary {
    Description description;
    std::uint64_t frames = 0;
};

template <class Description>
struct SourceBuffer {
    Description description;
    AudioBuffer buffer;
};

template <SourceStream S>
using SourcePassResult = std::expected<SourcePassSummary<typename S::Description>, SourcePassError<typename S::Error>>;

namespace detail {

// Channels 1 or 2 and rate within 8000..=192000 Hz.
bool source_format_supported(std::uint64_t channels, std::uint32_t sample_rate);

// Frames of `packet` when it starts at `frames_so_far`, holds whole frames of
// finite samples and does not push the count past 64 bits.
[[nodiscard]] std::expected<std::uint64_t, SourceInputError> check_source_packet(const DecodedPacket& packet,
                                                                                 std::uint64_t channels,
                                                                                 std::uint64_t frames_so_far);

template <class SourceError>
std::unexpected<SourcePassError<SourceError>> pass_failure(SourcePassFault fault) {
    return std::unexpected(SourcePassError<SourceError>(std::in_place_index<0>, std::move(fault)));
}

// `on_packet(description, packet, frames including it)` returns
// std::expected<void, SourcePassFault>. The description is read once.
template <SourceStream S, class OnPacket>
SourcePassResult<S> run_source_pass(S& source, const concurrency::CancelToken& token, OnPacket&& on_packet) {
    using Error = typename S::Error;
    using Fault = SourcePassFault;
    typename S::Description description = source.description();
    const std::uint64_t channels = description.channels;
    if (!source_format_supported(channels, description.sample_rate)) {
        return pass_failure<Error>({Fault::InvalidInput{SourceInputError::Format}});
    }
    std::uint64_t frames = 0;
    for (;;) {
        if (token.is_cancelled()) return pass_failure<Error>({Fault::Cancelled{}});
        auto next = source.next_packet();
        if (!next) return std::unexpected(SourcePassError<Error>(std::in_place_index<1>, std::move(next.error())));
        if (!next->has_value()) {
            if (frames == 0) return pass_failure<Error>({Fault::InvalidInput{SourceInputError::NoFrames}});
            return SourcePassSummary<typename S::Description>{std::move(description), frames};
        }
        const DecodedPacket& packet = **next;
        const auto packet_frames = check_source_packet(packet, channels, frames);
        if (!packet_frames) return pass_failure<Error>({Fault::InvalidInput{packet_frames.error()}});
        if (auto accepted = on_packet(std::as_const(description), packet, frames + *packet_frames); !accepted) {
            return pass_failure<Error>(std::move(accepted.error()));
        }
        frames += *packet_frames;
    }
}

// Appends the packet to `samples` under `sample_cap`, growing the capacity
// geometrically up to the cap with a reservation that may fail.
template <class Alloc>
std::expected<void, SourcePassFault> append_capped(std::vector<float, Alloc>& samples, const DecodedPacket& packet,
                                                   std::uint64_t sample_cap, std::uint64_t budget_bytes) {
    using Fault = SourcePassFault;
    const unsigned __int128 needed = static_cast<unsigned __int128>(samples.size()) + packet.samples.size();
    if (needed > sample_cap) return std::unexpected(Fault{Fault::ImportLimit{needed * 4, budget_bytes}});
    if (samples.capacity() < needed) {
        const unsigned __int128 doubled = static_cast<unsigned __int128>(samples.capacity()) * 2;
        const auto capacity =
            static_cast<std::uint64_t>(std::min<unsigned __int128>(std::max(doubled, needed), sample_cap));
        try {
            samples.reserve(capacity);
        } catch (const std::bad_alloc&) {
            return std::unexpected(Fault{Fault::ImportAllocation{capacity}});
        } catch (const std::length_error&) {
            return std::unexpected(Fault{Fault::ImportAllocation{capacity}});
        }
    }
    samples.insert(samples.end(), packet.samples.begin(), packet.samples.end());
    return {};
}

}  // namespace detail

// Counts the frames of the whole stream; keeps no samples.
// Errors: InvalidInput (format, packet, overflow, no frames), Cancelled (tested
// before every packet), or the source's error.
template <SourceStream S>
[[nodiscard]] SourcePassResult<S> count_source_frames(S& source, const concurrency::CancelToken& token) {
    return detail::run_source_pass(source, token, [](const auto&, const DecodedPacket&, std::uint64_t) {
        return std::expected<void, SourcePassFault>{};
    });
}

// Feeds every accepted packet to `bins`, which must be laid out for the
// source's channel count. Errors as count_source_frames.
template <SourceStream S>
[[nodiscard]] SourcePassResult<S> source_waveform_levels(S& source, const concurrency::CancelToken& token,
                                                         WaveformBins& bins) {
    return detail::run_source_pass(source, token, [&](const auto&, const DecodedPacket& packet, std::uint64_t) {
        accumulate_waveform_levels(bins, packet.samples);
        return std::expected<void, SourcePassFault>{};
    });
}

// Appends every sample to `samples`, which then holds at most budget_bytes / 4
// samples in all; `progress(description, frames read so far)` runs after each
// appended packet on the calling thread. Errors as count_source_frames, plus
// ImportLimit (bytes the samples would need, and the budget) and
// ImportAllocation (the capacity that could not be reserved). After a failure
// `samples` keeps the packets accepted before it.
template <SourceStream S, class Alloc, class Progress>
[[nodiscard]] SourcePassResult<S> read_source_pcm_with_progress(S& source, const concurrency::CancelToken& token,
                                                                std::vector<float, Alloc>& samples,
                                                                std::uint64_t budget_bytes, Progress&& progress) {
    const std::uint64_t sample_cap = budget_bytes / 4;
    return detail::run_source_pass(
        source, token,
        [&](const typename S::Description& description, const DecodedPacket& packet,
            std::uint64_t frames) -> std::expected<void, SourcePassFault> {
            if (auto appended = detail::append_capped(samples, packet, sample_cap, budget_bytes); !appended) {
                return appended;
            }
            progress(description, frames);
            return {};
        });
}

template <SourceStream S, class Alloc>
[[nodiscard]] SourcePassResult<S> read_source_pcm(S& source, const concurrency::CancelToken& token,
                                                  std::vector<float, Alloc>& samples, std::uint64_t budget_bytes) {
    return read_source_pcm_with_progress(source, token, samples, budget_bytes,
                                         [](const typename S::Description&, std::uint64_t) {});
}

// The whole stream as an interleaved buffer: Mono for one channel, else
// Stereo, at the source's rate. Errors as read_source_pcm.
template <SourceStream S>
[[nodiscard]] std::expected<SourceBuffer<typename S::Description>, SourcePassError<typename S::Error>>
read_source_buffer(S& source, const concurrency::CancelToken& token, std::uint64_t budget_bytes) {
    std::vector<float> samples;
    auto read = read_source_pcm(source, token, samples, budget_bytes);
    if (!read) return std::unexpected(std::move(read.error()));
    const ChannelLayout layout = read->description.channels == 1 ? ChannelLayout::mono() : ChannelLayout::stereo();
    const std::uint32_t rate = read->description.sample_rate;
    return SourceBuffer<typename S::Description>{std::move(read->description),
                                                 AudioBuffer{layout, std::move(samples), rate, false}};
}

}  // namespace pcm
