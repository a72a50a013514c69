/*
 * Cuts and checks the borrowed channel views that carry audio, and validates sample spans. Slices
 * refer to the same samples as the view they came from, so the underlying buffers must outlive
 * them.
 */
#include "vst3host/channel_view.hpp"

#include <cassert>

namespace vst3host {

ChannelView slice_channel_view(const ChannelView& view, std::size_t start, std::size_t end) {
    // The range is half open: 64 to 128 gives 64 frames. The caller must keep it inside the view.
    assert(start <= end && end <= view.frames());
    const std::size_t frames = end - start;
    if (view.channel_count() == 1) return ChannelView::mono(view.channel(0).subspan(start, frames));
    return ChannelView::stereo(view.channel(0).subspan(start, frames), view.channel(1).subspan(start, frames));
}

std::expected<void, Vst3HostError> check_sidechain_view(const ChannelView& view, std::size_t channels,
                                                        std::size_t frames) {
    // Compared first, so the loop below asks only for channels the view has.
    if (view.channel_count() != channels) {
        return std::unexpected(Vst3HostError::sidechain_channel_mismatch(view.channel_count(), channels));
    }
    for (std::size_t index = 0; index < channels; ++index) {
        const std::size_t length = view.channel(index).size();
        // Reports the first channel whose length differs, with its index.
        if (length != frames) return std::unexpected(Vst3HostError::sidechain_frame_mismatch(index, length, frames));
    }
    return {};
}

std::string_view message(SampleSpanError error) {
    switch (error) {
    case SampleSpanError::Reversed: return "sample span is reversed";
    }
    return "sample span is reversed";
}

std::expected<SampleSpan, SampleSpanError> check_sample_span(std::uint64_t start, std::uint64_t end) {
    // Equal ends pass and give an empty span; only an end before the start is refused.
    if (end < start) return std::unexpected(SampleSpanError::Reversed);
    return SampleSpan{start, end};
}

}  // namespace vst3host
