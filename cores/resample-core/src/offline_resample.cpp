// Offline conversions.
//   1. Window runs: workspace, kernel chunks, ordered blocks on a pool
//   2. Whole and window conversions, input spans
//   3. Change ranges: the output frames a source change touches

#include "resample/offline_resample.hpp"
#include "resample/parallel_conversion.hpp"

#include "output_positions.hpp"
#include "sinc_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace resample {

namespace {

// ---- 1. Window runs ---------------------------------------------------------------------------

using detail::floor_to_i128;

constexpr std::uint64_t kCancelCheckFrames = 1024;
// Blocks of a conversion whose caller leaves the size to it: four per thread
// of the largest render pool, so that a thread slowed by other work does not
// hold up the others, and never so long that one block is most of the work.
constexpr std::uint64_t kAutoBlocks = 24;
constexpr std::uint64_t kMaxAutoBlockFrames = 65536;
constexpr __int128 kI128Max = static_cast<__int128>((static_cast<unsigned __int128>(1) << 127) - 1);

std::unexpected<ConversionError> failed(std::string text) {
    return std::unexpected(ConversionError{ConversionError::ResampleFailed{std::move(text)}});
}

std::unexpected<ConversionError> cancelled() {
    return std::unexpected(ConversionError{ConversionError::Cancelled{}});
}

std::unexpected<ConversionError> zero_rate() {
    return std::unexpected(ConversionError{ConversionError::UnsupportedSampleRate{0}});
}

__int128 clamp_i128(__int128 v, __int128 lo, __int128 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Channels of a mono or stereo layout (`Channels` with 1 or 2 included); 0 otherwise.
std::uint64_t mono_or_stereo_channels(const pcm::ChannelLayout& layout) {
    const std::uint64_t c = layout.channel_count();
    return c == 1 || c == 2 ? c : 0;
}

double step_of(std::uint32_t source_rate, std::uint32_t output_rate) {
    return 1.0 / (static_cast<double>(output_rate) / static_cast<double>(source_rate));
}

// Workspace frames [first, first + length) of channel c into `plane`: the
// PCM's frames inside the window's input, zeros elsewhere.
void fill_workspace(const pcm::AudioBuffer& pcm, std::uint64_t channels, std::uint64_t pcm_frames,
                    std::uint64_t pcm_first_frame, const ResamplingWindow& window, std::uint64_t c, __int128 first,
                    std::size_t length, std::vector<float>& plane) {
    plane.resize(length);
    const auto wide_length = static_cast<__int128>(length);
    const auto lo =
        static_cast<std::size_t>(clamp_i128(static_cast<__int128>(window.input_start) - first, 0, wide_length));
    const auto hi = static_cast<std::size_t>(clamp_i128(static_cast<__int128>(window.input_end) - first,
                                                        static_cast<__int128>(lo), wide_length));
    float* dst = plane.data();
    std::fill(dst, dst + lo, 0.0f);
    std::fill(dst + hi, dst + length, 0.0f);
    if (lo == hi) return;
    const auto from = static_cast<std::size_t>(first + static_cast<__int128>(lo) - pcm_first_frame);
    if (pcm.planar) {
        const float* src = pcm.samples.data() + c * pcm_frames + from;
        std::copy(src, src + (hi - lo), dst + lo);
    } else {
        const float* src = pcm.samples.data() + from * channels + c;
        for (std::size_t f = lo; f < hi; ++f, src += channels) dst[f] = *src;
    }
}

// What every block of one window conversion shares. The output holds
// output_frames x channels samples; blocks write disjoint frames of it.
struct WindowJob {
    const ResamplingWindow* window = nullptr;
    const pcm::AudioBuffer* pcm = nullptr;
    std::uint64_t channels = 0;
    std::uint64_t pcm_frames = 0;
    std::uint64_t pcm_first_frame = 0;
    const detail::KernelTable* table = nullptr;
    double step = 0.0;
    float* output = nullptr;
    const concurrency::CancelToken* token = nullptr;
};

// Output frames [first, first + count) of the window, `position` being the
// position before frame `first` (p(first - 1) of the window's frames). Tests
// the token before every 1024 frames; false when it was set.
bool convert_frames(const WindowJob& job, std::uint64_t first, std::uint64_t count, double position) {
    detail::KernelRun run;
    run.table = job.table;
    run.channels = static_cast<int>(job.channels);
    run.step = job.step;
    run.output_stride = job.channels;

    // The workspace (source frame origin + w at index w, zero outside the
    // window's input) is filled one output chunk at a time, just the frames
    // that chunk reads, so that it stays in cache.
    std::vector<std::vector<float>> planes(job.channels);
    for (std::uint64_t done = 0; done < count; done += kCancelCheckFrames) {
        if (job.token != nullptr && job.token->is_cancelled()) return false;
        const std::uint64_t n = std::min(kCancelCheckFrames, count - done);
        // The chunk's last position, by the kernel's own additions.
        double last = position;
        for (std::uint64_t k = 0; k < n; ++k) last += run.step;
        const __int128 first_frame = floor_to_i128(position + run.step);
        const auto length = static_cast<std::size_t>(floor_to_i128(last) - first_frame + detail::kKernelSupport);
        for (std::uint64_t c = 0; c < job.channels; ++c) {
            fill_workspace(*job.pcm, job.channels, job.pcm_frames, job.pcm_first_frame, *job.window, c, first_frame,
                           length, planes[c]);
            run.input[c] = planes[c].data();
            run.output[c] = job.output + (first + done) * job.channels + c;
        }
        run.origin = static_cast<double>(first_frame);
        position = detail::run_kernel_frames(run, position, n);
    }
    return true;
}

// Walks `frames` output positions on from `position` (one addition each) and
// returns the last; with `starts`, records the position before every
// `block_frames`-th frame, the first included.
double walk_positions(double position, double step, std::uint64_t frames, std::uint64_t block_frames,
                      std::vector<double>* starts) {
    if (starts == nullptr || block_frames == 0) {
        for (std::uint64_t k = 0; k < frames; ++k) position += step;
        return position;
    }
    starts->reserve(static_cast<std::size_t>(frames / block_frames + 1));
    for (std::uint64_t k = 0; k < frames; k += block_frames) {
        starts->push_back(position);
        const std::uint64_t n = std::min(block_frames, frames - k);
        for (std::uint64_t i = 0; i < n; ++i) position += step;
    }
    return position;
}

// Output frames per block of a conversion of `frames` output frames: the
// caller's size, or one block per 1/24 of the conversion (four per thread of
// the largest pool) within [kParallelConversionMinFrames / 2, 65536]; all
// `frames` in one block below kParallelConversionMinFrames.
std::uint64_t frames_per_block(const ConversionBlocks& blocks, std::uint64_t frames) {
    if (blocks.pool == nullptr && !blocks.lend_pool) return frames;
    if (blocks.block_frames != 0) return std::min(blocks.block_frames, frames);
    if (frames < kParallelConversionMinFrames) return frames;
    const std::uint64_t even = frames / kAutoBlocks + (frames % kAutoBlocks != 0 ? 1 : 0);
    return std::min(frames, std::clamp<std::uint64_t>(even, kParallelConversionMinFrames / 2, kMaxAutoBlockFrames));
}

std::expected<ResamplingWindow, ConversionError> plan_input_span(std::uint32_t source_rate,
                                                                std::uint64_t source_frames,
                                                                std::uint32_t output_rate, std::uint64_t start,
                                                                std::uint64_t end, std::uint64_t block_frames,
                                                                std::vector<double>* starts);

// Converts window output frames from `pcm` (already checked to cover the
// window's input), in blocks starting at `starts` when they are given (walked
// here when not). Shared by the whole and the window conversion.
std::expected<pcm::AudioBuffer, ConversionError> run_window(const ResamplingWindow& window,
                                                            const pcm::AudioBuffer& pcm, std::uint64_t channels,
                                                            std::uint64_t pcm_first_frame,
                                                            const concurrency::CancelToken* token,
                                                            const ConversionBlocks& blocks,
                                                            std::vector<double> starts = {}) {
    // The workspace covers source frames origin ... support end.
    const __int128 capacity_wide = window.support_end - window.origin + 1;
    if (window.support_end == kI128Max || capacity_wide <= 0 ||
        capacity_wide > static_cast<__int128>(std::numeric_limits<std::ptrdiff_t>::max() / 4)) {
        return failed("filter input capacity overflow");
    }
    const __int128 offset_wide = static_cast<__int128>(window.input_start) - window.origin;
    if (offset_wide < 0 || offset_wide + static_cast<__int128>(window.input_end - window.input_start) >
                               capacity_wide) {
        return failed("filter input origin overflow");
    }
    pcm::AudioBuffer out{pcm.layout, {}, window.output_rate, false};
    const unsigned __int128 total = static_cast<unsigned __int128>(window.output_frames) * channels;
    if (total > std::numeric_limits<std::size_t>::max() / sizeof(float)) return failed("output capacity overflow");
    try {
        out.samples.assign(static_cast<std::size_t>(total), 0.0f);
    } catch (const std::bad_alloc&) {
        return std::unexpected(ConversionError{
            ConversionError::AllocationFailed{"resampling window", total * sizeof(float)}});
    } catch (const std::length_error&) {
        return std::unexpected(ConversionError{
            ConversionError::AllocationFailed{"resampling window", total * sizeof(float)}});
    }

    const std::uint64_t frames = window.output_frames;
    const std::uint64_t block = frames_per_block(blocks, frames);
    // A lent pool is held until the blocks have ended.
    std::shared_ptr<concurrency::WorkerPool> lent;
    concurrency::WorkerPool* pool = nullptr;
    if (block < frames) {
        if (blocks.lend_pool) lent = blocks.lend_pool();
        pool = blocks.lend_pool ? lent.get() : blocks.pool;
        if (pool != nullptr && pool->thread_count() < 2) pool = nullptr;
    }
    const std::shared_ptr<const detail::KernelTable> table = detail::shared_kernel_table(window.ratio, pool);
    const WindowJob job{&window, &pcm, channels, pcm.samples.size() / channels, pcm_first_frame, table.get(),
                        step_of(window.source_rate, window.output_rate), out.samples.data(), token};
    if (pool == nullptr) {
        if (!convert_frames(job, 0, frames, window.start_position)) return cancelled();
        return out;
    }

    if (starts.empty()) walk_positions(window.start_position, job.step, frames, block, &starts);
    // One flag per block, read after the batch has joined.
    std::vector<char> finished(starts.size(), 0);
    pool->run_batch(starts.size(), [&](std::size_t b) {
        const std::uint64_t first = b * block;
        finished[b] = convert_frames(job, first, std::min(block, frames - first), starts[b]) ? 1 : 0;
    });
    if (std::find(finished.begin(), finished.end(), 0) != finished.end()) return cancelled();
    return out;
}

}  // namespace

// ---- 2. Whole and window conversions --------------------------------------------------------

std::expected<std::uint64_t, ConversionError> converted_frame_count(std::uint32_t source_rate,
                                                                    std::uint64_t source_frames,
                                                                    std::uint32_t output_rate) {
    if (source_rate == 0 || output_rate == 0) return zero_rate();
    const unsigned __int128 n =
        (static_cast<unsigned __int128>(source_frames) * output_rate + source_rate / 2) / source_rate;
    if (n > std::numeric_limits<std::uint64_t>::max()) return failed("output frame count overflow");
    return static_cast<std::uint64_t>(n);
}

std::expected<pcm::AudioBuffer, ConversionError> convert_sample_rate(const pcm::AudioBuffer& buffer,
                                                                     std::uint32_t target_rate) {
    return convert_sample_rate(buffer, target_rate, ConversionBlocks{});
}

std::expected<pcm::AudioBuffer, ConversionError> convert_sample_rate(const pcm::AudioBuffer& buffer,
                                                                     std::uint32_t target_rate,
                                                                     const ConversionBlocks& blocks) {
    const std::uint32_t source_rate = buffer.sample_rate;
    if (source_rate == 0 || target_rate == 0) return zero_rate();
    if (source_rate == target_rate) return buffer;
    const std::uint64_t channels = mono_or_stereo_channels(buffer.layout);
    if (channels == 0) {
        return std::unexpected(ConversionError{ConversionError::UnsupportedChannelLayout{
            "sample-rate conversion supports only mono and stereo PCM"}});
    }
    const std::uint64_t frames = buffer.samples.size() / channels;
    const auto n = converted_frame_count(source_rate, frames, target_rate);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return pcm::AudioBuffer{buffer.layout, {}, target_rate, false};
    // The block starts come from the same walk that plans the span.
    std::vector<double> starts;
    const std::uint64_t block = frames_per_block(blocks, *n);
    const auto window =
        plan_input_span(source_rate, frames, target_rate, 0, *n, block < *n ? block : 0, &starts);
    if (!window) return std::unexpected(window.error());
    return run_window(*window, buffer, channels, 0, nullptr, blocks, std::move(starts));
}

std::expected<ResamplingWindow, ConversionError> resampling_input_span(std::uint32_t source_rate,
                                                                      std::uint64_t source_frames,
                                                                      std::uint32_t output_rate,
                                                                      std::uint64_t start, std::uint64_t end) {
    return plan_input_span(source_rate, source_frames, output_rate, start, end, 0, nullptr);
}

namespace {

// resampling_input_span, recording the block starts as walk_positions does;
// the positions in closed form, so planning costs the same anywhere in a take.
std::expected<ResamplingWindow, ConversionError> plan_input_span(std::uint32_t source_rate,
                                                                std::uint64_t source_frames,
                                                                std::uint32_t output_rate, std::uint64_t start,
                                                                std::uint64_t end, std::uint64_t block_frames,
                                                                std::vector<double>* starts) {
    const auto n = converted_frame_count(source_rate, source_frames, output_rate);
    if (!n) return std::unexpected(n.error());
    if (start > end) return failed("resampling selection starts after its end");
    if (end > *n) return failed("resampling selection exceeds output duration");

    ResamplingWindow w;
    w.source_frames = source_frames;
    w.output_frames = end - start;
    w.ratio = static_cast<double>(output_rate) / static_cast<double>(source_rate);
    w.source_rate = source_rate;
    w.output_rate = output_rate;
    if (start == end) return w;
    if (source_rate == output_rate) {
        w.origin = start;
        w.support_end = end;
        w.input_start = std::min(start, source_frames);
        w.input_end = std::min(end, source_frames);
        return w;
    }

    detail::OutputPositions positions(step_of(source_rate, output_rate));
    w.start_position = positions.after(start);
    w.origin = floor_to_i128(positions.after(start + 1));
    if (starts != nullptr && block_frames != 0) {
        starts->reserve(static_cast<std::size_t>((end - start) / block_frames + 1));
        for (std::uint64_t k = start; k < end; k += block_frames) starts->push_back(positions.after(k));
    }
    const __int128 last = floor_to_i128(positions.after(end));
    w.support_end = last > kI128Max - detail::kKernelSupport ? kI128Max : last + detail::kKernelSupport;

    const auto frames = static_cast<__int128>(source_frames);
    w.input_start = static_cast<std::uint64_t>(clamp_i128(w.origin, 0, frames));
    w.input_end = static_cast<std::uint64_t>(clamp_i128(w.support_end, 0, frames));
    if (w.input_end < w.input_start) return failed("invalid resampling support range");
    return w;
}

}  // namespace

std::expected<pcm::AudioBuffer, ConversionError> resample_window(const ResamplingWindow& window,
                                                                 const pcm::AudioBuffer& pcm,
                                                                 std::uint64_t pcm_first_frame,
                                                                 const concurrency::CancelToken& token) {
    return resample_window(window, pcm, pcm_first_frame, token, ConversionBlocks{});
}

std::expected<pcm::AudioBuffer, ConversionError> resample_window(const ResamplingWindow& window,
                                                                 const pcm::AudioBuffer& pcm,
                                                                 std::uint64_t pcm_first_frame,
                                                                 const concurrency::CancelToken& token,
                                                                 const ConversionBlocks& blocks) {
    if (token.is_cancelled()) return cancelled();
    if (window.source_rate == 0 || window.output_rate == 0) return zero_rate();
    const std::uint64_t channels = mono_or_stereo_channels(pcm.layout);
    if (channels == 0 || pcm.samples.size() % channels != 0) {
        return std::unexpected(ConversionError{
            ConversionError::UnsupportedChannelLayout{"resampling window needs mono or stereo PCM"}});
    }
    const std::uint64_t pcm_frames = pcm.samples.size() / channels;
    if (pcm_first_frame > std::numeric_limits<std::uint64_t>::max() - pcm_frames) {
        return failed("input window overflow");
    }
    const std::uint64_t pcm_end = pcm_first_frame + pcm_frames;
    constexpr const char* kNotCovered = "PCM does not cover the converter's required input window";
    if (pcm.sample_rate != window.source_rate || pcm_end > window.source_frames) return failed(kNotCovered);
    const bool equal_rates = window.source_rate == window.output_rate;
    if (window.output_frames == 0) {
        return pcm::AudioBuffer{pcm.layout, {}, window.output_rate, equal_rates && pcm.planar};
    }
    if (pcm_first_frame > window.input_start || pcm_end < window.input_end) return failed(kNotCovered);
    if (equal_rates) {
        auto slice = pcm::slice_buffer_frames(pcm, window.input_start - pcm_first_frame,
                                              window.input_end - pcm_first_frame);
        if (!slice) return failed(std::string(pcm::message(slice.error())));
        return std::move(*slice);
    }
    return run_window(window, pcm, channels, pcm_first_frame, &token, blocks);
}

// ---- 3. Change ranges ------------------------------------------------------------------------

namespace {

// The first output reading source frame a: floor(p) + 257 > a, that is p >= a - 256.
__int128 first_reader_bound(std::uint64_t change_start) {
    return static_cast<__int128>(change_start) - (detail::kKernelSupport - 1);
}

}  // namespace

std::expected<OutputRange, ConversionError> check_resampling_selection(std::uint32_t source_rate,
                                                                      std::uint64_t source_frames,
                                                                      std::uint32_t output_rate,
                                                                      std::uint64_t change_start,
                                                                      std::uint64_t change_end) {
    const pcm::FrameRange change{change_start, change_end};
    auto ranges = check_resampling_selections(source_rate, source_frames, output_rate, std::span(&change, 1));
    if (!ranges) return std::unexpected(std::move(ranges.error()));
    return ranges->front();
}

std::expected<std::vector<OutputRange>, ConversionError> check_resampling_selections(
    std::uint32_t source_rate, std::uint64_t source_frames, std::uint32_t output_rate,
    std::span<const pcm::FrameRange> changes) {
    if (source_rate == 0 || output_rate == 0) return zero_rate();
    for (const pcm::FrameRange& change : changes) {
        if (change.end > source_frames) return failed("changed PCM exceeds source duration");
    }
    const auto n = converted_frame_count(source_rate, source_frames, output_rate);
    if (!n) return std::unexpected(n.error());

    std::vector<OutputRange> ranges(changes.size());
    if (source_rate == output_rate) {
        for (std::size_t i = 0; i < changes.size(); ++i) {
            ranges[i] = {changes[i].start, std::max(changes[i].start, changes[i].end)};
        }
        return ranges;
    }

    // floor(p(k)) never decreases, so each searched predicate holds from its
    // first k on; the end's bound lies above the start's. A change without
    // frames changes no output.
    detail::OutputPositions positions(step_of(source_rate, output_rate));
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const std::uint64_t first = positions.first_reaching(first_reader_bound(changes[i].start), *n);
        ranges[i] = {first, first};
        if (changes[i].end > changes[i].start) {
            ranges[i].end = positions.first_reaching(static_cast<__int128>(changes[i].end), *n);
        }
    }
    return ranges;
}

}  // namespace resample
