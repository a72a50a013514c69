/*
 * Turns a PCM buffer into one or two float planes at a requested output rate. Both entry points go
 * through prepare_planes, which rejects unusable formats, works out the output length, reserves
 * it, and then either copies frames across when the rates match or hands over to
 * run_prepared_resampler. That function feeds fixed-size chunks to a ChunkConverter in strict
 * alternation: next_chunk makes room, the caller fills it, process writes the frames that have
 * become computable. Planes and workspaces that cannot be allocated are reported as
 * ConversionError values instead of exceptions.
 */
#include "resample/playback_preparation.hpp"

#include "resample/sinc_table.hpp"
#include "sinc_kernel.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace resample {

namespace {

constexpr std::uint64_t kChunkFrames = 4096;
// Frames kept between chunks: at most one kernel support minus the frame already consumed.
constexpr std::uint64_t kHistoryFrames = 256;
// Room for one full chunk behind the longest history carried over, so next_chunk can hand out
// kChunkFrames as long as no more than kHistoryFrames remain.
constexpr std::uint64_t kWorkspaceFrames = kHistoryFrames + kChunkFrames;
// A flush chunk whose output exceeds this is not attempted.
constexpr unsigned __int128 kFlushOutputLimit = 196619;

// The size is 128-bit because a request can be refused precisely for not fitting in 64 bits.
std::unexpected<ConversionError> allocation_failed(const char* label, unsigned __int128 bytes) {
    return std::unexpected(ConversionError{ConversionError::AllocationFailed{label, bytes}});
}

// Sized (or reserved) vector, or false when memory is not available.
bool try_size(std::vector<float>& v, std::uint64_t n, bool reserve_only) {
    try {
        // Reserving leaves the vector empty for later appends; assigning gives it n zeros, which
        // also supplies the silent history the input planes begin with.
        if (reserve_only) {
            v.reserve(n);
        } else {
            v.assign(n, 0.0f);
        }
        return true;
    } catch (const std::bad_alloc&) {
        // A length beyond the vector's max_size throws length_error rather than bad_alloc, so both
        // count as a lack of memory.
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// Streams input chunks of one or two planes through the offline kernel,
// carrying the position and the last kernel support from chunk to chunk.
class ChunkConverter {
public:
    // Only pointers to the workspaces are kept, so the vectors must outlive the converter and
    // already have their final size: process takes its output capacity from out_[0]. With one
    // channel, the second pointers are never followed.
    ChunkConverter(double ratio, double step, int channels, std::array<std::vector<float>*, 2> in,
                   std::array<std::vector<float>*, 2> out)
        : table_(detail::shared_kernel_table(ratio)), step_(step), channels_(channels), in_(in), out_(out) {}

    // Space for the next chunk in each input plane; the caller fills kChunkFrames frames.
    std::array<float*, 2> next_chunk() {
        // Input before the first frame the next output reads is no longer needed. At the start
        // with a step of 0.9, floor(-128 + 0.9) is -128, so needed is -128 + 256 = 128: half of
        // the initial zeros go and 128 stay.
        const __int128 needed = detail::floor_to_i128(position_ + step_) - base_;
        // With a very long step the next output can lie beyond everything held. Dropping is then
        // capped at length_, and later chunks catch up while process returns 0.
        const auto drop = static_cast<std::uint64_t>(needed < 0 ? 0 : std::min<__int128>(needed, length_));
        std::array<float*, 2> chunk{};
        for (int c = 0; c < channels_; ++c) {
            std::vector<float>& plane = *in_[c];
            // The kept frames move to the front of the same buffer; source and destination may
            // overlap, hence memmove.
            std::memmove(plane.data(), plane.data() + drop, (length_ - drop) * sizeof(float));
            chunk[c] = plane.data() + (length_ - drop);
        }
        base_ += drop;
        // The new chunk is counted before the caller has filled it, so process must not run until
        // all kChunkFrames are written.
        length_ = length_ - drop + kChunkFrames;
        return chunk;
    }

    // Converts every output frame whose support is now complete, up to the
    // output workspaces' size; returns how many were written to them.
    std::uint64_t process() {
        // A frame at p reads 256 taps from floor(p), and one input frame more when its second
        // phase wraps to the next index. Stopping below the end of the held input minus 256 covers
        // both. After the first chunk in the example above, that is -128 + 4224 - 256 = 3840.
        const auto limit = static_cast<double>(base_ + static_cast<__int128>(length_) - (kHistoryFrames));
        const std::uint64_t capacity = out_[0]->size();
        std::uint64_t count = 0;
        // Counts by the same repeated addition the kernel uses, so both see identically rounded
        // positions; a closed formula could disagree by a frame at the limit.
        for (double p = position_ + step_; count < capacity && p < limit; p += step_) ++count;
        detail::KernelRun run;
        run.table = table_.get();
        run.channels = channels_;
        for (int c = 0; c < channels_; ++c) {
            run.input[c] = in_[c]->data();
            run.output[c] = out_[c]->data();
        }
        // The kernel subtracts this origin from a source position to get an index into the plane.
        run.origin = static_cast<double>(base_);
        run.step = step_;
        run.output_stride = 1;
        position_ = detail::run_kernel_frames(run, position_, count);
        return count;
    }

private:
    // Shared ownership keeps the table alive even if the cache of recent tables drops it during
    // the conversion.
    std::shared_ptr<const detail::KernelTable> table_;
    double step_;
    int channels_;
    std::array<std::vector<float>*, 2> in_;
    std::array<std::vector<float>*, 2> out_;
    // Position of the last frame written, not of the next one; the first output therefore lies one
    // step after kFirstPosition.
    double position_ = detail::kFirstPosition;
    // Input plane index 0 is source frame base_; the planes start with
    // kHistoryFrames zeros before frame 0.
    __int128 base_ = -static_cast<__int128>(kHistoryFrames);
    std::uint64_t length_ = kHistoryFrames;
};

// The planes of `planes` that `channels` asks for (the left alone, or both)
// at `output_rate`, `required` frames each, from the stereo pairs of `pcm`.
std::expected<void, ConversionError> run_prepared_resampler(const pcm::AudioBuffer& pcm, std::uint32_t output_rate,
                                                            std::uint64_t required, int channels,
                                                            StereoPlanes& planes) {
    const std::uint32_t source_rate = pcm.sample_rate;
    const std::uint64_t frames = pcm.samples.size() / pcm.layout.channel_count();
    const double ratio = static_cast<double>(output_rate) / static_cast<double>(source_rate);

    std::vector<float> in_left;
    std::vector<float> in_right;
    std::vector<float> out_left;
    std::vector<float> out_right;
    const bool both = channels == 2;
    constexpr unsigned __int128 in_bytes = kWorkspaceFrames * sizeof(float);
    if (!try_size(in_left, kWorkspaceFrames, false)) {
        return allocation_failed("resampler left input workspace", in_bytes);
    }
    if (both && !try_size(in_right, kWorkspaceFrames, false)) {
        return allocation_failed("resampler right input workspace", in_bytes);
    }
    // Largest output of one chunk: its input frames at the output rate, plus rounding.
    const unsigned __int128 largest =
        (static_cast<unsigned __int128>(kChunkFrames) * output_rate + source_rate - 1) / source_rate + 2;
    // The bound is tested first, so the narrowing cast to 64 bits runs only on a value that fits.
    if (largest > std::numeric_limits<std::uint64_t>::max() / sizeof(float) ||
        !try_size(out_left, static_cast<std::uint64_t>(largest), false)) {
        return allocation_failed("resampler left output workspace", largest * sizeof(float));
    }
    if (both && !try_size(out_right, static_cast<std::uint64_t>(largest), false)) {
        return allocation_failed("resampler right output workspace", largest * sizeof(float));
    }

    ChunkConverter converter(ratio, 1.0 / ratio, channels, {&in_left, &in_right}, {&out_left, &out_right});
    std::uint64_t produced = 0;
    const auto append = [&](std::uint64_t count) {
        // A chunk can yield more than is still wanted, and the surplus is cut here. Since produced
        // never passes required, the inserts stay within the capacity prepare_planes reserved.
        const std::uint64_t take = std::min(required - produced, count);
        planes.left.insert(planes.left.end(), out_left.begin(), out_left.begin() + take);
        if (both) planes.right.insert(planes.right.end(), out_right.begin(), out_right.begin() + take);
        produced += take;
    };
    // The last chunk is padded with zeros past the end of the source, so every chunk has full
    // length.
    for (std::uint64_t input = 0; input < frames && produced < required; input += kChunkFrames) {
        const auto chunk = converter.next_chunk();
        for (std::uint64_t k = 0; k < kChunkFrames; ++k) {
            const auto [l, r] = input + k < frames ? stereo_frame_pair(pcm, input + k) : std::pair{0.0f, 0.0f};
            chunk[0][k] = l;
            if (both) chunk[1][k] = r;
        }
        append(converter.process());
    }
    // The final outputs read past the source's end. With 4096 source frames, one chunk allows
    // positions below 3840 while the last output lies near 4096 - 128 = 3968, so a chunk of
    // silence is needed to finish.
    const std::uint64_t flush_input = (source_rate + output_rate - 1) / output_rate + detail::kKernelSupport + 1;
    const bool flush_fits_one_chunk = flush_input <= kChunkFrames && largest < kFlushOutputLimit;
    if (produced < required && flush_fits_one_chunk) {
        const auto chunk = converter.next_chunk();
        for (int c = 0; c < channels; ++c) std::fill(chunk[c], chunk[c] + kChunkFrames, 0.0f);
        append(converter.process());
    }
    // Reached when the flush was skipped or was not enough; a short result is an error, never a
    // truncated plane.
    if (produced < required) {
        return std::unexpected(ConversionError{ConversionError::ResampleFailed{
            fmt::format("resampler produced {} of {} required frames", produced, required)}});
    }
    return {};
}

// prepare_stream_playback of the planes `channels` asks for: the left alone
// (1) or both (2).
std::expected<StereoPlanes, ConversionError> prepare_planes(const pcm::AudioBuffer& pcm, std::uint32_t output_rate,
                                                            int channels) {
    const std::uint32_t source_rate = pcm.sample_rate;
    // Must precede the divisions by either rate below. The error carries 0, the offending value,
    // whichever rate it was.
    if (source_rate == 0 || output_rate == 0) {
        return std::unexpected(ConversionError{ConversionError::UnsupportedSampleRate{0}});
    }
    const std::uint64_t source_channels = pcm.layout.channel_count();
    if (source_channels == 0) {
        return std::unexpected(ConversionError{
            ConversionError::UnsupportedChannelLayout{"playback needs at least one source channel"}});
    }
    const std::uint64_t frames = pcm.samples.size() / source_channels;
    // Rounds up, so a partial last frame still gets an output: 1000 frames from 44100 to 48000
    // give 1088.4, hence 1089. The product is formed in 128 bits because it can exceed 64.
    const unsigned __int128 required =
        (static_cast<unsigned __int128>(frames) * output_rate + source_rate - 1) / source_rate;
    if (required > std::numeric_limits<std::uint64_t>::max()) {
        return allocation_failed("prepared playback frames", required * 4 * static_cast<unsigned>(channels));
    }
    const auto n = static_cast<std::uint64_t>(required);
    const bool both = channels == 2;
    StereoPlanes planes;
    if (!try_size(planes.left, n, true)) return allocation_failed("left playback channel", required * 4);
    if (both && !try_size(planes.right, n, true)) return allocation_failed("right playback channel", required * 4);

    // Equal rates bypass the kernel, so samples are not filtered; required equals frames here and
    // the reservation fits exactly.
    if (source_rate == output_rate) {
        for (std::uint64_t f = 0; f < frames; ++f) {
            const auto [l, r] = stereo_frame_pair(pcm, f);
            planes.left.push_back(l);
            if (both) planes.right.push_back(r);
        }
        return planes;
    }
    if (auto done = run_prepared_resampler(pcm, output_rate, n, channels, planes); !done) {
        return std::unexpected(done.error());
    }
    return planes;
}

}  // namespace

std::expected<StereoPlanes, ConversionError> prepare_stream_playback(const pcm::AudioBuffer& pcm,
                                                                     std::uint32_t output_rate) {
    return prepare_planes(pcm, output_rate, 2);
}

std::expected<std::vector<float>, ConversionError> prepare_channel_playback(const pcm::AudioBuffer& pcm,
                                                                            std::uint32_t output_rate) {
    // With one channel the right plane is neither reserved nor filled, which saves its memory and
    // its share of the kernel work.
    auto planes = prepare_planes(pcm, output_rate, 1);
    if (!planes) return std::unexpected(std::move(planes.error()));
    return std::move(planes->left);
}

}  // namespace resample
