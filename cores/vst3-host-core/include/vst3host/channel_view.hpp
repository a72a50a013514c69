#pragma once
// How audio reaches the hosting runtime: mono or stereo sets of sample
// slices, and the check of a stored sample span.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "vst3host/host_error.hpp"

namespace vst3host {

// One slice (mono) or two (stereo) of 32-bit samples; the view does not own
// them.
class ChannelView {
public:
    static ChannelView mono(std::span<float> samples) { return ChannelView(samples, {}, 1); }
    static ChannelView stereo(std::span<float> left, std::span<float> right) { return ChannelView(left, right, 2); }

    // 1 or 2.
    std::size_t channel_count() const { return channels_; }
    // Frames every channel holds: the shorter slice of a stereo view.
    std::size_t frames() const { return channels_ == 1 ? left_.size() : std::min(left_.size(), right_.size()); }
    // Channel `index` < channel_count().
    std::span<float> channel(std::size_t index) const { return index == 0 ? left_ : right_; }

private:
    ChannelView(std::span<float> left, std::span<float> right, std::size_t channels)
        : left_(left), right_(right), channels_(channels) {}

    std::span<float> left_;
    std::span<float> right_;
    std::size_t channels_;
};

// Frames [start, end) of `view`, mono or stereo as it is. start <= end <=
// view.frames() is the caller's duty (checked by assertion).
ChannelView slice_channel_view(const ChannelView& view, std::size_t start, std::size_t end);

// [audio-thread] `view` against a sidechain bus of `channels` channels and
// `frames` frames. Errors (never allocating): kind 42 for another channel
// count, kind 43 for the first channel of another length.
[[nodiscard]] std::expected<void, Vst3HostError> check_sidechain_view(const ChannelView& view, std::size_t channels,
                                                                      std::size_t frames);

// Start and end sample positions of a stored audio range.
struct SampleSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    friend bool operator==(const SampleSpan&, const SampleSpan&) = default;
};

enum class SampleSpanError : std::uint8_t { Reversed };

// "sample span is reversed".
std::string_view message(SampleSpanError error);

// The span, or Reversed when end < start.
[[nodiscard]] std::expected<SampleSpan, SampleSpanError> check_sample_span(std::uint64_t start, std::uint64_t end);

}  // namespace vst3host
