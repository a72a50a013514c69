/*
 * Builds playable tracks from buffers, shared sources and previews, and reads a track at a
 * fractional frame position as a left and right pair. A source already at the output rate keeps
 * its own layout; one at another rate is converted once when the track is built, so reading only
 * has to interpolate. Reading dispatches on the track variant to a reader for its storage form,
 * blends linearly between neighbouring frames and gives silence outside the track.
 */
#include "playback/tracks/player_track.hpp"

#include "frame_position.hpp"
#include "playback/tracks/playback_resampler.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

namespace playback {

namespace {

// Joins one lambda per track kind into a single visitor, so a new kind doesn't compile until both
// visits below handle it.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// The negated comparisons also turn NaN into silence. Past the last sample the value holds rather
// than falling to zero: with 4 samples, x = 3.5 gives i0 = i1 = 3 and returns samples[3].
float read_planar_channel(const std::vector<float>& samples, double x) noexcept {
    const auto length = static_cast<std::uint64_t>(samples.size());
    if (!(x >= 0.0) || !(x < static_cast<double>(length))) return 0.0f;
    // A length above 2^53 can round up as a double, so a position that passed the check may still
    // floor to the length; the clamp keeps the index inside.
    const std::uint64_t i0 = std::min(detail::floor_frame(x), length - 1);
    const std::uint64_t i1 = std::min(i0 + 1, length - 1);
    const auto f = static_cast<float>(x - static_cast<double>(i0));
    return (1.0f - f) * samples[i0] + f * samples[i1];
}

std::pair<float, float> read_layout(const SourceLayout& layout, std::span<const float> samples, std::uint64_t frames,
                                    double x) noexcept {
    if (frames == 0 || !(x >= 0.0) || !(x < static_cast<double>(frames))) return {0.0f, 0.0f};
    const std::uint64_t k = detail::floor_frame(x);
    const std::uint64_t i0 = std::min(k, frames - 1);
    const auto a = read_source_frame(layout, samples, i0);
    // The last frame has no successor, so it is returned unblended and no index past the end is
    // read.
    if (k >= frames - 1) return a;
    const auto b = read_source_frame(layout, samples, i0 + 1);
    const auto f = static_cast<float>(x - static_cast<double>(i0));
    return {a.first + f * (b.first - a.first), a.second + f * (b.second - a.second)};
}

// Negative and NaN positions are silent as for the other kinds: read as frame
// 0, their fraction would extrapolate or turn the frame into NaN.
std::pair<float, float> read_paged(const PagedSource& source, double x) noexcept {
    if (!(x >= 0.0)) return {0.0f, 0.0f};
    const std::uint64_t k = detail::floor_frame(x);
    if (k >= source.frame_count) return {0.0f, 0.0f};
    const auto a = read_page_frame(source, k);
    if (!a) return {0.0f, 0.0f};
    const auto f = static_cast<float>(x - std::trunc(x));
    // A whole position needs no second frame, so the last frame of a page doesn't depend on the
    // next page.
    if (f == 0.0f) return *a;
    const auto b = read_page_frame(source, std::min(k + 1, source.frame_count - 1));
    // Holds the current frame when only the next one's page is missing. With pages of 64 frames, x
    // = 63.5 needs pages 0 and 1; without page 1 it gives frame 63.
    if (!b) return *a;
    return {a->first + f * (b->first - a->first), a->second + f * (b->second - a->second)};
}

// The caller passes next as false at the last frame, so at() is not asked for a frame past the
// end.
float read_paged_channel(const pcm::PagedChannel& channel, std::uint64_t i0, bool next, float f) noexcept {
    const float a = channel.at(i0);
    return next ? a + f * (channel.at(i0 + 1) - a) : a;
}

// As read_layout, frame by frame through the pages.
std::pair<float, float> read_preview(const PreviewChannels& preview, double x) noexcept {
    const std::uint64_t frames = preview.frame_count();
    if (frames == 0 || !(x >= 0.0) || !(x < static_cast<double>(frames))) return {0.0f, 0.0f};
    const std::uint64_t k = detail::floor_frame(x);
    const std::uint64_t i0 = std::min(k, frames - 1);
    const bool next = k < frames - 1;
    const auto f = static_cast<float>(x - static_cast<double>(i0));
    const float left = read_paged_channel(*preview.left, i0, next, f);
    // With no right channel the preview is mono, and the left sample feeds both sides.
    if (!preview.right) return {left, left};
    return {left, read_paged_channel(*preview.right, i0, next, f)};
}

// Checks the buffer; then `make_track` at the buffer's own rate, else a mono
// buffer converted to the output rate as one channel (read on both sides),
// another as a Planar track.
template <class MakeTrack>
std::expected<PlayerTrack, PlaybackError> build(const pcm::AudioBuffer& buffer, std::uint32_t output_rate,
                                               MakeTrack make_track) {
    if (auto checked = check_playback_source(buffer); !checked) return std::unexpected(checked.error());
    // make_track may move the very object that buffer refers to, so nothing reads buffer after
    // this call.
    if (buffer.sample_rate == output_rate) return make_track();
    if (buffer.layout.channel_count() == 1) {
        auto channel = prepare_playback_channel(buffer, output_rate);
        if (!channel) return std::unexpected(std::move(channel.error()));
        pcm::AudioBuffer converted{pcm::ChannelLayout::mono(), *std::move(channel), output_rate, false};
        // The layout counts the samples, so it is taken before the buffer moves into the track.
        const SourceLayout layout = source_layout(converted);
        return PlayerTrack{BufferTrack{std::move(converted), layout}};
    }
    auto converted = prepare_playback_resampler(buffer, output_rate, std::monostate{});
    if (!converted) return std::unexpected(converted.error());
    return PlayerTrack{PlanarTrack{std::move(converted->left), std::move(converted->right)}};
}

}  // namespace

// Lengths are in frames of what the track holds, so a converted track counts output-rate frames. A
// paged track reports its full length, whether or not its pages have arrived, and a planar one the
// length of its left plane.
std::uint64_t player_track_frames(const PlayerTrack& track) noexcept {
    return std::visit(Overloaded{
                          [](const NoTrack&) -> std::uint64_t { return 0; },
                          [](const PlanarTrack& t) -> std::uint64_t { return t.left.size(); },
                          [](const PagedSource& t) { return t.frame_count; },
                          [](const BufferTrack& t) { return t.layout.frames; },
                          [](const SharedTrack& t) { return t.frame_count; },
                          [](const PreviewTrack& t) { return t.preview.frame_count(); },
                      },
                      track);
}

// Positions outside the track give silence for every kind, so a caller needs no bounds check of
// its own. For a paged track, silence can also mean that the page is not there yet.
std::pair<float, float> sample_player_track(const PlayerTrack& track, double position) noexcept {
    return std::visit(
        Overloaded{
            [](const NoTrack&) { return std::pair{0.0f, 0.0f}; },
            [&](const PlanarTrack& t) {
                return std::pair{read_planar_channel(t.left, position), read_planar_channel(t.right, position)};
            },
            [&](const PagedSource& t) { return read_paged(t, position); },
            [&](const BufferTrack& t) { return read_layout(t.layout, t.buffer.samples, t.layout.frames, position); },
            [&](const SharedTrack& t) {
                return read_layout(t.layout, t.source->buffer().samples, t.frame_count, position);
            },
            [&](const PreviewTrack& t) { return read_preview(t.preview, position); },
        },
        track);
}

// Runs before a layout is taken, so the buffer behind a track has a rate and at least one channel.
// An empty buffer passes, and read_layout gives silence for it.
std::expected<void, PlaybackError> check_playback_source(const pcm::AudioBuffer& buffer) {
    if (buffer.sample_rate == 0) return std::unexpected(PlaybackError{PlaybackError::UnsupportedSampleRate{0}});
    if (buffer.layout.channel_count() == 0) {
        return std::unexpected(
            PlaybackError{PlaybackError::UnsupportedChannelLayout{"playback needs at least one source channel"}});
    }
    return {};
}

std::expected<PlayerTrack, PlaybackError> player_track_from_buffer(pcm::AudioBuffer buffer,
                                                                   std::uint32_t output_rate) {
    // The lambda takes the layout before the move empties the buffer, and build calls it only when
    // no conversion is needed.
    return build(buffer, output_rate, [&] {
        const SourceLayout layout = source_layout(buffer);
        return PlayerTrack{BufferTrack{std::move(buffer), layout}};
    });
}

std::expected<PlayerTrack, PlaybackError> player_track_from_source(std::shared_ptr<const SharedPcmSource> source,
                                                                   std::uint32_t output_rate) {
    if (!source) {
        return std::unexpected(PlaybackError{PlaybackError::InvalidInput{"shared playback source is missing"}});
    }
    const pcm::AudioBuffer& buffer = source->buffer();
    return build(buffer, output_rate, [&] {
        const SourceLayout layout = source_layout(buffer);
        // Moving the pointer leaves the source object in place, so buffer stays valid, and the
        // track shares the samples instead of copying them.
        return PlayerTrack{SharedTrack{std::move(source), layout.frames, layout}};
    });
}

std::expected<PlayerTrack, PlaybackError> player_track_from_preview(const PreviewChannels& preview,
                                                                    std::uint32_t output_rate) {
    if (auto checked = check_preview_channels(preview); !checked) return std::unexpected(checked.error());
    // check_preview_channels compares the two rates but accepts 0, so zero is caught here, before
    // it could equal an output rate of 0.
    if (preview.sample_rate() == 0) return std::unexpected(PlaybackError{PlaybackError::UnsupportedSampleRate{0}});
    if (preview.sample_rate() == output_rate) return PlayerTrack{PreviewTrack{preview}};
    auto left = prepare_playback_channel(preview.left->to_buffer(), output_rate);
    if (!left) return std::unexpected(std::move(left.error()));
    // One channel needs one conversion: it becomes a mono buffer that is read on both sides.
    if (!preview.split()) {
        pcm::AudioBuffer converted{pcm::ChannelLayout::mono(), *std::move(left), output_rate, false};
        const SourceLayout layout = source_layout(converted);
        return PlayerTrack{BufferTrack{std::move(converted), layout}};
    }
    auto right = prepare_playback_channel(preview.right->to_buffer(), output_rate);
    if (!right) return std::unexpected(std::move(right.error()));
    return PlayerTrack{PlanarTrack{*std::move(left), *std::move(right)}};
}

}  // namespace playback
