#pragma once
// What the decoded-source passes need of an opened decoder: its description
// and its packets, one after another.

#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

namespace pcm {

// Interleaved samples of one decoded packet and the stream index of its first
// frame. `samples` stays valid until the next call to next_packet.
struct DecodedPacket {
    std::uint64_t first_frame = 0;
    std::span<const float> samples;
};

// A decoder as the passes read it. `Description` carries at least `channels`
// and `sample_rate`; the passes copy it into their results unchanged.
// next_packet returns a packet, std::nullopt at the end of the stream, or the
// source's own error, which the passes return unchanged.
template <class S>
concept SourceStream = requires(S& source) {
    typename S::Description;
    typename S::Error;
    { source.description() } -> std::convertible_to<typename S::Description>;
    { source.description().channels } -> std::convertible_to<std::uint64_t>;
    { source.description().sample_rate } -> std::convertible_to<std::uint32_t>;
    { source.next_packet() } -> std::same_as<std::expected<std::optional<DecodedPacket>, typename S::Error>>;
};

}  // namespace pcm
